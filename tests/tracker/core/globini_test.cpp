// The settings unit's routines.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "support/scoped_env.h"
#include "tracker/core/globini.h"

namespace {

TEST(Globini, UncToServerPath) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"C:\\Data\\", "C:\\Data\\"},
      {"\\\\srv\\d\\db\\", "srv:d:\\db\\"},
      {"\\\\srv\\c\\inv\\quarvane.fdb", "srv:c:\\inv\\quarvane.fdb"},
      {"srv:/var/lib/x/", "srv:/var/lib/x/"},
      {"/opt/q/", "/opt/q/"},
  };
  for (const auto& c : cases) EXPECT_EQ(UncToServerPath(c.in), c.out) << c.in;
}

// A bare server name, with or without a trailing backslash, throws invalid_argument, and the
// message both names the server and repeats the input.
TEST(Globini, UncToServerPathRefusesAServerWithoutShareOrFolder) {
  for (const char* in : {"\\\\srv", "\\\\srv\\"}) {
    try {
      UncToServerPath(in);
      ADD_FAILURE() << in << " was taken";
    } catch (const std::invalid_argument& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find("names the server srv but no share or folder"), std::string::npos) << what;
      EXPECT_NE(what.find(in), std::string::npos) << what;
    }
  }
}

// Positions count from 1. Position 0, or one past the end, deletes nothing, and a count that runs
// past the end stops there, so "abc", 2, 99 gives "a". "ä" counts as one character.
TEST(Globini, DeleteAndInsertTextCountFromOne) {
  struct Del {
    const char* text;
    int pos, count;
    const char* out;
  } dels[] = {
      {"=value", 1, 1, "value"}, {"abc", 4, 1, "abc"}, {"abc", 0, 1, "abc"},
      {"abc", 2, 99, "a"},       {"", 1, 1, ""},       {"äbc", 1, 1, "bc"},
  };
  for (const auto& d : dels) EXPECT_EQ(DeleteText(d.text, d.pos, d.count), d.out) << d.text << d.pos;
  struct Ins {
    const char* text;
    const char* target;
    int pos;
    const char* out;
  } inss[] = {
      {"/", "<MACHINE>", 2, "</MACHINE>"}, {"x", "ab", 9, "abx"}, {"x", "ab", 0, "xab"}, {"x", "ab", 3, "abx"}};
  // Position 2 puts "/" after "<", giving </MACHINE>. Position 0 prepends, and any position past
  // the end appends.
  for (const auto& i : inss) {
    QString target = i.target;
    InsertText(i.text, target, i.pos);
    EXPECT_EQ(target, i.out) << i.target << i.pos;
  }
}

// M becomes m, the separators "." and "-" become "/", and a quoted literal moves from single to
// double quotes.
TEST(Globini, LocaleDateFormatBecomesDateTokens) {
  struct Case {
    const char* qt;
    const char* out;
  } cases[] = {{"d MMM yyyy", "d mmm yyyy"}, {"M/d/yy", "m/d/yy"}, {"dd.MM.yy", "dd/mm/yy"},
               {"yyyy-MM-dd", "yyyy/mm/dd"}, {"d 'de' MMMM", "d \"de\" mmmm"}};
  for (const auto& c : cases) EXPECT_EQ(dateFormatFromQtPattern(c.qt), c.out) << c.qt;
}

TEST(Globini, IndexOfPairFindsFirstLinesWithoutRegardToCase) {
  const QStringList lines = {"<machine>", "=x", "</MACHINE>", "<MACHINE>"};
  // Both start at 9, so the checks prove that the call overwrites them.
  int a = 9, b = 9;
  IndexOfPair(lines, "<MACHINE>", "</machine>", a, b);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 2);
  // When the start tag is missing, both come back as -1.
  IndexOfPair(lines, "<CPU>", "</CPU>", a, b);
  EXPECT_EQ(a, -1);
  EXPECT_EQ(b, -1);
}

TEST(Globini, StartUpValues) {
  QTemporaryDir dir;
  Globini g;
  initSettings(g, dir.path() + "/quarvaneziva", "dd.MM.yyyy");
  EXPECT_EQ(g.SettingsKey, "\\Software\\Quarvane\\");
  EXPECT_EQ(g.ProgramFolder, dir.path() + "/");
  EXPECT_EQ(g.DBPATH, g.ProgramFolder);  // writable: the database lives beside the program
  EXPECT_EQ(g.DATEFORMAT, "dd/mm/yyyy");
  testsupport::ScopedEnv data("XDG_DATA_HOME", QFile::encodeName(dir.path() + "/data").toStdString());
  // A program folder that does not exist makes DBPATH move under XDG_DATA_HOME.
  initSettings(g, "/nonexistent/bin/quarvaneziva", "d MMM yyyy");
  EXPECT_EQ(g.DBPATH, dir.path() + "/data/Quarvane/");
  EXPECT_EQ(g.DATEFORMAT, "d mmm yyyy");
}

}  // namespace
