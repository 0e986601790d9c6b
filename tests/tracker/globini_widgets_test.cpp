// The settings unit's routines on list views and log memos.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QPlainTextEdit>
#include <QTreeWidget>

#include "tests/tracker/core/db_fixture.h"
#include "tracker/globini_widgets.h"

namespace {

TEST(Globini, InitListColumnsReplacesColumnsAndStretchesTheLast) {
  qztest::ensureApp();
  QTreeWidget list;
  list.setHeaderLabels({"old1", "old2", "old3", "old4"});
  InitListColumns(&list, {"Name", "Value", "Note"}, {120, 80, 50, 999});
  ASSERT_EQ(list.columnCount(), 3);
  EXPECT_EQ(list.headerItem()->text(2), "Note");
  EXPECT_EQ(list.columnWidth(0), 120);
  EXPECT_EQ(list.columnWidth(1), 80);
  EXPECT_TRUE(list.header()->stretchLastSection());
}

TEST(Globini, AddLogLineAppendsOneLine) {
  qztest::ensureApp();
  QPlainTextEdit memo;
  AddLogLine("Extract <MACHINE>details ...", &memo);
  AddLogLine("second", &memo);
  EXPECT_EQ(memo.toPlainText(), "Extract <MACHINE>details ...\nsecond");
}

}  // namespace
