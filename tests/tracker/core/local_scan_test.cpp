// The tracker's side of the scan road without a database: the names taken
// from a scan text's MACHINE section and this computer's work group.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <string>

#include "tests/tracker/core/db_fixture.h"
#include "tracker/core/local_scan.h"

namespace {

// Opening for writing truncates the file, so each case in a loop replaces the previous text; a
// failed ASSERT here returns only from this helper, and the test goes on.
void writeFile(const QString& path, const std::string& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

// ---- names from the MACHINE section ----------------------------------------------

TEST(MachineLine, TakesCutsAndTrimsTheLinesAfterTheTag) {
  const std::string longName(120, 'x');
  struct Case {
    ScanText text;
    int distance;
    QString expected;
  };
  // The distance picks the line after the tag (1 is the first), and the tag matches in any case. A
  // missing line or another tag gives an empty name. A byte that is not valid UTF-8 is read as a
  // one-byte character.
  const Case cases[] = {
      {{"t", "<machine>", "=PC01", "=joe"}, 1, "PC01"},
      {{"t", "<MACHINE>", "=PC01", "=joe"}, 2, "joe"},
      {{"t", "<MACHINE>", "=PC01"}, 2, ""},
      {{"t", "<MACHINE>"}, 1, ""},
      {{"t", "<CPU>", "=x"}, 1, ""},
      {{"t", "<MACHINE>", "=  PC01 \t"}, 1, "PC01"},
      {{"t", "<MACHINE>", "=" + longName}, 1, QString(100, 'x')},
      // Cut to 100 first, then trimmed: the blanks at 99 and 100 go.
      {{"t", "<MACHINE>", "=" + std::string(98, 'y') + "  z"}, 1, QString(98, 'y')},
      {{"t", "<MACHINE>", "=CAF\xC9"}, 1, QString::fromUtf8("CAFÉ")},
      {{"t", "<MACHINE>", "=" + std::string(99, 'e') + "\xC3\xA9\xC3\xA9"}, 1,
       QString(99, 'e') + QString::fromUtf8("é")},
  };
  // On failure, the last line of the case's text identifies it.
  for (const Case& c : cases) EXPECT_EQ(localscan::machineLine(c.text, c.distance), c.expected) << c.text.back();
}

TEST(LocalWorkgroup, ReadsTheGlobalSectionOfTheSambaConfiguration) {
  QTemporaryDir dir;
  const QString conf = dir.path() + "/smb.conf";
  // This is one character that takes two UTF-16 units, so a cut that counted units would split it.
  const QString emoji = QString::fromUtf8("\xF0\x9F\x96\xA8");  // two UTF-16 units, one character
  struct Case {
    const char* what;
    std::string text;
    QString expected;
  };
  // The NUL case gives its length, 30, so the embedded NULs survive the std::string constructor.
  // Only [global] counts, the key matches in any case, comments are skipped and the value is
  // trimmed.
  const Case cases[] = {
      {"global section", "[homes]\nworkgroup = WRONG\n[global]\n  # comment\n  Workgroup = OFFICE \n", "OFFICE"},
      {"CR line ends", "[global]\r\r\nworkgroup = OFFICE\r\n", "OFFICE"},
      {"NUL bytes", std::string("[global]\nworkgroup = OFF\0ICE\0\n", 30), "OFFICE"},
      {"Windows-1252", "[global]\nworkgroup = B\xDCRO\n", QString::fromUtf8("B\xC3\x9CRO")},
      {"cut to 100 characters", "[global]\nworkgroup = " + std::string(120, 'w') + "\n", QString(100, 'w')},
      {"never half a character", "[global]\nworkgroup = " + std::string(99, 'w') + emoji.toStdString() + "x\n",
       QString(99, 'w') + emoji},
      {"no blank left at the cut", "[global]\nworkgroup = " + std::string(99, 'w') + " x\n", QString(99, 'w')},
  };
  for (const Case& c : cases) {
    writeFile(conf, c.text);
    EXPECT_EQ(localscan::LocalWorkgroup(conf), c.expected) << c.what;
  }
  // An unreadable file gives an empty group.
  EXPECT_EQ(localscan::LocalWorkgroup(dir.path() + "/missing.conf"), "");
}

// The work group a caller hands in is cut the same way.
TEST(LocalWorkgroup, FieldIsCutByCharacters) {
  const QString emoji = QString::fromUtf8("\xF0\x9F\x96\xA8");
  // The 99 characters, the two-unit character and "x" make 101 characters, so the cut at 100 keeps
  // the whole character and drops only "x".
  EXPECT_EQ(localscan::workgroupField(QString(99, 'g') + emoji + "x"), QString(99, 'g') + emoji);
  EXPECT_EQ(localscan::workgroupField(QString(99, 'g') + "  "), QString(99, 'g'));
  EXPECT_EQ(localscan::workgroupField("LAB"), "LAB");
}

}  // namespace
