#pragma once
// The inventory database's schema (tracker/core/sql/, built into the program):
// the first schema, quarvane-schema.sql, and the upgrades that followed it,
// quarvane-upgrade-N.sql; the creation of a database and the upgrade of an
// existing one.
#include <QString>
#include <QStringList>
#include <functional>

// The first schema script (schema version 0).
QString schemaScript();
// The upgrade scripts in order: upgrade N takes a database from schema
// version N-1 to N (and records N in QZSYS001).
QStringList schemaUpgradeScripts();
// The schema version this program makes: the number of upgrades.
int currentSchemaVersion();
// The script's statements in order: comments dropped, "SET TERM" honoured,
// COMMIT and other SET commands left out (each statement is committed on
// its own when run).
QStringList splitSqlScript(const QString& script);
// The schema version the attached database `db` (a client-library handle)
// has reached, as committed now: 0 before the first upgrade.
int schemaVersionOf(unsigned int db);

// Creates the database `name` (a file, or host:/path for a server) with
// character set UTF8 and runs the first schema and the upgrades up to
// `version` in it. DbError with Firebird's message on failure; a file it
// created is removed again.
void createDatabaseFromSchema(const QString& name, const QString& user, const QString& password,
                              int version = currentSchemaVersion());

// Called before each statement of an upgrade: statements done, statements
// in all.
using UpgradeProgress = std::function<void(int done, int total)>;
// Runs the upgrades that the existing database `name` lacks, each statement
// in a transaction of its own, while it holds the computer table reserved:
// a second tracker that read the same old version (`fromVersion`) waits,
// reads the version again and runs only what is still missing, and no
// import commits during an upgrade. An upgrade cut short is run again whole
// by the next call (its statements may run twice). DbError with Firebird's
// message on failure.
void upgradeDatabase(const QString& name, const QString& user, const QString& password, int fromVersion,
                     const UpgradeProgress& progress = {});
