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
#include <QTabWidget>
#include <QToolBox>
#include <QWidget>
#include <stdexcept>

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

bool sameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

bool sameAscii(const QString& a, const QString& b) { return plat::sameText(a.toStdString(), b.toStdString()); }

// One line of an 8-bit file: UTF-8 when valid, else Windows-1252.
QString decodeLine(const QByteArray& raw) {
  return QString::fromStdString(plat::decodeLine(std::string_view(raw.constData(), raw.size())));
}

QStringList readLines(const QString& path) {
  QStringList lines;
  if (path.isEmpty()) return lines;
  QFile f(path);
  const QFileInfo info(path);
  if (!info.isFile()) return lines;
  if (info.size() > kLanguageFileLimit) throw LanguageFileTooLarge(path, info.size());
  if (!f.open(QIODevice::ReadOnly)) return lines;
  QByteArray bytes = f.readAll();
  if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
  for (QByteArray line : bytes.split('\n')) {
    if (line.endsWith('\r')) line.chop(1);
    lines << decodeLine(line);
  }
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

bool isSectionLine(const QString& trimmed, QString* name = nullptr) {
  if (trimmed.size() < 2 || !trimmed.startsWith(u'[') || !trimmed.endsWith(u']')) return false;
  if (name) *name = trimBlanks(trimmed.mid(1, trimmed.size() - 2));
  return true;
}

// A key line's key, "" for any other line.
QString keyOfLine(const QString& trimmed) {
  if (trimmed.startsWith(u';')) return {};
  qsizetype eq = trimmed.indexOf(u'=');
  return eq > 0 ? trimBlanks(trimmed.left(eq)) : QString();
}

// Keeps one value on one line of the file.
QString oneLine(QString s) {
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

LngIniReader::LngIniReader(const QString& path) {
  qsizetype current = -1;
  for (const QString& raw : readLines(path)) {
    const QString line = trimBlanks(raw);
    QString name;
    if (isSectionLine(line, &name)) {
      sections_.append({name, {}});
      current = sections_.size() - 1;
      continue;
    }
    const QString key = keyOfLine(line);
    if (current >= 0 && !key.isEmpty())
      sections_[current].entries.append({key, trimBlanks(line.mid(line.indexOf(u'=') + 1))});
  }
}

QString LngIniReader::readString(const QString& section, const QString& key, const QString& def) const {
  for (const Section& s : sections_) {
    if (!sameName(s.name, section)) continue;
    for (const Entry& e : s.entries)
      if (sameName(e.key, key)) return e.value;
    return def;
  }
  return def;
}

// --- ini writer ------------------------------------------------------------

LngIniWriter::LngIniWriter(QString path) : path_(std::move(path)), lines_(readLines(path_)) {}

void LngIniWriter::writeString(const QString& section, const QString& key, const QString& value) {
  const QString entry = oneLine(key) + u'=' + oneLine(value);
  // Find the section; within it the key, or the last line that holds
  // something, after which a new key goes.
  qsizetype sectionAt = -1, insertAt = -1;
  for (qsizetype i = 0; i < lines_.size(); ++i) {
    const QString line = trimBlanks(lines_[i]);
    QString name;
    if (isSectionLine(line, &name)) {
      if (sectionAt >= 0) break;
      if (sameName(name, section)) sectionAt = insertAt = i;
      continue;
    }
    if (sectionAt < 0) continue;
    const QString lineKey = keyOfLine(line);
    if (!lineKey.isEmpty() && sameName(lineKey, key)) {
      lines_[i] = entry;
      return;
    }
    if (!line.isEmpty()) insertAt = i;
  }
  if (sectionAt >= 0) {
    lines_.insert(insertAt + 1, entry);
  } else {
    if (!lines_.isEmpty() && !trimBlanks(lines_.last()).isEmpty()) lines_ << QString();
    lines_ << u'[' + section + u']' << entry;
  }
}

void LngIniWriter::save() {
  if (path_.isEmpty()) throw std::runtime_error("Unable to write to " + path_.toStdString());
  QByteArray bytes;
  for (const QString& line : lines_) bytes += line.toUtf8() + '\n';
  saveFileWhole(path_, bytes, "the language file");
}

// --- the component -----------------------------------------------------------

TvelLanguage::TvelLanguage(Globini& settings, ErrorReporter& errors, QObject* owner)
    : QObject(owner), g_(settings), errors_(errors) {}

TvelLanguage::~TvelLanguage() = default;

QString TvelLanguage::GetAppPath() const {
  QString folder = g_.ProgramFolder;
  if (folder.isEmpty()) folder = QFileInfo(programFilePath()).absolutePath();
  return folder.endsWith(u'/') ? folder : folder + u'/';
}

QString TvelLanguage::languageFilePath(const QString& fileName) const {
  // Before a language folder is known nothing is read or written (never a
  // file relative to the working folder).
  return LangPath.isEmpty() ? QString() : LangPath + fileName;
}

QString TvelLanguage::hintFilePath() const { return languageFilePath(baseName_ + QStringLiteral("hint.slg")); }

void TvelLanguage::LoadLanguage(QWidget* form) {
  try {
    // The cipher is keyed from LNGPASS inside decodeStoredSetting (CRC-32
    // key, Blowfish in CTS mode, no IV).
    LngIniReader settings(GetAppPath() + SystemFile);
    const QString stored = settings.readString(QStringLiteral("SYSTEM"), QStringLiteral("LANGUAGE"));
    const std::string plain = qzcrypt::decodeStoredSetting(stored.toStdString(), g_.LNGPASS.toStdString());
    QString name = decodeLine(QByteArray::fromStdString(plain));
    // The stored name comes from outside: it must name a file in the
    // language folder and nothing else.
    if (!name.isEmpty() && (plain.find('\0') != std::string::npos || !isPlainFileName(name)))
      throw std::runtime_error("Invalid language file name: " + trimBlanks(name).toStdString());
    LangFile = name.isEmpty() ? QStringLiteral("english.lng") : name;
    const qsizetype dot = LangFile.indexOf(u'.');
    baseName_ = dot < 0 ? QString() : LangFile.left(dot);
    LangPath = GetAppPath() + QStringLiteral("language/");
  } catch (const std::exception& e) {
    errors_.showError("Error", e.what());
  }
  if (!form) return;
  try {
    if (CreateDefaultLanguageFile)
      CreateLanguageFile(form, LangFile);
    else
      ApplyLanguage(form, LangFile);
  } catch (const LanguageFileTooLarge& e) {
    errors_.showError("Error", e.what());
  }
}

QString TvelLanguage::ReadLanguageText(const QString& section, const QString& key) const {
  const QString def = trimBlanks(key);
  try {
    const QString file = sameAscii(section, QStringLiteral("CAPTION"))
                             ? languageFilePath(LangFile)
                             : languageFilePath(baseName_ + section + QStringLiteral(".slg"));
    return LngIniReader(file).readString(section, def, def);
  } catch (const LanguageFileTooLarge&) {
    return def;  // refused as if it were not there
  } catch (...) {
    return {};
  }
}

void TvelLanguage::ApplyLanguage(QWidget* form, const QString& fileName) {
  const LngIniReader captions(languageFilePath(fileName));
  const LngIniReader hints(hintFilePath());
  ApplyText(form, QStringLiteral("caption"), captions);
  ApplyText(form, QStringLiteral("Hint"), hints);
  for (QObject* c : form->findChildren<QObject*>()) {
    ApplyText(c, QStringLiteral("caption"), captions);
    ApplyText(c, QStringLiteral("Hint"), hints);
  }
}

void TvelLanguage::CreateLanguageFile(QWidget* form, const QString& fileName) {
  LngIniWriter captions(languageFilePath(fileName));
  LngIniWriter hints(hintFilePath());
  StoreText(captions, form, QStringLiteral("CAPTION"));
  StoreText(hints, form, QStringLiteral("HINT"));
  for (QObject* c : form->findChildren<QObject*>()) {
    if (!hasPrefix(c->objectName(), ComponentExt)) continue;
    StoreText(captions, c, QStringLiteral("CAPTION"));
    StoreText(hints, c, QStringLiteral("HINT"));
  }
  captions.save();
  hints.save();
}

void TvelLanguage::EditLanguage(QWidget* target) {
  LngIniWriter captions(languageFilePath(LangFile));
  LngIniWriter hints(hintFilePath());
  std::unique_ptr<TGridForm> editor = TGridForm::CreateForComponent(nullptr, target, ComponentExt.left(3), gridRunner_);
  QList<QObject*> objects{target};
  objects += target->findChildren<QObject*>();
  for (QObject* c : objects) {
    if (!hasPrefix(c->objectName(), ComponentExt)) continue;
    StoreText(captions, c, QStringLiteral("CAPTION"));
    StoreText(hints, c, QStringLiteral("HINT"));
  }
  captions.save();
  hints.save();
}

void TvelLanguage::ApplyText(QObject* component, const QString& propName, const LngIniReader& ini) {
  const QString key = component->objectName();
  if (key.isEmpty()) return;
  const QString value = fromLanguageText(ini.readString(propName, key));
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
  ini.writeString(propName, key, trimBlanks(toLanguageText(*text)));
}

// --- captions and hints of this toolkit ------------------------------------

namespace {

// The tab widget or tool box that shows `w` as one of its pages.
template <class Book>
Book* bookOf(const QWidget* w, int* index) {
  for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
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
  return i >= 0 && o->metaObject()->property(i).metaType() == QMetaType::fromType<QString>();
}

}  // namespace

std::optional<QString> TvelLanguage::captionOf(const QObject* o) {
  if (auto* a = qobject_cast<const QAction*>(o)) return a->text();
  auto* w = qobject_cast<const QWidget*>(o);
  if (!w) return hasCaptionProperty(o) ? std::optional<QString>(o->property("caption").toString()) : std::nullopt;
  int index = -1;
  if (auto* tabs = bookOf<QTabWidget>(w, &index)) return tabs->tabText(index);
  if (auto* box = bookOf<QToolBox>(w, &index)) return box->itemText(index);
  if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
  if (auto* l = qobject_cast<const QLabel*>(w)) return l->text();
  if (auto* g = qobject_cast<const QGroupBox*>(w)) return g->title();
  if (auto* m = qobject_cast<const QMenu*>(w)) return m->title();
  if (w->isWindow() || qobject_cast<const QDockWidget*>(w)) return w->windowTitle();
  return std::nullopt;
}

bool TvelLanguage::setCaption(QObject* o, const QString& text) {
  if (auto* a = qobject_cast<QAction*>(o)) {
    a->setText(text);
    return true;
  }
  auto* w = qobject_cast<QWidget*>(o);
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
  return out.replace(QStringLiteral("~~"), QStringLiteral("\n"));
}

QString TvelLanguage::toLanguageText(const QString& text) {
  QString out = text;
  out.replace(QStringLiteral("\r\n"), QStringLiteral("~~"));
  out.replace(u'\n', QStringLiteral("~~"));
  return out.replace(u'\r', QStringLiteral("~~"));
}

bool TvelLanguage::isPlainFileName(const QString& name) {
  return !name.isEmpty() && !name.contains(u'/') && !name.contains(u'\\') && !name.contains(QChar(0)) &&
         !name.contains(QStringLiteral(".."));
}

bool TvelLanguage::hasPrefix(const QString& name, const QString& ext) {
  return !name.isEmpty() && sameAscii(name.left(3), ext.left(3));
}
