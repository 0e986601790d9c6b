/*
 * Holds the process's one Globini and the settings table with its first-use defaults, and works
 * out the start-up values. The program path comes from /proc/self/exe, the date format from the
 * locale's Qt pattern, and the database folder is the program folder, or the per-user data folder
 * when the program folder cannot be written. The rest are small helpers: text edits by 1-based
 * position, a case-folded search for a pair of lines in a list, and the rewrite of a \\server path
 * into the server: form.
 */
#include "tracker/core/globini.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <filesystem>
#include <stdexcept>

Globini& Globini::instance() {
  // A function-local static, built on the first call and shared after that.
  static Globini g;
  return g;
}

const QList<SettingDef>& settingsTable() {
  // The built-in database password lives here only: it is the first-use
  // default of the DBPASS setting.
  static const QList<SettingDef> table = {
      {"DBPATH", SettingKind::Text, "", 0},
      {"DBPASS", SettingKind::Text, "pondrible", 0},
      {"DBSERVER", SettingKind::Text, "", 0},  // the computer name, filled at first use
      {"LOGFILE", SettingKind::Text, "", 0},
      {"LNGFILE", SettingKind::Text, "", 0},
      {"DATEFORMAT", SettingKind::Text, "dd/mm/yyyy", 0},
      {"SEARCHSTR", SettingKind::Text, "*.exe;", 0},
      {"EXEAUDIT", SettingKind::Boolean, "", 0},
      {"MAXSEARCHINT", SettingKind::Integer, "", 120},
  };
  return table;
}

QString languagePassPhraseDefault() { return QStringLiteral("Amber Quill Over Harbor"); }

QString settingDefault(const char* name) {
  // A linear search by exact, case-sensitive name; asking for the number default of a text setting
  // gives its 0.
  for (const auto& d : settingsTable())
    if (qstrcmp(d.name, name) == 0) return QString::fromUtf8(d.textDefault);
  return {};
}

qint32 settingNumberDefault(const char* name) {
  for (const auto& d : settingsTable())
    if (qstrcmp(d.name, name) == 0) return d.numberDefault;
  return 0;
}

QString programFilePath() {
  std::error_code ec;
  // The target of the link is the running program file; any error gives an empty path.
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? QString() : QString::fromStdString(p.string());
}

// Text in single quotes is copied between double quotes, and an unclosed quote runs to the end;
// ".", "-" and "/" become "/", and "M" becomes "m". For example, "dd.MM.yyyy" gives "dd/mm/yyyy".
QString dateFormatFromQtPattern(const QString& qtPattern) {
  QString out;
  for (qsizetype i = 0; i < qtPattern.size(); ++i) {
    QChar c = qtPattern[i];
    if (c == u'\'') {  // quoted text stays literal
      qsizetype end = qtPattern.indexOf(u'\'', i + 1);
      if (end < 0) end = qtPattern.size();
      out += u'"' + qtPattern.mid(i + 1, end - i - 1) + u'"';
      i = end;
    } else if (c == u'.' || c == u'-' || c == u'/') {
      out += u'/';
    } else if (c == u'M') {
      out += u'm';
    } else {
      out += c;
    }
  }
  return out;
}

QString dataFolder() {
  QString base = qEnvironmentVariable("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is ignored, as is an empty one.
  if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + "/.local/share";
  return QDir::cleanPath(base + "/Quarvane") + u'/';
}

QString defaultDatabaseFolder(const QString& programFolder) {
  // access() checks write permission on the folder itself, where the database file would be
  // created.
  if (!programFolder.isEmpty() && ::access(QFile::encodeName(programFolder).constData(), W_OK) == 0)
    return programFolder;
  return dataFolder();
}

void initSettings(Globini& g, const QString& programFilePath, const QString& localeShortDateFormat) {
  g.SettingsKey = QString::fromLatin1(kSettingsKey);
  QString folder = QFileInfo(programFilePath).absolutePath();
  // Adds the trailing slash that absolutePath leaves off.
  g.ProgramFolder = folder.endsWith(u'/') ? folder : folder + u'/';
  g.DBPATH = defaultDatabaseFolder(g.ProgramFolder);
  g.DATEFORMAT = dateFormatFromQtPattern(localeShortDateFormat);
  g.ShortDateFormat = g.DATEFORMAT;
}

void InsertText(const QString& text, QString& target, int pos) {
  // For "abc", pos 1 inserts at index 0, while pos 4 and pos 9 are both clamped to index 3 and
  // append.
  qsizetype at = pos < 1 ? 0 : std::min<qsizetype>(pos - 1, target.size());
  target.insert(at, text);
}

QString DeleteText(const QString& text, int pos, int count) {
  if (pos < 1 || pos > text.size() || count <= 0) return text;
  QString out = text;
  // The count is clamped to what is left: DeleteText("abcdef", 5, 10) gives "abcd".
  out.remove(pos - 1, std::min<qsizetype>(count, text.size() - (pos - 1)));
  return out;
}

void AddLogLine(const QString& line, TextLog& memo) { memo.addLine(line.toStdString()); }

static bool sameAscii(const QString& a, const QString& b) {
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i) {
    char16_t x = a[i].unicode(), y = b[i].unicode();
    // Only a to z are folded, so non-ASCII letters must match exactly.
    if (x >= u'a' && x <= u'z') x -= 32;
    if (y >= u'a' && y <= u'z') y -= 32;
    if (x != y) return false;
  }
  return true;
}

void IndexOfPair(const QStringList& list, const QString& first, const QString& second,
                 int& firstIndex, int& secondIndex) {
  firstIndex = secondIndex = -1;
  for (qsizetype i = 0; i < list.size(); ++i) {
    // Stops once both are found; a line that matches both texts sets both indexes.
    if (firstIndex < 0 && sameAscii(list[i], first)) firstIndex = static_cast<int>(i);
    if (secondIndex < 0 && sameAscii(list[i], second)) secondIndex = static_cast<int>(i);
    if (firstIndex >= 0 && secondIndex >= 0) break;
  }
}

QString UncToServerPath(const QString& path) {
  if (!path.startsWith(QLatin1String("\\\\"))) return path;
  // \\server\d\rest: the server's name, the drive letter after it, the rest.
  const QString rest = path.mid(2);
  const qsizetype slash = rest.indexOf(u'\\');
  // Throws when there is no backslash after the server name or the backslash is the last
  // character; the message names what comes before it as the server.
  if (slash < 0 || slash + 1 >= rest.size())
    throw std::invalid_argument(
        QStringLiteral("The database folder %1 names the server %2 but no share or folder on it; give DBPATH "
                       "as \\\\server\\share\\folder\\ or server:/folder/.")
            .arg(path, rest.left(slash < 0 ? rest.size() : slash))
            .toStdString());
  // "\\srv\d\data" gives rest "srv\d\data" with slash at 3, so the result is "srv:d:\data".
  return rest.left(slash) + u':' + rest.mid(slash + 1, 1) + u':' + rest.mid(slash + 2);
}
