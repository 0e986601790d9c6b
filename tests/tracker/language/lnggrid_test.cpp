// The language-text grid editor and its edit link.
#include "tracker/language/lnggrid.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QKeySequence>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "tests/tracker/core/db_fixture.h"

namespace {

// A target window and a grid editor on it (never shown modally).
class GridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    target_.setObjectName("vyxTarget");
    target_.setWindowTitle("Report");
    add<QPushButton>("vyxBravo", "bravo", "hint b");
    add<QLabel>("vyxalpha", "Two\nLines", "");
    add<QPushButton>("btnCharlie", "charlie", "");  // no prefix
    add<QLineEdit>("vyxEdit", "content", "");       // no caption
    add<QGroupBox>("VYXcharlie", "Charlie", "hint c");
  }
  template <class W>
  W* add(const char* name, const char* text, const char* hint) {
    auto* w = new W(text, &target_);
    w->setObjectName(name);
    w->setToolTip(hint);
    return w;
  }
  QStringList column(TGridForm& grid, int column) {
    QStringList out;
    for (int i = 0; i < grid.rowCount(); ++i) out << grid.row(i)->text(column);
    return out;
  }

  struct App {
    App() { qztest::ensureApp(); }
  } app_;
  QWidget target_;
};

TEST_F(GridTest, RowsAreTheTargetAndItsPrefixedCaptions) {
  TGridForm grid(nullptr, &target_, "vYx");
  EXPECT_EQ(grid.windowTitle(), "Component Properties - Report");
  EXPECT_EQ(grid.size(), QSize(598, 391));
  EXPECT_TRUE(grid.VST5()->isColumnHidden(1));
  EXPECT_EQ(column(grid, 1), QStringList({"vyxTarget", "vyxBravo", "vyxalpha", "VYXcharlie"}));
  EXPECT_EQ(column(grid, 2), QStringList({"Report", "bravo", "Two~~Lines", "Charlie"}));
  EXPECT_EQ(column(grid, 3), QStringList({"", "hint b", "", "hint c"}));
  EXPECT_EQ(column(grid, 0), QStringList({"", "", "", ""}));
}

TEST_F(GridTest, ClosingWritesTheTextsBackAndUneditedLineBreaksSurvive) {
  auto* label = target_.findChild<QLabel*>("vyxalpha");
  auto* bravo = target_.findChild<QPushButton*>("vyxBravo");
  auto grid = TGridForm::CreateForComponent(nullptr, &target_, "vyx", [](TGridForm& g) {
    g.row(1)->node.values[1] = "Bravo~~new";
    g.row(1)->node.values[2] = "";
    g.reject();
  });
  EXPECT_EQ(label->text(), "Two\nLines");
  EXPECT_EQ(bravo->text(), "Bravo\nnew");
  EXPECT_EQ(bravo->toolTip(), "");
  EXPECT_EQ(target_.windowTitle(), "Report");
}

TEST_F(GridTest, ATargetWithoutPrefixedCaptionsShowsAnEmptyGrid) {
  auto grid = TGridForm::CreateForComponent(nullptr, &target_, "zzz", [](TGridForm& g) {
    EXPECT_EQ(g.rowCount(), 0);
    g.accept();
  });
  EXPECT_EQ(target_.findChild<QPushButton*>("vyxBravo")->text(), "bravo");
}

TEST_F(GridTest, OnlyCaptionAndHintAreEdited) {
  TGridForm grid(nullptr, &target_, "vyx");
  TGridNode* row = grid.row(1);
  for (int column : {0, 1, 4}) {
    EXPECT_FALSE(grid.editNode(row, column)) << column;
    EXPECT_EQ(grid.editLink(), nullptr);
  }
  for (int column : {2, 3}) {
    ASSERT_TRUE(grid.editNode(row, column)) << column;
    ASSERT_NE(grid.editLink(), nullptr);
    EXPECT_EQ(grid.editLink()->edit()->text(), row->node.values[column - 1]);
    grid.endEditNode();
  }
}

TEST_F(GridTest, AChangedTextMakesTheRowBoldAndIsCut) {
  TGridForm grid(nullptr, &target_, "vyx");
  TGridNode* row = grid.row(1);
  auto bold = [&] { return row->data(2, Qt::FontRole).value<QFont>().bold(); };

  ASSERT_TRUE(grid.editNode(row, 2));
  grid.editLink()->edit()->setText("bravo");  // the same text
  grid.endEditNode();
  EXPECT_FALSE(row->node.Changed);
  EXPECT_FALSE(bold());

  ASSERT_TRUE(grid.editNode(row, 3));
  grid.editLink()->edit()->setText(QString(1500, u'x'));
  grid.endEditNode();
  EXPECT_TRUE(row->node.Changed);
  EXPECT_TRUE(bold());
  EXPECT_EQ(row->node.values[2], QString(kMaxEditLength, u'x'));

  // Escape drops what was typed.
  ASSERT_TRUE(grid.editNode(row, 2));
  grid.editLink()->edit()->setText("dropped");
  QTest::keyClick(grid.editLink()->edit(), Qt::Key_Escape);
  QCoreApplication::processEvents();
  EXPECT_EQ(grid.editLink(), nullptr);
  EXPECT_EQ(row->node.values[1], "bravo");
}

TEST_F(GridTest, ReturnDownAndUpMoveTheEditBetweenRows) {
  TGridForm grid(nullptr, &target_, "vyx");
  grid.VST5()->setCurrentItem(grid.row(1), 2);  // a focused row is edited at once
  ASSERT_NE(grid.editLink(), nullptr);
  EXPECT_EQ(grid.editLink()->node(), grid.row(1));

  grid.editLink()->edit()->setText("typed");
  QTest::keyClick(grid.editLink()->edit(), Qt::Key_Return);
  EXPECT_EQ(grid.row(1)->node.values[1], "typed");
  ASSERT_NE(grid.editLink(), nullptr);
  EXPECT_EQ(grid.editLink()->node(), grid.row(2));
  EXPECT_EQ(grid.editLink()->column(), 2);

  QTest::keyClick(grid.editLink()->edit(), Qt::Key_Down);
  EXPECT_EQ(grid.editLink()->node(), grid.row(3));
  QTest::keyClick(grid.editLink()->edit(), Qt::Key_Down);  // past the last row: the edit ends
  EXPECT_EQ(grid.VST5()->currentItem(), grid.row(3));
  EXPECT_EQ(grid.editLink(), nullptr);
  ASSERT_TRUE(grid.editNode(grid.row(3), 2));
  QTest::keyClick(grid.editLink()->edit(), Qt::Key_Up, Qt::ShiftModifier);  // not with a modifier
  EXPECT_EQ(grid.VST5()->currentItem(), grid.row(3));
  ASSERT_NE(grid.editLink(), nullptr);
  QTest::keyClick(grid.editLink()->edit(), Qt::Key_Up);
  ASSERT_NE(grid.editLink(), nullptr);
  EXPECT_EQ(grid.editLink()->node(), grid.row(2));
}

TEST_F(GridTest, AClickOnAnotherCellEndsTheEditAndKeepsTheNewOne) {
  TGridForm grid(nullptr, &target_, "vyx");
  ASSERT_TRUE(grid.editNode(grid.row(1), 2));
  grid.editLink()->edit()->setText("typed");
  // The click takes the focus from the box, then focuses another cell.
  QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
  QCoreApplication::sendEvent(grid.editLink()->edit(), &out);
  grid.VST5()->setCurrentItem(grid.row(2), 3);
  QCoreApplication::processEvents();
  EXPECT_EQ(grid.row(1)->node.values[1], "typed");
  ASSERT_NE(grid.editLink(), nullptr);
  EXPECT_EQ(grid.editLink()->node(), grid.row(2));
  EXPECT_EQ(grid.editLink()->column(), 3);
}

TEST_F(GridTest, ReturnInAShownGridEditsTheNextRow) {
  // Shown (not modal): the edit box really holds the focus, and hiding it
  // must not move the grid's focused cell.
  TGridForm grid(nullptr, &target_, "vyx");
  grid.show();
  grid.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&grid));
  grid.VST5()->setCurrentItem(grid.row(1), 2);
  ASSERT_NE(grid.editLink(), nullptr);
  ASSERT_TRUE(grid.editLink()->edit()->hasFocus());
  QTest::keyClick(grid.editLink()->edit(), Qt::Key_Return);
  QCoreApplication::processEvents();
  EXPECT_EQ(grid.VST5()->currentItem(), grid.row(2));
  EXPECT_EQ(grid.VST5()->currentColumn(), 2);
  ASSERT_NE(grid.editLink(), nullptr);
  EXPECT_EQ(grid.editLink()->node(), grid.row(2));
  EXPECT_TRUE(grid.editLink()->edit()->hasFocus());
  grid.hide();
}

// What the keyboard reaches: keys go to the control that has the focus, as
// the user's keys do.
void press(int key, Qt::KeyboardModifiers held = Qt::NoModifier) {
  QWidget* focused = QApplication::focusWidget();
  ASSERT_NE(focused, nullptr);
  QTest::keyClick(focused, Qt::Key(key), held);
  QCoreApplication::processEvents();
}
void type(const QString& text) {
  for (QChar c : text) {
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    QTest::keyClick(focused, c.toLatin1());
  }
  QCoreApplication::processEvents();
}

// By keyboard alone: the focus lands on an editable cell and opens it; F2
// and Return open it again after Escape dropped an edit; a typed character
// starts the edit with that character; Tab and Return keep the text and
// move on to the next cell or row.
TEST_F(GridTest, TheKeyboardAloneOpensEditsAndLeavesTheCells) {
  TGridForm grid(nullptr, &target_, "vyx");
  grid.show();
  grid.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&grid));
  QTreeWidget* vst = grid.VST5();
  const auto editing = [&](TGridNode* row, int column, const QString& text) {
    ASSERT_NE(grid.editLink(), nullptr);
    EXPECT_EQ(grid.editLink()->node(), row);
    EXPECT_EQ(grid.editLink()->column(), column);
    EXPECT_TRUE(grid.editLink()->edit()->isVisible());
    EXPECT_TRUE(grid.editLink()->edit()->hasFocus());
    EXPECT_EQ(grid.editLink()->edit()->text(), text);
  };
  const auto notEditing = [&](TGridNode* row, int column) {
    EXPECT_EQ(grid.editLink(), nullptr);
    EXPECT_TRUE(vst->hasFocus());
    EXPECT_EQ(vst->currentItem(), row);
    EXPECT_EQ(vst->currentColumn(), column);
  };

  // The grid takes the focus with the window: the first caption is open.
  {
    SCOPED_TRACE("shown");
    editing(grid.row(0), 2, "Report");
  }
  press(Qt::Key_Escape);
  notEditing(grid.row(0), 2);
  for (const auto& [key, held] : {std::pair{Qt::Key_F2, Qt::NoModifier}, {Qt::Key_Return, Qt::NoModifier},
                                  {Qt::Key_Enter, Qt::KeypadModifier}}) {
    SCOPED_TRACE(QKeySequence(key).toString().toStdString());
    press(key, held);
    editing(grid.row(0), 2, "Report");
    type("zz");
    press(Qt::Key_Escape);
    notEditing(grid.row(0), 2);
    EXPECT_EQ(grid.row(0)->node.values[1], "Report");
  }

  type("Rapport");
  editing(grid.row(0), 2, "Rapport");
  press(Qt::Key_Tab);  // keeps the text, opens the hint
  EXPECT_EQ(grid.row(0)->node.values[1], "Rapport");
  editing(grid.row(0), 3, "");
  type("tip");
  press(Qt::Key_Return);  // keeps it, opens the next row's hint
  EXPECT_EQ(grid.row(0)->node.values[2], "tip");
  editing(grid.row(1), 3, "hint b");
  press(Qt::Key_Tab);  // from the last cell of a row to the next row
  editing(grid.row(2), 2, "Two~~Lines");
  press(Qt::Key_Backtab);
  editing(grid.row(1), 3, "hint b");
  press(Qt::Key_Escape);
  notEditing(grid.row(1), 3);
  press(Qt::Key_Down);  // a newly focused row opens at once
  editing(grid.row(2), 3, "");
  EXPECT_TRUE(grid.row(0)->node.Changed);
  EXPECT_FALSE(grid.row(1)->node.Changed);
  grid.hide();
}

TEST_F(GridTest, TheIndicatorColumnNeverTakesTheFocus) {
  TGridForm grid(nullptr, &target_, "vyx");
  grid.VST5()->setCurrentItem(grid.row(1), 3);
  grid.VST5()->setCurrentItem(grid.row(2), 0);
  EXPECT_EQ(grid.VST5()->currentColumn(), 3);
  EXPECT_EQ(grid.VST5()->currentItem(), grid.row(2));
  ASSERT_NE(grid.editLink(), nullptr);
  EXPECT_EQ(grid.editLink()->column(), 3);
}

TEST_F(GridTest, HeaderClicksSortByNameOrCaptionInTurn) {
  TGridForm grid(nullptr, &target_, "vyx");
  grid.headerClick(2);
  EXPECT_EQ(column(grid, 2), QStringList({"bravo", "Charlie", "Report", "Two~~Lines"}));
  grid.headerClick(2);
  EXPECT_EQ(column(grid, 2), QStringList({"Two~~Lines", "Report", "Charlie", "bravo"}));
  grid.headerClick(3);  // hints do not order the rows
  EXPECT_EQ(column(grid, 2), QStringList({"Two~~Lines", "Report", "Charlie", "bravo"}));
  grid.headerClick(1);  // the direction flips on every click
  EXPECT_EQ(grid.sortDirection(), Qt::DescendingOrder);
  EXPECT_EQ(column(grid, 1), QStringList({"vyxTarget", "VYXcharlie", "vyxBravo", "vyxalpha"}));
}

TEST_F(GridTest, AnEditStillOpenWhenTheWindowClosesIsKept) {
  auto* bravo = target_.findChild<QPushButton*>("vyxBravo");
  auto grid = TGridForm::CreateForComponent(nullptr, &target_, "vyx", [](TGridForm& g) {
    ASSERT_TRUE(g.editNode(g.row(1), 2));
    g.editLink()->edit()->setText("kept");
    g.done(QDialog::Rejected);
  });
  EXPECT_EQ(bravo->text(), "kept");
}

}  // namespace
