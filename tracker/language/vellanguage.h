#pragma once
// The language component: replaces a window's texts (its title, and the
// caption and hint of every widget or action it holds, keyed by objectName)
// with those of the chosen language files in "language/" of the program
// folder; hands out single phrases; writes a window's texts out as language
// files; opens the language-text grid editor.
//
// Language files are ini files: "[section]" lines, "key=value" lines;
// section and key names match without regard to case; "~~" in a value is a
// line break. They are read line by line as UTF-8, a line that is not valid
// UTF-8 as Windows-1252. A save changes only the values that differ from
// what the file holds and adds the entries that are missing (as UTF-8);
// every other byte stays, line ends and byte-order mark included.
//
// Typical use:
//   lng.LoadLanguage(window);                         // once, at creation
//   QString t = lng.ReadLanguageText("GENERAL", "Work Group");
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <stdexcept>

class ErrorReporter;
struct Globini;
class QWidget;
class TGridForm;

// The largest language file read: far beyond any window's texts, small
// enough that a stray huge file cannot stall the start.
inline constexpr qint64 kLanguageFileLimit = 4 * 1024 * 1024;

// A language file beyond kLanguageFileLimit: it is not read.
class LanguageFileTooLarge : public std::runtime_error {
 public:
  LanguageFileTooLarge(const QString& path, qint64 size);
};

// A language file as read: each line's bytes with its own line end, and
// what the user should know about the file.
struct LngFile {
  struct Line {
    QByteArray bytes;  // without the line end (the first line without the byte-order mark)
    QByteArray end;    // "\r\n", "\n", or "" for a last line without one
    QString text;      // the bytes decoded (UTF-8, else Windows-1252)
  };
  QString path;
  QByteArray bom;  // a UTF-8 byte-order mark that starts the file
  QList<Line> lines;
  // The first line (from 1) that is not valid UTF-8; 0 when there is none.
  qsizetype firstNonUtf8Line = 0;
  // Why a file that is there could not be read ("" when it was, or when
  // there is no file).
  QString unreadable;

  // A missing file reads as empty; a file larger than kLanguageFileLimit
  // raises LanguageFileTooLarge.
  static LngFile read(const QString& path);
};

// An ini file read whole when opened; a missing file reads as empty; a file
// larger than kLanguageFileLimit raises LanguageFileTooLarge.
class LngIniReader {
 public:
  explicit LngIniReader(const QString& path);
  explicit LngIniReader(const LngFile& file);
  // The value of `key` in `section`, or `def` when either is absent.
  QString readString(const QString& section, const QString& key, const QString& def = {}) const;

 private:
  struct Entry {
    QString key, value;
  };
  struct Section {
    QString name;
    QList<Entry> entries;
  };
  QList<Section> sections_;
};

// A language file changed in memory by writeString and saved by save(),
// whole or not at all: a value equal to the one the file holds keeps its
// bytes, a different one replaces the value on its line only, a missing key
// is added after its section's last entry (a missing section at the end),
// with the file's own line end. A file that cannot be written raises
// plat::FileSaveError, which names the file, the folder and the system's
// reason; so does a language folder that cannot be made.
class LngIniWriter {
 public:
  explicit LngIniWriter(QString path);
  explicit LngIniWriter(LngFile file);
  bool hasKey(const QString& section, const QString& key) const;
  void writeString(const QString& section, const QString& key, const QString& value);
  // Something to save: a value changed or an entry added.
  bool changed() const { return changed_; }
  // Makes the folder when it is missing and saves, when there is a change.
  // A file that could not be read is not saved over (what it holds would be
  // lost): that raises std::runtime_error.
  void save();

 private:
  LngFile file_;
  bool changed_ = false;
};

class TvelLanguage : public QObject {
  Q_OBJECT
 public:
  // `settings`: ProgramFolder (the program folder) and LNGPASS (the pass
  // phrase of the stored language choice); `errors`: where the error box
  // of LoadLanguage goes.
  TvelLanguage(Globini& settings, ErrorReporter& errors, QObject* owner = nullptr);
  ~TvelLanguage() override;

  // When true, LoadLanguage writes the window's texts into the language
  // files instead of applying them.
  bool CreateDefaultLanguageFile = false;
  // Its first three characters are the name prefix of the components that
  // CreateLanguageFile, EditLanguage and the grid editor take (any case).
  QString ComponentExt;
  // The settings file, relative to the program folder ("": none is read).
  QString SystemFile;
  // The captions file, relative to LangPath; set by LoadLanguage.
  QString LangFile;
  // The language folder with trailing "/"; set by LoadLanguage.
  QString LangPath;
  // LangFile up to its first "." ("" when it has none); set by LoadLanguage.
  QString baseName() const { return baseName_; }

  // The program folder, trailing "/".
  QString GetAppPath() const;

  // Works out LangFile (the deciphered LANGUAGE value of section SYSTEM of
  // the settings file, else "english.lng"), the base name and LangPath;
  // then, when `form` is given, applies the language to it (or writes its
  // texts, see CreateDefaultLanguageFile). A failure while working out the
  // names is shown in one error box and the rest goes on; so is a language
  // file too large to read, and the window keeps its texts. Call it before
  // anything else.
  void LoadLanguage(QWidget* form);
  // The phrase for `key` in `section` of the phrase file (base name +
  // section + ".slg"; section "CAPTION": the captions file); the trimmed
  // key when nothing holds it or the file cannot be read (which is
  // reported once). Never throws.
  QString ReadLanguageText(const QString& section, const QString& key) const;
  // Sets the title of `form` and the caption and hint of every object it
  // holds from LangPath + fileName and the hint file. Errors pass on.
  void ApplyLanguage(QWidget* form, const QString& fileName);
  // Writes the caption and hint of `form` and of its prefixed objects into
  // LangPath + fileName and the hint file. Errors pass on.
  void CreateLanguageFile(QWidget* form, const QString& fileName);
  // Opens the grid editor on `target` (modal); when it closes, stores the
  // captions and hints of `target` (when prefixed) and of its prefixed
  // objects that the editor changed or that the files lack. A save that
  // fails is shown, and the editor stays open the first time so that no
  // edit is lost; the next close leaves the edited texts on the window.
  void EditLanguage(QWidget* target);

  // Reads the language file `path`. A file that is too large or cannot be
  // read (read as empty) or is not UTF-8 is shown in an error box, once per
  // file and problem in this program's run.
  LngFile readLanguageFile(const QString& path) const;

  // One text property ("caption" or "hint", any case; it is also the
  // section name) of one object, from / into an open ini file.
  static void ApplyText(QObject* component, const QString& propName, const LngIniReader& ini);
  static void StoreText(LngIniWriter& ini, QObject* component, const QString& propName);

  // How the grid editor's modal loop runs; by default QDialog::exec. Tests
  // put their own here and never open a modal window.
  using GridRunner = std::function<void(TGridForm&)>;
  void setGridRunner(GridRunner run) { gridRunner_ = std::move(run); }

  // The caption of an object in this toolkit: a window's title, the text of
  // a button, label or action, the title of a group box or menu, the tab
  // text of a tab page, the "caption" property of a drawn control that is
  // no widget (a report label). nullopt for objects that have none (an edit box's
  // text is its content, not a caption).
  static std::optional<QString> captionOf(const QObject* o);
  static bool setCaption(QObject* o, const QString& text);
  // The hint of a widget or action: its tooltip.
  static std::optional<QString> hintOf(const QObject* o);
  static bool setHint(QObject* o, const QString& text);
  // "~~" to line breaks and back.
  static QString fromLanguageText(const QString& text);
  static QString toLanguageText(const QString& text);
  // A file name without any folder part: no "/", "\", "..", or NUL.
  static bool isPlainFileName(const QString& name);
  // True when the first three characters of `name` equal those of `ext`
  // (ASCII case folded).
  static bool hasPrefix(const QString& name, const QString& ext);

 private:
  QString languageFilePath(const QString& fileName) const;
  QString hintFilePath() const;
  void reportOnce(const QString& path, const QString& text) const;

  Globini& g_;
  ErrorReporter& errors_;
  QString baseName_;
  GridRunner gridRunner_;
};
