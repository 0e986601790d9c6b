// The language component: the stored language choice, applying language
// files to a window, phrases, writing a window's texts, the grid editor run.
#include "tracker/language/vellanguage.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <nlohmann/json.hpp>

#include <sys/fsuid.h>
#include <unistd.h>

#include "cipher/hcmngr.h"
#include "platform/registry_json.h"
#include "support/case_names.h"
#include "support/full_disk.h"
#include "tests/tracker/core/db_fixture.h"
#include "tracker/language/lnggrid.h"

namespace {

// The stored form of a language file name, made by the cipher code: the
// managers keyed as the component keys them, the cipher object encoding.
std::string encipher(const std::string& plain, const std::string& passPhrase) {
  auto hashes = std::make_shared<qzcrypt::THashManager>();
  hashes->setAlgorithm("CRC-32");
  qzcrypt::TCipherManager ciphers;
  ciphers.setAlgorithm(qzcrypt::kStoredSettingCipherName);
  ciphers.setHashManager(hashes);
  ciphers.setMode(qzcrypt::cmCTS);
  ciphers.SetKeyFromPassPhrase(passPhrase);
  return ciphers.CipherObject()->TransformString(plain, qzcrypt::taEncode, -1);
}

void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A program folder of its own and a component on it.
class LanguageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qztest::ensureApp();
    ASSERT_TRUE(dir_.isValid());
    g_.ProgramFolder = dir_.path() + "/";
    lng_ = std::make_unique<TvelLanguage>(g_, errors_);
  }
  QString lang(const QString& name) const { return dir_.path() + "/language/" + name; }
  // A settings file whose LANGUAGE value is `stored`.
  void storeChoice(const std::string& stored) {
    lng_->SystemFile = "quarvane.sys";
    writeFile(dir_.path() + "/quarvane.sys", "[SYSTEM]\r\nLANGUAGE=" + QByteArray::fromStdString(stored) + "\r\n");
  }

  QTemporaryDir dir_;
  Globini g_;
  testsupport::RecordingErrors errors_;
  std::unique_ptr<TvelLanguage> lng_;
};

// A small window: what the designer made of it.
struct SmallWindow {
  QWidget form;
  QPushButton* ok;
  QPushButton* keep;
  QPushButton* other;
  QLabel* label;
  QGroupBox* group;
  QLineEdit* edit;
  QWidget* page;
  QAction* action;
  QTabWidget* tabs;
  SmallWindow() {
    form.setObjectName("frmvyxtest");
    form.setWindowTitle("Designed");
    ok = new QPushButton("OK", &form);
    ok->setObjectName("vyxOk");
    ok->setToolTip("ok hint");
    keep = new QPushButton("Keep", &form);
    keep->setObjectName("vyxKeep");
    other = new QPushButton("Other", &form);
    other->setObjectName("btnOther");
    label = new QLabel("Label", &form);
    label->setObjectName("vyxLabel");
    group = new QGroupBox("Group", &form);
    group->setObjectName("vyxGroup");
    edit = new QLineEdit("content", group);
    edit->setObjectName("vyxEdit");
    tabs = new QTabWidget(&form);
    tabs->setObjectName("vyxTabs");
    page = new QWidget;
    page->setObjectName("vyxPage");
    tabs->addTab(page, "Page");
    action = new QAction("Run", &form);
    action->setObjectName("vyxRun");
  }
};

// ---------------------------------------------------------------- the choice

TEST_F(LanguageTest, WithoutASettingsFileTheChoiceIsEnglish) {
  lng_->LoadLanguage(nullptr);
  EXPECT_EQ(lng_->LangFile, "english.lng");
  EXPECT_EQ(lng_->baseName(), "english");
  EXPECT_EQ(lng_->LangPath, dir_.path() + "/language/");
  EXPECT_TRUE(errors_.boxes.empty());
}

TEST_F(LanguageTest, TheHelperEnciphersAsTheStoredTextsWereMade) {
  // A stored text known from the cipher's own tests.
  EXPECT_EQ(encipher("english.lng", "Amber Quill Over Harbor"), "bv1WLGnJ07cDGIA=");
}

TEST_F(LanguageTest, TheStoredChoiceIsDecipheredWithThePassPhraseSetting) {
  struct Case {
    std::string plain;
    const char* langFile;
    const char* baseName;
  };
  const Case cases[] = {
      {"de.win.lng", "de.win.lng", "de"},  // base name up to the first dot
      {"deutsch", "deutsch", ""},          // no dot: no base name
      {"", "english.lng", "english"},      // an empty choice
  };
  for (const auto& c : cases) {
    storeChoice(c.plain.empty() ? "" : encipher(c.plain, g_.LNGPASS.toStdString()));
    lng_->LoadLanguage(nullptr);
    EXPECT_EQ(lng_->LangFile, c.langFile) << c.plain;
    EXPECT_EQ(lng_->baseName(), c.baseName) << c.plain;
  }
  EXPECT_TRUE(errors_.boxes.empty());

  // Another pass phrase in the setting: the text made under it reads back.
  g_.LNGPASS = "another phrase";
  storeChoice(encipher("francais.lng", "another phrase"));
  lng_->LoadLanguage(nullptr);
  EXPECT_EQ(lng_->LangFile, "francais.lng");
}

TEST_F(LanguageTest, ANameThatLeavesTheLanguageFolderIsRefused) {
  lng_->LoadLanguage(nullptr);  // the values a refused name keeps
  const std::string hostile[] = {"../../etc/passwd",         "sub/x.lng", "/etc/passwd", "..", "x..lng", "a\\b.lng",
                                 std::string("x.lng\0/y", 8)};
  for (const auto& name : hostile) {
    errors_.boxes.clear();
    storeChoice(encipher(name, g_.LNGPASS.toStdString()));
    lng_->LoadLanguage(nullptr);
    ASSERT_EQ(errors_.boxes.size(), 1u) << name;
    EXPECT_EQ(errors_.boxes[0].caption, "Error");
    EXPECT_NE(errors_.boxes[0].text.find("Invalid language file name"), std::string::npos);
    EXPECT_EQ(lng_->LangFile, "english.lng") << name;
    EXPECT_EQ(lng_->LangPath, dir_.path() + "/language/") << name;
  }
}

TEST_F(LanguageTest, TextThatIsNotBase64IsShownAndTheWindowStillGetsItsTexts) {
  writeFile(lang("english.lng"), "[caption]\nvyxOk=Gut\n");
  lng_->LoadLanguage(nullptr);
  storeChoice("ab#c");
  SmallWindow w;
  lng_->LoadLanguage(&w.form);
  ASSERT_EQ(errors_.boxes.size(), 1u);
  EXPECT_EQ(errors_.boxes[0].text, "Input is not an valid MIME Base 64 Format.");
  EXPECT_EQ(lng_->LangFile, "english.lng");  // kept from before
  EXPECT_EQ(w.ok->text(), "Gut");
}

TEST_F(LanguageTest, AFailedFirstLoadReadsNoFileOutsideTheLanguageFolder) {
  // The working folder holds a hint file; nothing may read it.
  QString old = QDir::currentPath();
  QDir::setCurrent(dir_.path());
  writeFile(dir_.path() + "/hint.slg", "[Hint]\nvyxOk=stray\n");
  storeChoice("ab#c");
  SmallWindow w;
  lng_->LoadLanguage(&w.form);
  QDir::setCurrent(old);
  EXPECT_EQ(w.ok->toolTip(), "ok hint");
  EXPECT_EQ(lng_->ReadLanguageText("GENERAL", " Work Group "), "Work Group");
}

// A language file of `bytes` bytes that names vyxOk "Gut" and pads itself
// with comment lines.
QByteArray languageFileOfSize(qint64 bytes, const QByteArray& body) {
  QByteArray out = body;
  const QByteArray pad = "; " + QByteArray(78, 'x') + "\n";
  while (out.size() + pad.size() <= bytes) out += pad;
  out += QByteArray(bytes - out.size(), '\n');
  return out;
}

TEST_F(LanguageTest, ALanguageFileBeyondTheSizeLimitIsRefusedWithAClearMessage) {
  writeFile(lang("english.lng"), languageFileOfSize(kLanguageFileLimit + 1, "[caption]\nvyxOk=Gut\n"));
  writeFile(lang("englishhint.slg"), "[Hint]\nvyxOk=Tipp\n");
  writeFile(lang("englishGENERAL.slg"), languageFileOfSize(kLanguageFileLimit + 1, "[GENERAL]\nWork Group=Gruppe\n"));
  SmallWindow w;
  lng_->LoadLanguage(&w.form);
  ASSERT_EQ(errors_.boxes.size(), 1u);
  EXPECT_EQ(errors_.boxes[0].caption, "Error");
  EXPECT_EQ(errors_.boxes[0].text, "The language file \"" + lang("english.lng").toStdString() +
                                       "\" is 4.0 MB; a language file may be at most 4 MB. Its texts are not used.");
  // The window keeps the captions it was designed with and takes the hints
  // of the hint file, which is fine; phrases keep their own.
  EXPECT_EQ(w.ok->text(), "OK");
  EXPECT_EQ(w.ok->toolTip(), "Tipp");
  EXPECT_EQ(lng_->ReadLanguageText("GENERAL", "Work Group"), "Work Group");

  // At the limit the files are read.
  errors_.boxes.clear();
  writeFile(lang("english.lng"), languageFileOfSize(kLanguageFileLimit, "[caption]\nvyxOk=Gut\n"));
  writeFile(lang("englishGENERAL.slg"), languageFileOfSize(kLanguageFileLimit, "[GENERAL]\nWork Group=Gruppe\n"));
  SmallWindow again;
  lng_->LoadLanguage(&again.form);
  EXPECT_TRUE(errors_.boxes.empty());
  EXPECT_EQ(again.ok->text(), "Gut");
  EXPECT_EQ(again.ok->toolTip(), "Tipp");
  EXPECT_EQ(lng_->ReadLanguageText("GENERAL", "Work Group"), "Gruppe");
}

// ---------------------------------------------------------------- applying

TEST_F(LanguageTest, ApplyingSetsCaptionsAndHintsByName) {
  writeFile(lang("english.lng"),
            "; captions\r\n"
            "[Caption]\r\n"
            "frmvyxtest=Fenster\r\n"
            "vyxOk = Gut~~Zeile\r\n"
            "vyxKeep=\r\n"
            "VYXGROUP=Gruppe\r\n"
            "vyxEdit=Overwritten\r\n"
            "vyxPage=Seite\r\n"
            "vyxRun=Lauf\r\n"
            "vyxLabel=Gr\xfc\xdf\r\n"  // Windows-1252
            "[Other]\r\nvyxKeep=Not this\r\n");
  writeFile(lang("englishhint.slg"), "[HINT]\nvyxOk=Hinweis\nvyxEdit=Eingabe\n\xef\xbb\xbfvyxRun=L\xc3\xa4uft\n");
  SmallWindow w;
  lng_->LoadLanguage(&w.form);
  EXPECT_EQ(w.form.windowTitle(), "Fenster");
  EXPECT_EQ(w.ok->text(), "Gut\nZeile");
  EXPECT_EQ(w.ok->toolTip(), "Hinweis");
  EXPECT_EQ(w.keep->text(), "Keep");  // an empty value keeps the design
  EXPECT_EQ(w.other->text(), "Other");
  EXPECT_EQ(w.group->title(), "Gruppe");
  EXPECT_EQ(w.edit->text(), "content");  // an edit box's text is no caption
  EXPECT_EQ(w.edit->toolTip(), "Eingabe");
  EXPECT_EQ(w.tabs->tabText(0), "Seite");
  EXPECT_EQ(w.action->text(), "Lauf");
  EXPECT_EQ(w.label->text(), QString::fromUtf8("Grüß"));
  // The Windows-1252 line is read, and the file is named with it.
  ASSERT_EQ(errors_.boxes.size(), 1u);
  EXPECT_NE(errors_.boxes[0].text.find("\"" + lang("english.lng").toStdString() + "\" is not UTF-8 text: line 10 is the first"),
            std::string::npos)
      << errors_.boxes[0].text;
}

TEST_F(LanguageTest, MissingFilesKeepTheDesign) {
  SmallWindow w;
  lng_->LoadLanguage(&w.form);
  EXPECT_EQ(w.form.windowTitle(), "Designed");
  EXPECT_EQ(w.ok->text(), "OK");
  EXPECT_EQ(w.ok->toolTip(), "ok hint");
}

// ---------------------------------------------------------------- phrases

TEST_F(LanguageTest, PhrasesBySectionAndKey) {
  writeFile(lang("englishGENERAL.slg"), "[general]\nWork Group=Arbeitsgruppe\nEmpty=\n");
  writeFile(lang("english.lng"), "[CAPTION]\nvyxOk=Gut\n");
  writeFile(lang("englishcaption.slg"), "[caption]\nvyxOk=wrong file\n");
  lng_->LoadLanguage(nullptr);
  struct Case {
    const char* section;
    const char* key;
    const char* want;
  };
  const Case cases[] = {
      {"GENERAL", "Work Group", "Arbeitsgruppe"},
      {"GENERAL", "  work group ", "Arbeitsgruppe"},
      {"general", "Work Group", "Work Group"},  // the file name takes the section as given
      {"GENERAL", "Computer", "Computer"},
      {"GENERAL", "Empty", ""},
      {"REPORTS", " Work Group ", "Work Group"},  // no such file
      {"caption", "vyxOk", "Gut"},                // the captions file
      {"Caption", "vyxKeep", "vyxKeep"},
  };
  for (const auto& c : cases) EXPECT_EQ(lng_->ReadLanguageText(c.section, c.key), c.want) << c.section << "/" << c.key;
}

// ---------------------------------------------------------------- writing

TEST_F(LanguageTest, AWindowsTextsWrittenOutReadBackTrimmed) {
  QDir().mkpath(dir_.path() + "/language");
  lng_->LoadLanguage(nullptr);
  lng_->ComponentExt = "VYXabc";
  SmallWindow w;
  w.form.setWindowTitle("Main window");
  w.ok->setText("  Two\nLines  ");
  w.ok->setToolTip("Press\r\nhere");
  lng_->CreateLanguageFile(&w.form, "out.lng");

  const QByteArray captions = readFile(lang("out.lng"));
  EXPECT_TRUE(captions.contains("[CAPTION]\nfrmvyxtest=Main window\n")) << captions.constData();
  EXPECT_TRUE(captions.contains("\nvyxOk=Two~~Lines\n")) << captions.constData();
  EXPECT_FALSE(captions.contains("btnOther"));
  EXPECT_FALSE(captions.contains("vyxEdit"));  // no caption to write
  EXPECT_TRUE(readFile(lang("englishhint.slg")).contains("vyxOk=Press~~here\n"));
  EXPECT_TRUE(readFile(lang("englishhint.slg")).contains("vyxEdit="));

  SmallWindow fresh;
  lng_->ApplyLanguage(&fresh.form, "out.lng");
  EXPECT_EQ(fresh.form.windowTitle(), "Main window");
  EXPECT_EQ(fresh.ok->text(), "Two\nLines");
  EXPECT_EQ(fresh.ok->toolTip(), "Press\nhere");
  EXPECT_EQ(fresh.tabs->tabText(0), "Page");
  EXPECT_EQ(fresh.other->text(), "Other");

  // Written again: values are overwritten in place, other lines stay.
  writeFile(lang("out.lng"), "; kept\n[CAPTION]\nvyxOk=old\nzzz=z\n[Other]\nvyxOk=other\n");
  lng_->CreateLanguageFile(&w.form, "out.lng");
  const QByteArray again = readFile(lang("out.lng"));
  EXPECT_TRUE(again.startsWith("; kept\n[CAPTION]\nvyxOk=Two~~Lines\nzzz=z\nfrmvyxtest=Main window\n"))
      << again.constData();
  EXPECT_TRUE(again.contains("[Other]\nvyxOk=other\n"));
}

TEST_F(LanguageTest, WithoutAPrefixOnlyTheWindowIsWritten) {
  QDir().mkpath(dir_.path() + "/language");
  lng_->CreateDefaultLanguageFile = true;
  SmallWindow w;
  lng_->LoadLanguage(&w.form);
  EXPECT_EQ(readFile(lang("english.lng")), "[CAPTION]\nfrmvyxtest=Designed\n");
  EXPECT_EQ(readFile(lang("englishhint.slg")), "[HINT]\nfrmvyxtest=\n");
  EXPECT_EQ(w.form.windowTitle(), "Designed");
}

// The first save makes the language folder, as the tracker makes its
// database; one that cannot be made is shown with the system's reason.
TEST_F(LanguageTest, TheFirstSaveMakesTheLanguageFolder) {
  lng_->LoadLanguage(nullptr);
  SmallWindow w;
  lng_->CreateLanguageFile(&w.form, "out.lng");
  EXPECT_EQ(readFile(lang("out.lng")), "[CAPTION]\nfrmvyxtest=Designed\n");
  EXPECT_TRUE(errors_.boxes.empty());
}

TEST_F(LanguageTest, ALanguageFolderThatCannotBeMadeIsNamedWithTheReason) {
  lng_->LoadLanguage(nullptr);
  SmallWindow w;
  const std::string program = QDir(dir_.path()).canonicalPath().toStdString();
  std::string message;
  {
    testsupport::NoNewFiles refuse(program);
    try {
      lng_->CreateLanguageFile(&w.form, "out.lng");
    } catch (const std::runtime_error& e) {
      message = e.what();
    }
  }
  EXPECT_EQ(message, "Cannot save the language file \"out.lng\" in the folder \"" + program +
                         "/language\": Permission denied.");
  EXPECT_FALSE(QFileInfo::exists(lang("")));
}

// A language file that no longer fits (a file-size limit), written through
// a temporary file or, where the folder refuses new files, in place: the
// message names the file, the folder and the reason, and the file keeps
// its earlier content.
TEST_F(LanguageTest, AFileThatNoLongerFitsKeepsItsEarlierContent) {
  const std::string folder = QDir(dir_.path()).canonicalPath().toStdString() + "/language";
  const QByteArray earlier = "[CAPTION]\nvyxOk=" + QByteArray(4000, 'o') + "\n";
  std::filesystem::permissions(dir_.path().toStdString(), std::filesystem::perms(0755));
  for (const bool inPlace : {false, true}) {
    writeFile(lang("english.lng"), earlier);
    LngIniWriter ini(QString::fromStdString(folder + "/english.lng"));
    std::string message;
    {
      testsupport::FileSizeLimit limit(4096);
      std::optional<testsupport::NoNewFiles> refuse;
      if (inPlace) refuse.emplace(folder);
      try {
        ini.writeString("CAPTION", "vyxCancel", QString(200, 'c'));
        ini.save();
      } catch (const std::runtime_error& e) {
        message = e.what();
      }
    }
    EXPECT_EQ(message, "Cannot save the language file \"english.lng\" in the folder \"" + folder +
                           "\": File too large.")
        << inPlace;
    EXPECT_EQ(testsupport::folderContents(folder),
              (std::map<std::string, std::string>{{"english.lng", earlier.toStdString()}}))
        << inPlace;
  }
}

// ---------------------------------------------------------------- editing

TEST_F(LanguageTest, EditingStoresWhatTheGridEditorChanged) {
  QDir().mkpath(dir_.path() + "/language");
  lng_->LoadLanguage(nullptr);
  lng_->ComponentExt = "vyx";
  SmallWindow w;
  w.form.setObjectName("frmtest");  // the target without the prefix is not written
  QString title;
  int rows = -1;
  lng_->setGridRunner([&](TGridForm& grid) {
    title = grid.windowTitle();
    rows = grid.rowCount();
    for (int i = 0; i < grid.rowCount(); ++i) {
      if (grid.row(i)->node.values[0] != "vyxOk") continue;
      ASSERT_TRUE(grid.editNode(grid.row(i), 2));
      grid.editLink()->edit()->setText("Fine~~now");
      grid.endEditNode();
    }
    grid.done(QDialog::Accepted);
  });
  lng_->EditLanguage(&w.form);
  EXPECT_EQ(title, "Component Properties - Designed");
  EXPECT_EQ(rows, 6);  // vyxOk vyxKeep vyxLabel vyxGroup vyxPage vyxRun
  EXPECT_EQ(w.ok->text(), "Fine\nnow");
  const QByteArray captions = readFile(lang("english.lng"));
  EXPECT_TRUE(captions.contains("vyxOk=Fine~~now\n")) << captions.constData();
  EXPECT_TRUE(captions.contains("vyxPage=Page\n"));
  EXPECT_FALSE(captions.contains("frmtest"));
  EXPECT_FALSE(captions.contains("btnOther"));
  EXPECT_TRUE(readFile(lang("englishhint.slg")).contains("vyxOk=ok hint\n"));
}

// ---------------------------------------------------------------- saves that keep the file's bytes

// A window of two prefixed texts, with every entry the editor needs in its
// hint file.
struct EditWindow {
  QWidget form;
  QPushButton* ok;
  QLabel* title;
  EditWindow() {
    form.setObjectName("frmtest");
    ok = new QPushButton("OK", &form);
    ok->setObjectName("vyxOk");
    title = new QLabel("Title", &form);
    title->setObjectName("vyxTitle");
  }
};
const QByteArray kHints = "[HINT]\r\nvyxOk=ok hint\r\nvyxTitle=\r\n";

// The editor, closed as the user closes it: with the caption of vyxOk set
// to `edited` first, unless that is null.
TGridForm::Runner closeEditor(const char* edited) {
  return [edited](TGridForm& grid) {
    for (int i = 0; edited && i < grid.rowCount(); ++i) {
      if (grid.row(i)->node.values[0] != "vyxOk") continue;
      ASSERT_TRUE(grid.editNode(grid.row(i), 2));
      grid.editLink()->edit()->setText(QString::fromUtf8(edited));
      grid.endEditNode();
    }
    grid.done(QDialog::Accepted);
  };
}

struct SaveCase {
  std::string name;
  QByteArray before;   // the captions file
  const char* edited;  // vyxOk's new caption; null: the editor is closed unedited
  QByteArray after;    // the captions file after the save ("": as before)
};
void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

const QByteArray kCp1251 = "[CAPTION]\r\nvyxOk=\xcf\xe5\xf7\xe0\xf2\xfc\r\nvyxTitle=\xc4\xe0\xf2\xe0 \xef\xe5\xf7\xe0\xf2\xe8 :\r\n";
// The last line ends inside a character: the first byte of a two-byte one.
const QByteArray kCut = "[CAPTION]\nvyxOk=OK\nvyxTitle=\xd0\x94\xd0\xb0\xd1\x82\xd0\xb0 \xd0";
const QByteArray kCrlf = "[CAPTION]\r\nvyxOk=OK\r\nvyxTitle=Title\r\n";
const QByteArray kBom = "\xef\xbb\xbf[CAPTION]\nvyxOk=Gut\nvyxTitle=Titel\n";
const QByteArray kMixed = "; Sprache\r\n\r\n[Caption]\r\n  vyxOk = Gut  \n\nvyxTitle=Gr\xfc\xdf\r\n[Other]\nvyxOk=other";

const SaveCase kSaveCases[] = {
    {"Windows-1251 unedited", kCp1251, nullptr, ""},
    {"Windows-1251 edited", kCp1251, "Печать",
     "[CAPTION]\r\nvyxOk=\xd0\x9f\xd0\xb5\xd1\x87\xd0\xb0\xd1\x82\xd1\x8c\r\nvyxTitle=\xc4\xe0\xf2\xe0 \xef\xe5\xf7\xe0\xf2\xe8 :\r\n"},
    {"cut inside a character unedited", kCut, nullptr, ""},
    {"cut inside a character edited", kCut, "Druck", "[CAPTION]\nvyxOk=Druck\nvyxTitle=\xd0\x94\xd0\xb0\xd1\x82\xd0\xb0 \xd0"},
    {"CR LF unedited", kCrlf, nullptr, ""},
    {"CR LF edited", kCrlf, "Fine", "[CAPTION]\r\nvyxOk=Fine\r\nvyxTitle=Title\r\n"},
    {"byte-order mark unedited", kBom, nullptr, ""},
    {"byte-order mark edited", kBom, "Neu", "\xef\xbb\xbf[CAPTION]\nvyxOk=Neu\nvyxTitle=Titel\n"},
    {"mixed unedited", kMixed, nullptr, ""},
    {"mixed edited", kMixed, "Neu", "; Sprache\r\n\r\n[Caption]\r\n  vyxOk = Neu\n\nvyxTitle=Gr\xfc\xdf\r\n[Other]\nvyxOk=other"},
    {"edited to the same text", kCrlf, "OK", ""},
    // The entries the editor needs are added, with the file's line end.
    {"missing entry", "[CAPTION]\r\nvyxOk=OK", nullptr, "[CAPTION]\r\nvyxOk=OK\r\nvyxTitle=Title\r\n"},
    {"missing section", "[Other]\r\nx=y\r\n", nullptr, "[Other]\r\nx=y\r\n\r\n[CAPTION]\r\nvyxOk=OK\r\nvyxTitle=Title\r\n"},
};

class LanguageFileSave : public LanguageTest, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(LanguageFileSave, ChangesOnlyWhatWasEditedOrMissing) {
  const SaveCase& c = GetParam();
  writeFile(lang("english.lng"), c.before);
  writeFile(lang("englishhint.slg"), kHints);
  lng_->ComponentExt = "vyx";
  EditWindow w;
  lng_->LoadLanguage(&w.form);
  lng_->setGridRunner(closeEditor(c.edited));
  lng_->EditLanguage(&w.form);
  EXPECT_EQ(readFile(lang("english.lng")), c.after.isEmpty() ? c.before : c.after);
  EXPECT_EQ(readFile(lang("englishhint.slg")), kHints);
}

INSTANTIATE_TEST_SUITE_P(Files, LanguageFileSave, ::testing::ValuesIn(kSaveCases),
                         testsupport::nameFrom(&SaveCase::name));

// A text the window got elsewhere (a report's company name) is no edit.
TEST_F(LanguageTest, ATextSetByTheProgramIsNotWrittenOverTheFile) {
  const QByteArray captions = "[CAPTION]\nvyxOk=Gut\nvyxTitle=Titel\n";
  writeFile(lang("english.lng"), captions);
  writeFile(lang("englishhint.slg"), kHints);
  lng_->ComponentExt = "vyx";
  EditWindow w;
  lng_->LoadLanguage(&w.form);
  w.title->setText("Acme Ltd.");
  lng_->setGridRunner(closeEditor("Los"));
  lng_->EditLanguage(&w.form);
  EXPECT_EQ(readFile(lang("english.lng")), "[CAPTION]\nvyxOk=Los\nvyxTitle=Titel\n");
}

TEST_F(LanguageTest, AFileThatIsNotUtf8IsShownOnceNamingItsFirstSuchLine) {
  writeFile(lang("english.lng"), "[CAPTION]\nvyxOk=OK\n; Kyrillisch\nvyxTitle=\xc4\xe0\xf2\xe0\nvyxX=\xe0\n");
  writeFile(lang("englishhint.slg"), kHints);
  lng_->ComponentExt = "vyx";
  EditWindow w;
  lng_->LoadLanguage(&w.form);
  // Another window and the editor read the file again; so do phrases.
  TvelLanguage other(g_, errors_);
  EditWindow w2;
  other.LoadLanguage(&w2.form);
  lng_->setGridRunner(closeEditor(nullptr));
  lng_->EditLanguage(&w.form);
  EXPECT_EQ(lng_->ReadLanguageText("caption", "vyxOk"), "OK");
  ASSERT_EQ(errors_.boxes.size(), 1u);
  EXPECT_EQ(errors_.boxes[0].text, "The language file \"" + lang("english.lng").toStdString() +
                                       "\" is not UTF-8 text: line 4 is the first that is not. Such lines are read as "
                                       "Windows-1252, so their texts may look wrong; save the file as UTF-8.");
}

// While alive, the file `path` cannot be read by this thread: it has no
// rights, and as root the thread's file-system user is "nobody" (no override
// of access rights).
class Unreadable {
 public:
  explicit Unreadable(const QString& path) : path_(path) {
    QFile::setPermissions(path_, {});
    if (::geteuid() == 0) ::setfsuid(65534);
  }
  ~Unreadable() {
    if (::geteuid() == 0) ::setfsuid(0);
    QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner);
  }

 private:
  QString path_;
};

TEST_F(LanguageTest, APhraseFileThatCannotBeReadGivesTheKeyAndIsShownOnce) {
  writeFile(lang("englishGENERAL.slg"), "[GENERAL]\nWork Group=Gruppe\n");
  std::filesystem::permissions(dir_.path().toStdString(), std::filesystem::perms(0755));  // only the file refuses
  lng_->LoadLanguage(nullptr);
  QString first, second;
  {
    Unreadable locked(lang("englishGENERAL.slg"));
    first = lng_->ReadLanguageText("GENERAL", " Work Group ");
    second = lng_->ReadLanguageText("GENERAL", "Work Group");
  }
  EXPECT_EQ(first, "Work Group");
  EXPECT_EQ(second, "Work Group");
  EXPECT_EQ(errors_.boxes, (std::vector<testsupport::RecordingErrors::Box>{
                               {"Error", "The language file \"" + lang("englishGENERAL.slg").toStdString() +
                                             "\" cannot be read: Permission denied. Its texts are not used."}}));
  EXPECT_EQ(lng_->ReadLanguageText("GENERAL", "Work Group"), "Gruppe");
}

// The language folder is made by the editor's first save; where it cannot
// be, the box says why and the editor stays open with the edit, which the
// next close saves.
TEST_F(LanguageTest, TheEditorMakesTheFolderOrStaysOpenWithTheEdit) {
  lng_->ComponentExt = "vyx";
  lng_->LoadLanguage(nullptr);
  const std::string program = QDir(dir_.path()).canonicalPath().toStdString();
  EditWindow w;
  bool openAfterFailure = false;
  QString keptEdit;
  lng_->setGridRunner([&](TGridForm& grid) {
    bool finished = false;
    QObject::connect(&grid, &QDialog::finished, [&] { finished = true; });
    {
      testsupport::NoNewFiles refuse(program);
      closeEditor("Los")(grid);
    }
    openAfterFailure = !finished;
    for (int i = 0; i < grid.rowCount(); ++i)
      if (grid.row(i)->node.values[0] == "vyxOk") keptEdit = grid.row(i)->node.values[1];
    grid.done(QDialog::Accepted);
    EXPECT_TRUE(finished);
  });
  lng_->EditLanguage(&w.form);
  EXPECT_TRUE(openAfterFailure);
  EXPECT_EQ(keptEdit, "Los");
  ASSERT_EQ(errors_.boxes.size(), 1u);
  EXPECT_EQ(errors_.boxes[0].text, "Cannot save the language file \"english.lng\" in the folder \"" + program +
                                       "/language\": Permission denied. The editor stays open with your changes: "
                                       "close it again to save them once more.");
  EXPECT_EQ(readFile(lang("english.lng")), "[CAPTION]\nvyxOk=Los\nvyxTitle=Title\n");
  EXPECT_EQ(readFile(lang("englishhint.slg")), "[HINT]\nvyxOk=\nvyxTitle=\n");
}

TEST_F(LanguageTest, AnEditorThatCannotSaveTwiceClosesAndTheWindowKeepsTheEdit) {
  lng_->ComponentExt = "vyx";
  lng_->LoadLanguage(nullptr);
  const std::string program = QDir(dir_.path()).canonicalPath().toStdString();
  EditWindow w;
  {
    testsupport::NoNewFiles refuse(program);
    lng_->setGridRunner([](TGridForm& grid) {
      closeEditor("Los")(grid);
      grid.done(QDialog::Accepted);
    });
    lng_->EditLanguage(&w.form);
  }
  ASSERT_EQ(errors_.boxes.size(), 2u);
  EXPECT_NE(errors_.boxes[1].text.find("Permission denied. Your changes were not saved"), std::string::npos);
  EXPECT_EQ(w.ok->text(), "Los");
  EXPECT_FALSE(QFileInfo::exists(lang("")));
}

TEST(LanguageNames, PlainFileNamesAndPrefixes) {
  EXPECT_TRUE(TvelLanguage::isPlainFileName("english.lng"));
  EXPECT_TRUE(TvelLanguage::isPlainFileName(QString::fromUtf8("français.lng")));
  for (const char* bad : {"", "a/b", "..", "../x", "a\\b", "x..y"})
    EXPECT_FALSE(TvelLanguage::isPlainFileName(bad)) << bad;
  EXPECT_TRUE(TvelLanguage::hasPrefix("vyxOk", "VYXabc"));
  EXPECT_TRUE(TvelLanguage::hasPrefix("VYX", "vyx"));
  EXPECT_FALSE(TvelLanguage::hasPrefix("vyOk", "vyx"));
  EXPECT_FALSE(TvelLanguage::hasPrefix("vy", "vyx"));
  EXPECT_FALSE(TvelLanguage::hasPrefix("", ""));
  EXPECT_FALSE(TvelLanguage::hasPrefix("vyxOk", ""));
}

}  // namespace
