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
// UTF-8 as Windows-1252, and written as UTF-8.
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

// An ini file read whole when opened; a missing file reads as empty; a file
// larger than kLanguageFileLimit raises LanguageFileTooLarge.
class LngIniReader {
 public:
  explicit LngIniReader(const QString& path);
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

// An ini file changed in memory by writeString and saved by save(), whole
// or not at all, as UTF-8; other lines and comments stay. A file that
// cannot be written raises plat::FileSaveError, which names the file, the
// folder and the system's reason.
class LngIniWriter {
 public:
  explicit LngIniWriter(QString path);
  void writeString(const QString& section, const QString& key, const QString& value);
  void save();

 private:
  QString path_;
  QStringList lines_;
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
  // key when nothing holds it or the file is too large. Never throws.
  QString ReadLanguageText(const QString& section, const QString& key) const;
  // Sets the title of `form` and the caption and hint of every object it
  // holds from LangPath + fileName and the hint file. Errors pass on.
  void ApplyLanguage(QWidget* form, const QString& fileName);
  // Writes the caption and hint of `form` and of its prefixed objects into
  // LangPath + fileName and the hint file. Errors pass on.
  void CreateLanguageFile(QWidget* form, const QString& fileName);
  // Opens the grid editor on `target` (modal) and then stores the caption
  // and hint of `target` (when prefixed) and of its prefixed objects.
  void EditLanguage(QWidget* target);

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

  Globini& g_;
  ErrorReporter& errors_;
  QString baseName_;
  GridRunner gridRunner_;
};
