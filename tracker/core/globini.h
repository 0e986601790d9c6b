#pragma once
// The tracker's settings: the process-wide settings variables, the start-up
// values, the settings table of the per-user store, and the small routines
// that the data module and the main window share. Its routines on list
// views and memos are in tracker/globini_widgets.h.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include "platform/text_log.h"

// The pass phrase of the stored language choice: the LNGPASS value under
// SettingsKey when present (never written by the tracker), else this default.
inline constexpr const char* kLanguagePassSetting = "LNGPASS";
QString languagePassPhraseDefault();

// One instance per process (Globini::instance()); tests make their own.
struct Globini {
  QString SettingsKey;     // "\Software\Quarvane\" under HKEY_CURRENT_USER
  QString ProgramFolder;   // folder of the program file, trailing "/"
  QString DBPATH;          // folder of "quarvane.fdb", or host:/path/ of a server
  QString DBPASS;          // database password (default: the DBPASS setting's default)
  QString DatabaseUser;    // "SYSDBA"
  QString DATEFORMAT;      // date part of dates shown in lists
  // The locale's short date format, as found at start-up: what an empty
  // DATEFORMAT shows.
  QString ShortDateFormat = QStringLiteral("dd/mm/yyyy");
  QString DBSERVER;
  QString LOGFILE;
  QString LNGFILE;
  QString LNGPASS = languagePassPhraseDefault();  // see kLanguagePassSetting
  QString SEARCHSTR;
  bool EXEAUDIT = false;
  qint32 MAXSEARCHINT = 0;
  // Time of the audit being imported, whole seconds. Bound as a typed value,
  // never formatted into SQL.
  QDateTime AuditTime;
  QString ReportCompanyName;
  QString ReportTitle;

  static Globini& instance();
};

// The settings values under SettingsKey, in the order ReadSettings reads them.
enum class SettingKind { Text, Boolean, Integer };
struct SettingDef {
  const char* name;
  SettingKind kind;
  const char* textDefault;  // Text: the value written on first use
  qint32 numberDefault;     // Boolean / Integer: the value written on first use
};
const QList<SettingDef>& settingsTable();
// The first-use default of a text setting ("" for an unknown name).
QString settingDefault(const char* name);
// The first-use default of a boolean or integer setting (0 when unknown).
qint32 settingNumberDefault(const char* name);

inline constexpr const char* kSettingsKey = "\\Software\\Quarvane\\";
inline constexpr const char* kDatabaseFileName = "quarvane.fdb";
// Where the tracker notes the embedded database file it made or opened
// (value kDatabaseRecordValue), so that a start that finds the file gone
// does not take it for a first start. Apart from SettingsKey, whose
// existence ReadSettings reads as "every value is there".
inline constexpr const char* kDatabaseRecordKey = "\\Software\\QuarvaneZiva\\";
inline constexpr const char* kDatabaseRecordValue = "DatabaseFile";
inline constexpr const char* kApplicationTitle = "Quarvane Ziva PC Inventory Management";

// Start-up of the settings unit: SettingsKey, ProgramFolder (from the program
// file's path), DBPATH (the program folder, or the data folder when the
// program folder may not be written), DATEFORMAT (the locale's short date
// format in the date-format tokens of formatDateTime).
void initSettings(Globini& g, const QString& programFilePath, const QString& localeShortDateFormat);
// The program file of this process ("/proc/self/exe").
QString programFilePath();
// The locale's short date format (a Qt pattern) in formatDateTime tokens,
// every date separator as "/".
QString dateFormatFromQtPattern(const QString& qtPattern);
// $XDG_DATA_HOME/Quarvane/ (default ~/.local/share/Quarvane/), trailing "/".
QString dataFolder();
// Where the embedded database lives by default: `programFolder` when it may
// be written, else dataFolder().
QString defaultDatabaseFolder(const QString& programFolder);

// Inserts `text` into `target` before the 1-based position `pos`; a
// position past the end appends, one below 1 inserts at the start.
void InsertText(const QString& text, QString& target, int pos);
// `text` without `count` characters from the 1-based position `pos` on; a
// position outside the text removes nothing; a count past the end removes
// to the end.
QString DeleteText(const QString& text, int pos, int count);

void AddLogLine(const QString& line, TextLog& memo);

// Index of the first line equal to each text (ASCII case folded), -1 when
// absent.
void IndexOfPair(const QStringList& list, const QString& first, const QString& second,
                 int& firstIndex, int& secondIndex);

// \\server\d\rest -> server:d:\rest; any other path unchanged. A path that
// names a server and no share or folder throws std::invalid_argument.
QString UncToServerPath(const QString& path);
