#pragma once
// The inventory database's schema (tracker/core/sql/, built into the program):
// the first schema, quarvane-schema.sql, and the upgrades that followed it,
// quarvane-upgrade-N.sql; the creation of a database and the upgrade of an
// existing one.
#include <QString>
#include <QStringList>
#include <functional>

#include "tracker/core/fbclient.h"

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

// What a tracker waits for while another upgrades the database.
QString upgradeAwaited();
// The longest a tracker waits on another by default.
inline constexpr int kLockWaitLimitSeconds = 600;
// A wait on another tracker's locks, told each step (fbc::LockWaited):
// `step` (when set) hears what is waited for and the seconds so far, and
// may throw to give up; once `limitSeconds` have passed the wait ends with
// DbError saying that `what` has not finished.
fbc::LockWaited boundedWait(const QString& what, int limitSeconds,
                            std::function<void(const QString& what, int seconds)> step = {});

// Called before each statement of an upgrade: statements done, statements
// in all.
using UpgradeProgress = std::function<void(int done, int total)>;
// Runs the upgrades that the existing database `name` lacks, each statement
// in a transaction of its own, while it holds the computer table reserved:
// a second tracker that read the same old version (`fromVersion`) waits,
// reads the version again and runs only what is still missing, and no
// import commits during an upgrade. An upgrade cut short is run again whole
// by the next call (its statements may run twice). The wait for the
// reservation goes in steps told to `waited` (default: boundedWait on the
// upgrade, kLockWaitLimitSeconds); the statements wait as Firebird lets
// them, so that it breaks a deadlock with an older tracker's file; the
// upgrade then lets that file go on and runs once more. When other
// attachments are connected as it ends, it notes the repair that is due
// once they have gone (their statements prepared before go on with the
// procedures and triggers of before). DbError with Firebird's message on
// failure.
void upgradeDatabase(const QString& name, const QString& user, const QString& password, int fromVersion,
                     const UpgradeProgress& progress = {}, const fbc::LockWaited& waited = {});

// Whether the repair of what older trackers left is due now on the
// attached database `db` (a client-library handle): noted by an upgrade,
// and none of the attachments it waits for is left. Cheap when none is
// noted.
bool repairDue(unsigned int db);
// Gives each computer without its name key the key and makes the
// installation counts again from every row, in one transaction, while it
// holds the computer table reserved, if the repair is still due then.
// Waits, progress and failures as upgradeDatabase.
void repairAfterOlderTrackers(const QString& name, const QString& user, const QString& password,
                              const UpgradeProgress& progress = {}, const fbc::LockWaited& waited = {});
