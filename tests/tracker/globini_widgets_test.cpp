// The settings unit's routines on list views and log memos.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QTreeWidget>
#include <algorithm>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support/case_names.h"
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

// A column of a long list fits its longest text wherever it stands and
// however often the other texts repeat; short values keep the column's set
// width, and a caption wider than its values shows whole.
struct FitCase {
  const char* name;
  std::vector<std::pair<QString, int>> texts;  // a text and how many rows in a row hold it
  QString mustFit;                             // shows whole
  int minimum;
};

void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }

class FitListColumns : public ::testing::TestWithParam<FitCase> {};

const FitCase kFitCases[] = {
    {"LongestAmongThousandsInTheMiddle",
     {{"Office Suite", 1500}, {"Accounting Client with a Much Longer Name", 1}, {"Mail", 1500}},
     "Accounting Client with a Much Longer Name",
     50},
    {"LongestInTheLastRow", {{"1.0.2", 3000}, {"10.0.19045.3803", 1}}, "10.0.19045.3803", 20},
    // The longest text repeated on every other row takes one place among
    // the few measured: the wider one of fewer letters is measured too.
    {"WiderTextOfFewerLettersBesideARepeatedLongest",
     {{"iiiiiiiiiiiiiiiiiiiiiiiiiiiiiiii", 400}, {"WWWWWWWWWWWWWWWWWWWWWWWWW", 1}, {"iiiiiiiiiiiiiiiiiiiiiiiiiiiiiiii", 400}},
     "WWWWWWWWWWWWWWWWWWWWWWWWW",
     20},
    {"ShortValuesKeepTheSetWidth", {{"C:", 10}, {"D:", 10}}, "", 300},
    {"CaptionWiderThanItsValues", {{"x", 100}}, "A caption far wider than any of its values", 10},
};

TEST_P(FitListColumns, ColumnFitsItsLongestText) {
  qztest::ensureApp();
  const FitCase& c = GetParam();
  QTreeWidget list;
  const QString caption = c.texts.size() == 1 ? c.mustFit : QString("Name");
  InitListColumns(&list, {caption, "Last"}, {c.minimum, 100});
  QList<QTreeWidgetItem*> rows;
  for (const auto& [text, count] : c.texts)
    for (int i = 0; i < count; ++i) rows << new QTreeWidgetItem(QStringList{text, "last"});
  list.addTopLevelItems(rows);
  fitListColumns(&list);
  EXPECT_GE(list.columnWidth(0), c.minimum);
  if (c.mustFit.isEmpty()) {
    EXPECT_EQ(list.columnWidth(0), std::max(c.minimum, list.header()->sectionSizeHint(0)));
  } else {
    EXPECT_GT(list.columnWidth(0), QFontMetrics(list.font()).horizontalAdvance(c.mustFit));
    EXPECT_GE(list.columnWidth(0), list.header()->sectionSizeHint(0));
  }
}

INSTANTIATE_TEST_SUITE_P(Texts, FitListColumns, ::testing::ValuesIn(kFitCases),
                         testsupport::nameFrom(&FitCase::name));

TEST(Globini, AddLogLineAppendsOneLine) {
  qztest::ensureApp();
  QPlainTextEdit memo;
  AddLogLine("Extract <MACHINE>details ...", &memo);
  AddLogLine("second", &memo);
  EXPECT_EQ(memo.toPlainText(), "Extract <MACHINE>details ...\nsecond");
}

}  // namespace
