// The log interface onto a log memo.
#include <gtest/gtest.h>

#include <QPlainTextEdit>

#include "gui/memo_log.h"
#include "tests/gui/gui_app.h"

namespace {

TEST(MemoLog, EachUtf8LineBecomesTheMemosLastLine) {
  guitest::ensureApp();
  QPlainTextEdit memo;
  memo.appendPlainText(QStringLiteral("earlier"));
  int painted = 0;
  // The second argument is a callback the test counts; reaching 2 shows it runs once for each
  // added line, the empty one included.
  MemoLog log(&memo, [&] { ++painted; });
  log.addLine("Extracting OS details of M\xC3\xBCller-PC \xE2\x84\xA2...");
  log.addLine("");
  // The UTF-8 bytes come out as ü and ™, and the empty line becomes an empty last line, which
  // shows as the trailing newline.
  EXPECT_EQ(memo.toPlainText(), QStringLiteral("earlier\nExtracting OS details of Müller-PC ™...\n"));
  EXPECT_EQ(log.linesAdded(), 2);
  EXPECT_EQ(painted, 2);
}

TEST(MemoLog, WithoutAMemoTakesNoLine) {
  // With a null memo, addLine has nowhere to put the line, so it is not counted.
  MemoLog log(nullptr);
  log.addLine("lost");
  EXPECT_EQ(log.linesAdded(), 0);
}

}  // namespace
