#pragma once
// The inventory database's schema (tracker/sql/quarvane-schema.sql, built
// into the program) and the creation of a database from it.
#include <QString>
#include <QStringList>

// The shipped schema script.
QString SchemaScript();
// The script's statements in order: comments dropped, "SET TERM" honoured,
// COMMIT and other SET commands left out (each statement is committed on
// its own when run).
QStringList SplitSqlScript(const QString& script);
// Creates the database `name` (a file, or host:/path for a server) with
// character set UTF8 and runs every schema statement in it. DbError with
// Firebird's message on failure; a file it created is removed again.
void CreateDatabaseFromSchema(const QString& name, const QString& user, const QString& password);
