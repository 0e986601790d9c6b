/*
 * Reads, edits and writes the language files, and moves their texts into and out of a window's
 * objects. LngFile::read keeps each line's bytes and line end and any leading BOM, so that
 * LngIniWriter can change or add single keys and save everything else byte for byte; LngIniReader
 * parses the same lines into sections for case-insensitive lookups. TvelLanguage::LoadLanguage
 * picks the language file, and until it sets LangPath every file path is empty and reads as an
 * empty file. ApplyLanguage then puts captions and hints into a window, CreateLanguageFile writes
 * them out, and EditLanguage runs the grid editor and saves what changed.
 */
#include "tracker/language/vellanguage.h"

#include <QAbstractButton>
#include <QAction>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMetaProperty>
#include <QPointer>
#include <QTabWidget>
#include <QToolBox>
#include <QWidget>
#include <cerrno>
#include <cstring>
#include <set>
#include <stdexcept>

#include <sys/stat.h>

#include "cipher/hcmngr.h"
#include "platform/common/text.h"
#include "platform/error_reporter.h"
#include "tracker/core/globini.h"
#include "tracker/core/saved_files.h"
#include "tracker/language/lnggrid.h"

namespace {

// Blanks and control characters at both ends go, as in the language files'
// own tools.
QString trimBlanks(const QString& s) { return QString::fromStdString(plat::trimAnsi(s.toStdString())); }

// Section names and keys are compared without regard to case.
bool sameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

bool sameAscii(const QString& a, const QString& b) { return plat::sameText(a.toStdString(), b.toStdString()); }

// One line of an 8-bit file: UTF-8 when valid, else Windows-1252.
QString decodeLine(const QByteArray& raw) {
  return QString::fromStdString(plat::decodeLine(std::string_view(raw.constData(), raw.size())));
}

// The line must already be trimmed and at least "[]"; the name is trimmed again, so "[ CAPTION ]"
// gives "CAPTION".
bool isSectionLine(const QString& trimmed, QString* name = nullptr) {
  if (trimmed.size() < 2 || !trimmed.startsWith(u'[') || !trimmed.endsWith(u']')) return false;
  if (name) *name = trimBlanks(trimmed.mid(1, trimmed.size() - 2));
  return true;
}

// A key line's key, "" for any other line.
QString keyOfLine(const QString& trimmed) {
  // Comment lines, and lines whose "=" is the first character, have no key; "lblName = Name" gives
  // "lblName".
  if (trimmed.startsWith(u';')) return {};
  qsizetype eq = trimmed.indexOf(u'=');
  return eq > 0 ? trimBlanks(trimmed.left(eq)) : QString();
}

// A key line's value, as the reader gives it.
QString valueOfLine(const QString& trimmed) { return trimBlanks(trimmed.mid(trimmed.indexOf(u'=') + 1)); }

// Keeps one value on one line of the file.
QString oneLine(QString s) {
  // Line breaks and NULs inside a value would split it across lines of the file, so each becomes a
  // space.
  s.replace(u'\r', u' ');
  s.replace(u'\n', u' ');
  s.replace(QChar(0), u' ');
  return s;
}

}  // namespace

// --- ini reader ------------------------------------------------------------

LanguageFileTooLarge::LanguageFileTooLarge(const QString& path, qint64 size)
    : std::runtime_error(QStringLiteral("The language file \"%1\" is %2 MB; a language file may be at most %3 MB. "
                                        "Its texts are not used.")
                             .arg(path, QString::number(double(size) / (1024 * 1024), 'f', 1))
                             .arg(kLanguageFileLimit / (1024 * 1024))
                             .toStdString()) {}

LngFile LngFile::read(const QString& path) {
  LngFile file;
  file.path = path;
  // An empty path gives an empty file with no error, which is what languageFilePath yields before
  // a language folder is known.
  if (path.isEmpty()) return file;
  const std::string name = QFile::encodeName(path).toStdString();
  struct stat st {};
  if (::stat(name.c_str(), &st) != 0) {
    // Missing reads as empty; a file that may not be looked at is a file
    // that cannot be read.
    if (errno != ENOENT && errno != ENOTDIR) file.unreadable = QString::fromLocal8Bit(std::strerror(errno));
    return file;
  }
  // A folder or other non-regular file reads as empty.
  if (!S_ISREG(st.st_mode)) return file;
  // The size is checked before reading, so a file over the limit is never loaded; the caller
  // receives the exception.
  if (st.st_size > kLanguageFileLimit) throw LanguageFileTooLarge(path, st.st_size);
  std::string raw;
  if (!plat::readTextFile(name, raw)) {
    file.unreadable = QString::fromLocal8Bit(std::strerror(errno));
    return file;
  }
  std::string_view rest(raw);
  // The BOM is stored apart from the lines and is written back first by save.
  if (rest.substr(0, 3) == "\xEF\xBB\xBF") {
    file.bom = QByteArray(rest.data(), 3);
    rest.remove_prefix(3);
  }
  for (std::string_view line : plat::eachLine(rest)) {
    Line l;
    // Every line but a last one that the text ends without has its "\n".
    if (line.data() + line.size() < rest.data() + rest.size()) {
      l.end = "\n";
      if (line.ends_with('\r')) {
        line.remove_suffix(1);
        l.end = "\r\n";
      }
    }
    l.bytes = QByteArray(line.data(), qsizetype(line.size()));
    l.text = decodeLine(l.bytes);
    // The number is 1-based: when the third line is the first invalid one, firstNonUtf8Line is 3.
    // Later invalid lines do not change it.
    if (file.firstNonUtf8Line == 0 && !plat::isValidUtf8(line)) file.firstNonUtf8Line = file.lines.size() + 1;
    file.lines << l;
  }
  return file;
}

LngIniReader::LngIniReader(const QString& path) : LngIniReader(LngFile::read(path)) {}

LngIniReader::LngIniReader(const LngFile& file) {
  // Lines before the first section header belong to no section and are dropped.
  qsizetype current = -1;
  for (const LngFile::Line& raw : file.lines) {
    const QString line = trimBlanks(raw.text);
    QString name;
    if (isSectionLine(line, &name)) {
      // A repeated section name gets a second entry; readString stops at the first one.
      sections_.append({name, {}});
      current = sections_.size() - 1;
      continue;
    }
    const QString key = keyOfLine(line);
    if (current >= 0 && !key.isEmpty()) sections_[current].entries.append({key, valueOfLine(line)});
  }
}

QString LngIniReader::readString(const QString& section, const QString& key, const QString& def) const {
  for (const Section& s : sections_) {
    // Only the first section of a matching name is searched: if the key is missing there, the
    // default is returned even when a later section of that name has the key.
    if (!sameName(s.name, section)) continue;
    for (const Entry& e : s.entries)
      if (sameName(e.key, key)) return e.value;
    return def;
  }
  return def;
}

// --- ini writer ------------------------------------------------------------

namespace {

// Where `key` of `section` is in the file: the line of the key (-1 when
// missing), of the section (-1 when missing), and the section's last line
// that holds something, after which a new key goes.
struct KeyPlace {
  // keyAt is the key's line, sectionAt the header's line, and lastAt the last non-blank line of
  // the section; -1 means not found.
  qsizetype keyAt = -1, sectionAt = -1, lastAt = -1;
};

KeyPlace findKey(const LngFile& file, const QString& section, const QString& key) {
  KeyPlace at;
  for (qsizetype i = 0; i < file.lines.size(); ++i) {
    const QString line = trimBlanks(file.lines[i].text);
    QString name;
    if (isSectionLine(line, &name)) {
      // The search stops at the header that follows the found section, so only the first section
      // of a name is searched, as in the reader.
      if (at.sectionAt >= 0) break;
      if (sameName(name, section)) at.sectionAt = at.lastAt = i;
      continue;
    }
    if (at.sectionAt < 0) continue;
    const QString lineKey = keyOfLine(line);
    if (!lineKey.isEmpty() && sameName(lineKey, key)) {
      at.keyAt = i;
      return at;
    }
    if (!line.isEmpty()) at.lastAt = i;
  }
  return at;
}

// The line end new lines get: the file's first, else "\n".
QByteArray lineEndOf(const LngFile& file) {
  for (const LngFile::Line& l : file.lines)
    if (!l.end.isEmpty()) return l.end;
  return "\n";
}

// The bytes are the text in UTF-8, whatever encoding the rest of the file uses.
LngFile::Line newLine(const QString& text, const QByteArray& end) { return {text.toUtf8(), end, text}; }

}  // namespace

LngIniWriter::LngIniWriter(QString path) : LngIniWriter(LngFile::read(path)) {}

LngIniWriter::LngIniWriter(LngFile file) : file_(std::move(file)) {}

bool LngIniWriter::hasKey(const QString& section, const QString& key) const {
  return findKey(file_, section, key).keyAt >= 0;
}

void LngIniWriter::writeString(const QString& section, const QString& key, const QString& value) {
  const QString text = oneLine(value);
  const KeyPlace at = findKey(file_, section, key);
  const QByteArray end = lineEndOf(file_);
  if (at.keyAt >= 0) {
    LngFile::Line& line = file_.lines[at.keyAt];
    // An unchanged value leaves changed_ alone, so writing only unchanged values makes save write
    // nothing.
    if (valueOfLine(trimBlanks(line.text)) == text) return;  // unchanged: its bytes stay
    // The key and the blanks after "=" stay as they were; the value is new.
    qsizetype valueAt = line.bytes.indexOf('=') + 1;
    while (valueAt < line.bytes.size() && (line.bytes[valueAt] == ' ' || line.bytes[valueAt] == '\t')) ++valueAt;
    line.bytes = line.bytes.left(valueAt) + text.toUtf8();
    line.text = decodeLine(line.bytes);
    changed_ = true;
    return;
  }
  const QString entry = oneLine(key) + u'=' + text;
  qsizetype insertAt = file_.lines.size();
  QList<LngFile::Line> added;
  if (at.sectionAt >= 0) {
    // Inside an existing section the key goes after lastAt, ahead of any blank lines that end the
    // section.
    insertAt = at.lastAt + 1;
  } else {
    // A missing section is appended at the end, after one blank line unless the file is empty or
    // already ends with a blank line.
    if (!file_.lines.isEmpty() && !trimBlanks(file_.lines.last().text).isEmpty()) added << newLine({}, end);
    added << newLine(u'[' + section + u']', end);
  }
  added << newLine(entry, end);
  // The line before the new ones gets the line end it lacked.
  if (insertAt > 0 && file_.lines[insertAt - 1].end.isEmpty()) file_.lines[insertAt - 1].end = end;
  for (qsizetype i = 0; i < added.size(); ++i) file_.lines.insert(insertAt + i, added[i]);
  changed_ = true;
}

void LngIniWriter::save() {
  // An empty path throws before changed_ is checked, so even a writer with nothing to save throws
  // here.
  if (file_.path.isEmpty()) throw std::runtime_error("Unable to write to " + file_.path.toStdString());
  if (!changed_) return;
  // A file that exists but could not be read holds no lines here; saving would replace its
  // contents with only the new keys.
  if (!file_.unreadable.isEmpty())
    throw std::runtime_error(QStringLiteral("The language file \"%1\" cannot be read (%2), so it is not saved: "
                                            "what it holds would be lost.")
                                 .arg(file_.path, file_.unreadable)
                                 .toStdString());
  QByteArray bytes = file_.bom;
  // A last line that had no line end is written without one.
  for (const LngFile::Line& line : file_.lines) bytes += line.bytes + line.end;
  makeFolderFor(file_.path, "the language file");
  saveFileWhole(file_.path, bytes, "the language file");
}

// --- the component -----------------------------------------------------------

TvelLanguage::TvelLanguage(Globini& settings, ErrorReporter& errors, QObject* owner)
    : QObject(owner), g_(settings), errors_(errors) {}

TvelLanguage::~TvelLanguage() = default;

QString TvelLanguage::GetAppPath() const {
  QString folder = g_.ProgramFolder;
  // The ProgramFolder setting wins, and otherwise the program file's folder is used; the result
  // always ends with "/".
  if (folder.isEmpty()) folder = QFileInfo(programFilePath()).absolutePath();
  return folder.endsWith(u'/') ? folder : folder + u'/';
}

QString TvelLanguage::languageFilePath(const QString& fileName) const {
  // Before a language folder is known nothing is read or written (never a
  // file relative to the working folder).
  return LangPath.isEmpty() ? QString() : LangPath + fileName;
}

// The hint file is named after the language file's base name: "english.lng" gives
// "englishhint.slg".
QString TvelLanguage::hintFilePath() const { return languageFilePath(baseName_ + QStringLiteral("hint.slg")); }

void TvelLanguage::LoadLanguage(QWidget* form) {
  try {
    // The cipher is keyed from LNGPASS inside decodeStoredSetting (CRC-32
    // key, Blowfish in CTS mode, no IV).
    LngIniReader settings(GetAppPath() + SystemFile);
    // The stored value is read from section SYSTEM, key LANGUAGE of the system file in the program
    // folder.
    const QString stored = settings.readString(QStringLiteral("SYSTEM"), QStringLiteral("LANGUAGE"));
    const std::string plain = qzcrypt::decodeStoredSetting(stored.toStdString(), g_.LNGPASS.toStdString());
    // The decoded bytes are read like a file line: UTF-8 when valid, else Windows-1252.
    QString name = decodeLine(QByteArray::fromStdString(plain));
    // The stored name comes from outside: it must name a file in the
    // language folder and nothing else.
    if (!name.isEmpty() && (plain.find('\0') != std::string::npos || !isPlainFileName(name)))
      throw std::runtime_error("Invalid language file name: " + trimBlanks(name).toStdString());
    // An empty stored name selects "english.lng". An invalid one has already thrown, so LangFile
    // and LangPath keep their earlier values, which are empty on a first call.
    LangFile = name.isEmpty() ? QStringLiteral("english.lng") : name;
    const qsizetype dot = LangFile.indexOf(u'.');
    // The base name is the text before the first dot, so "my.lang.lng" gives "my"; a name with no
    // dot gives an empty base name.
    baseName_ = dot < 0 ? QString() : LangFile.left(dot);
    LangPath = GetAppPath() + QStringLiteral("language/");
  } catch (const std::exception& e) {
    // An error is shown, and the window is still handled below with whatever file names are in
    // place.
    errors_.showError("Error", e.what());
  }
  if (!form) return;
  if (CreateDefaultLanguageFile)
    CreateLanguageFile(form, LangFile);
  else
    ApplyLanguage(form, LangFile);
}

void TvelLanguage::reportOnce(const QString& path, const QString& text) const {
  // Each report form has a language component of its own: a file's problem
  // is still shown only once in the program's run.
  static std::set<std::pair<QString, QString>> shown;
  // The key is the absolute path plus the message, so the same file with a different problem is
  // reported again.
  if (shown.insert({QFileInfo(path).absoluteFilePath(), text}).second) errors_.showError("Error", text.toStdString());
}

LngFile TvelLanguage::readLanguageFile(const QString& path) const {
  LngFile file;
  try {
    file = LngFile::read(path);
  } catch (const LanguageFileTooLarge& e) {
    reportOnce(path, QString::fromUtf8(e.what()));
    // The empty file returned has no path, so readers find nothing in it and a writer over it
    // throws on save.
    return {};
  }
  // An unreadable file gives no lines but keeps unreadable set, which makes LngIniWriter::save
  // refuse; a non-UTF-8 file is reported and still used.
  if (!file.unreadable.isEmpty())
    reportOnce(path, QStringLiteral("The language file \"%1\" cannot be read: %2. Its texts are not used.")
                         .arg(path, file.unreadable));
  else if (file.firstNonUtf8Line > 0)
    reportOnce(path, QStringLiteral("The language file \"%1\" is not UTF-8 text: line %2 is the first that is not. "
                                    "Such lines are read as Windows-1252, so their texts may look wrong; save the "
                                    "file as UTF-8.")
                         .arg(path)
                         .arg(file.firstNonUtf8Line));
  return file;
}

QString TvelLanguage::ReadLanguageText(const QString& section, const QString& key) const {
  // The trimmed key is also the default, so a missing text returns the key itself.
  const QString def = trimBlanks(key);
  try {
    // The CAPTION section comes from the language file and any other section from its own file:
    // section "MSG" with "english.lng" reads "englishMSG.slg".
    const QString file = sameAscii(section, QStringLiteral("CAPTION"))
                             ? languageFilePath(LangFile)
                             : languageFilePath(baseName_ + section + QStringLiteral(".slg"));
    return LngIniReader(readLanguageFile(file)).readString(section, def, def);
  } catch (...) {
    return def;  // what a file that cannot be read gives
  }
}

void TvelLanguage::ApplyLanguage(QWidget* form, const QString& fileName) {
  const LngIniReader captions(readLanguageFile(languageFilePath(fileName)));
  const LngIniReader hints(readLanguageFile(hintFilePath()));
  // "caption" and "Hint" match the files' CAPTION and HINT sections because section lookup ignores
  // case.
  ApplyText(form, QStringLiteral("caption"), captions);
  ApplyText(form, QStringLiteral("Hint"), hints);
  // Every descendant is tried, named or not, with no prefix check; ApplyText skips unnamed objects
  // and keeps designed texts that have no file value.
  for (QObject* c : form->findChildren<QObject*>()) {
    ApplyText(c, QStringLiteral("caption"), captions);
    ApplyText(c, QStringLiteral("Hint"), hints);
  }
}

void TvelLanguage::CreateLanguageFile(QWidget* form, const QString& fileName) {
  LngIniWriter captions(readLanguageFile(languageFilePath(fileName)));
  LngIniWriter hints(readLanguageFile(hintFilePath()));
  StoreText(captions, form, QStringLiteral("CAPTION"));
  StoreText(hints, form, QStringLiteral("HINT"));
  for (QObject* c : form->findChildren<QObject*>()) {
    // The window itself is always stored, but descendants only when their name has the component
    // prefix.
    if (!hasPrefix(c->objectName(), ComponentExt)) continue;
    StoreText(captions, c, QStringLiteral("CAPTION"));
    StoreText(hints, c, QStringLiteral("HINT"));
  }
  // Both files are saved even when nothing changed; save writes only if a value differs or a key
  // was added.
  captions.save();
  hints.save();
}

void TvelLanguage::EditLanguage(QWidget* target) {
  // The texts the editor starts from: a text that differs afterwards was
  // edited. A text the window got elsewhere (a report's company name) is
  // not written over the file's value unless it was edited.
  struct Start {
    QPointer<QObject> object;
    std::optional<QString> caption, hint;
  };
  std::vector<Start> start;
  // The snapshot covers the window and its prefixed descendants, the same objects the grid lists
  // when they have a caption.
  QList<QObject*> objects{target};
  objects += target->findChildren<QObject*>();
  for (QObject* c : objects)
    if (hasPrefix(c->objectName(), ComponentExt)) start.push_back({c, captionOf(c), hintOf(c)});

  const auto store = [&] {
    LngIniWriter captions(readLanguageFile(languageFilePath(LangFile)));
    LngIniWriter hints(readLanguageFile(hintFilePath()));
    for (const Start& s : start) {
      if (!s.object) continue;
      const QString key = s.object->objectName();
      // A text is written when it was edited, or when the file lacks its key, so a new object
      // still gets an entry.
      if (captionOf(s.object) != s.caption || !captions.hasKey(QStringLiteral("CAPTION"), key))
        StoreText(captions, s.object, QStringLiteral("CAPTION"));
      if (hintOf(s.object) != s.hint || !hints.hasKey(QStringLiteral("HINT"), key))
        StoreText(hints, s.object, QStringLiteral("HINT"));
    }
    captions.save();
    hints.save();
  };
  bool failedBefore = false;
  // The hook runs inside CreateForComponent, so the references captured here stay valid.
  const TGridForm::SaveHook save = [&] {
    try {
      store();
      return true;
    } catch (const std::exception& e) {
      // The first failure keeps the editor open (false) for a second try; any later failure lets
      // it close.
      const bool keepOpen = !failedBefore;
      failedBefore = true;
      errors_.showError("Error", std::string(e.what()) +
                                     (keepOpen ? " The editor stays open with your changes: close it again to "
                                                 "save them once more."
                                               : " Your changes were not saved; the window shows them until it "
                                                 "closes."));
      return !keepOpen;
    }
  };
  // The grid compares only the first three characters of the prefix. The form returned is
  // destroyed at once, after its texts are back in the objects and the hook has run.
  TGridForm::CreateForComponent(nullptr, target, ComponentExt.left(3), gridRunner_, save);
}

void TvelLanguage::ApplyText(QObject* component, const QString& propName, const LngIniReader& ini) {
  const QString key = component->objectName();
  if (key.isEmpty()) return;
  const QString value = fromLanguageText(ini.readString(propName, key));
  // A missing key reads as empty, and an empty value is not applied.
  if (value.isEmpty()) return;  // the designed text stays
  if (sameName(propName, QStringLiteral("caption")))
    setCaption(component, value);
  else if (sameName(propName, QStringLiteral("hint")))
    setHint(component, value);
}

void TvelLanguage::StoreText(LngIniWriter& ini, QObject* component, const QString& propName) {
  // An object without a name has no key to be written under.
  const QString key = component->objectName();
  if (key.isEmpty()) return;
  std::optional<QString> text;
  if (sameName(propName, QStringLiteral("caption")))
    text = captionOf(component);
  else if (sameName(propName, QStringLiteral("hint")))
    text = hintOf(component);
  if (!text) return;
  // Line breaks are stored as "~~" and blanks at both ends are trimmed before writeString reduces
  // the value to one line.
  ini.writeString(propName, key, trimBlanks(toLanguageText(*text)));
}

// --- captions and hints of this toolkit ------------------------------------

namespace {

// The tab widget or tool box that shows `w` as one of its pages.
template <class Book>
Book* bookOf(const QWidget* w, int* index) {
  for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
    // Only the nearest ancestor of that kind is checked: a button inside a tab page gets index -1
    // there, so this returns nullptr and the button's own text is used.
    if (auto* book = qobject_cast<Book*>(p)) {
      *index = book->indexOf(const_cast<QWidget*>(w));
      return *index >= 0 ? book : nullptr;
    }
  }
  return nullptr;
}

// A drawn control that is no widget (a report label) carries its text in a
// "caption" property.
bool hasCaptionProperty(const QObject* o) {
  const int i = o->metaObject()->indexOfProperty("caption");
  // Only a QString-typed "caption" property counts; a property of any other type gives no caption.
  return i >= 0 && o->metaObject()->property(i).metaType() == QMetaType::fromType<QString>();
}

}  // namespace

std::optional<QString> TvelLanguage::captionOf(const QObject* o) {
  if (auto* a = qobject_cast<const QAction*>(o)) return a->text();
  auto* w = qobject_cast<const QWidget*>(o);
  if (!w) return hasCaptionProperty(o) ? std::optional<QString>(o->property("caption").toString()) : std::nullopt;
  int index = -1;
  // Pages are checked before the widget's own kind, so a group box that is a tab page yields the
  // tab's text, not its title.
  if (auto* tabs = bookOf<QTabWidget>(w, &index)) return tabs->tabText(index);
  if (auto* box = bookOf<QToolBox>(w, &index)) return box->itemText(index);
  if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
  if (auto* l = qobject_cast<const QLabel*>(w)) return l->text();
  if (auto* g = qobject_cast<const QGroupBox*>(w)) return g->title();
  if (auto* m = qobject_cast<const QMenu*>(w)) return m->title();
  // Any other widget has no caption, and so gets no grid row and no CAPTION key.
  if (w->isWindow() || qobject_cast<const QDockWidget*>(w)) return w->windowTitle();
  return std::nullopt;
}

// The checks follow captionOf's order, so each object's text is written to the same place it was
// read from.
bool TvelLanguage::setCaption(QObject* o, const QString& text) {
  if (auto* a = qobject_cast<QAction*>(o)) {
    a->setText(text);
    return true;
  }
  auto* w = qobject_cast<QWidget*>(o);
  // An object that is neither an action nor a widget takes the text only through a QString
  // "caption" property; otherwise it returns false.
  if (!w) return hasCaptionProperty(o) && o->setProperty("caption", text);
  int index = -1;
  if (auto* tabs = bookOf<QTabWidget>(w, &index)) {
    tabs->setTabText(index, text);
  } else if (auto* box = bookOf<QToolBox>(w, &index)) {
    box->setItemText(index, text);
  } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
    b->setText(text);
  } else if (auto* l = qobject_cast<QLabel*>(w)) {
    l->setText(text);
  } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
    g->setTitle(text);
  } else if (auto* m = qobject_cast<QMenu*>(w)) {
    m->setTitle(text);
  } else if (w->isWindow() || qobject_cast<QDockWidget*>(w)) {
    w->setWindowTitle(text);
  } else {
    return false;
  }
  return true;
}

// Every action and widget has a tool tip, possibly empty, so only other objects have no hint.
std::optional<QString> TvelLanguage::hintOf(const QObject* o) {
  if (auto* a = qobject_cast<const QAction*>(o)) return a->toolTip();
  if (auto* w = qobject_cast<const QWidget*>(o)) return w->toolTip();
  return std::nullopt;
}

bool TvelLanguage::setHint(QObject* o, const QString& text) {
  if (auto* a = qobject_cast<QAction*>(o)) {
    a->setToolTip(text);
    return true;
  }
  if (auto* w = qobject_cast<QWidget*>(o)) {
    w->setToolTip(text);
    return true;
  }
  return false;
}

QString TvelLanguage::fromLanguageText(const QString& text) {
  QString out = text;
  // "A~~B" gives "A", a line break and "B"; in "~~~" the first pair is replaced, giving a line
  // break followed by "~".
  return out.replace(QStringLiteral("~~"), QStringLiteral("\n"));
}

QString TvelLanguage::toLanguageText(const QString& text) {
  QString out = text;
  // "\r\n" is replaced first so that it becomes one "~~", not two; a lone "\r" or "\n" also
  // becomes "~~".
  out.replace(QStringLiteral("\r\n"), QStringLiteral("~~"));
  out.replace(u'\n', QStringLiteral("~~"));
  return out.replace(u'\r', QStringLiteral("~~"));
}

bool TvelLanguage::isPlainFileName(const QString& name) {
  // Separators, NUL and ".." anywhere are rejected, so "a..lng" fails as well as "../x.lng".
  return !name.isEmpty() && !name.contains(u'/') && !name.contains(u'\\') && !name.contains(QChar(0)) &&
         !name.contains(QStringLiteral(".."));
}

bool TvelLanguage::hasPrefix(const QString& name, const QString& ext) {
  // An empty name never matches, and only the first three characters of each side are compared.
  return !name.isEmpty() && sameAscii(name.left(3), ext.left(3));
}
