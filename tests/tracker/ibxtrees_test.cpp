// The work-group tree over the qzsys100 table of a fresh inventory database.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDragMoveEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QSqlQuery>

#include "tests/tracker/core/db_fixture.h"
#include "tracker/ibxtrees.h"

namespace {

QStringList captions(const QTreeWidgetItem* node) {
  QStringList out;
  for (int i = 0; i < node->childCount(); ++i) out << node->child(i)->text(0);
  return out;
}

class WorkGroupTree : public qztest::DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    // Leaves the test early when the database fixture failed, so no rows are inserted into a
    // missing database.
    if (HasFatalFailure()) return;
    // The trigger counts children into the parent's CCOUNT.
    addGroup(1, 0, 2, "Sales");
    addGroup(2, 0, 1, " \tAdmin \x01");
    addGroup(3, 0, 3, "Ops");
    addGroup(31, 3, 2, "East");
    addGroup(32, 3, 1, "West");
    addGroup(4, 0, 4, "Empty");
    addGroup(5, 0, 5, "Hidden");
    addGroup(51, 5, 1, "Child of hidden");
    // Sets CCOUNT by hand after the trigger ran: Empty gets 3 with no children and Hidden gets 0
    // with one child. The expand indicator therefore follows CCOUNT, not the rows that really
    // exist.
    dm_->ExecSQLFmt("update qzsys100 set CCOUNT = ? where ID = ?", {3, 4});
    dm_->ExecSQLFmt("update qzsys100 set CCOUNT = ? where ID = ?", {0, 5});
    // Any message box raised by the inserts or updates fails setup, and the first one's text is
    // printed.
    ASSERT_TRUE(errors_.boxes.empty()) << errors_.boxes[0].text;
    // LoadTree needs a database, a transaction and a table name before it is called; the tests
    // below unset each one in turn.
    tree_ = std::make_unique<TIBXTreeView>();
    tree_->setDatabase(dm_->QZIBDB());
    tree_->setTransaction(&dm_->QZIBTrans());
    tree_->setTableName("qzsys100");
  }

  // A fixed LINKFIELDNO of 7 and DETAILFORM "form<id>" give each record fields that the tests can
  // check after loading.
  void addGroup(int id, int parent, int order, const QString& name) {
    dm_->ExecSQLFmt("insert into qzsys100 (ID, PARENT, INQSQN, LINKFIELDNO, DETAILFORM, NAME) values (?, ?, ?, ?, ?, ?)",
                    {id, parent, order, 7, QString("form%1").arg(id), name});
  }

  QTreeWidgetItem* root() { return tree_->topLevelItem(0); }

  std::unique_ptr<TIBXTreeView> tree_;
};

TEST_F(WorkGroupTree, LoadTreeListsTheTopLevelUnderOneRoot) {
  // Loading twice checks that a reload replaces the single root instead of adding a second one.
  for (int run = 0; run < 2; ++run) {
    tree_->LoadTree("Work Group");
    ASSERT_EQ(tree_->topLevelItemCount(), 1);
    EXPECT_EQ(root()->text(0), "Work Group");
    EXPECT_EQ(TIBXTreeView::NodeId(root()), 0);
    EXPECT_TRUE(root()->isExpanded());
    // Children come in INQSQN order: Admin 1, Sales 2, Ops 3, Empty 4, Hidden 5. The spaces, tab
    // and control character around Admin's name are trimmed.
    EXPECT_EQ(captions(root()), (QStringList{"Admin", "Sales", "Ops", "Empty", "Hidden"}));
  }
  const ItemRec* ops = TIBXTreeView::rec(root()->child(2));
  ASSERT_NE(ops, nullptr);
  EXPECT_EQ(ops->ID, 3);
  EXPECT_EQ(ops->PARENT, 0);
  EXPECT_EQ(ops->CCOUNT, 2);
  EXPECT_EQ(ops->INQSQN, 3);
  EXPECT_EQ(ops->LINKFIELDNO, 7);
  EXPECT_EQ(ops->DETAILFORM, "form3");
  // An expand button exactly where CCOUNT is above 0.
  const QTreeWidgetItem::ChildIndicatorPolicy show = QTreeWidgetItem::ShowIndicator,
                                              hide = QTreeWidgetItem::DontShowIndicator;
  // Ops shows an indicator because the trigger counted 2 children, and Empty shows one because of
  // its forced 3. Hidden shows none because of its forced 0, even though it has a child.
  const QList<QTreeWidgetItem::ChildIndicatorPolicy> want = {hide, hide, show, show, hide};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(root()->child(i)->childIndicatorPolicy(), want[i]) << i;
  EXPECT_FALSE(dm_->QZIBTrans().active());

  // Images only with an image list: root 1 (0 selected), the others 3 (2).
  EXPECT_TRUE(root()->icon(0).isNull());
  QPixmap image(20, 20);
  image.fill(Qt::red);
  // Four images give the root index 1 (0 when selected) and every other node index 3 (2 when
  // selected).
  tree_->setImages({image, image, image, image});
  tree_->LoadTree("Work Group");
  EXPECT_FALSE(root()->icon(0).isNull());
  EXPECT_EQ(root()->data(0, kImageIndexRole).toInt(), 1);
  EXPECT_EQ(root()->data(0, kSelectedImageIndexRole).toInt(), 0);
  EXPECT_EQ(root()->child(0)->data(0, kImageIndexRole).toInt(), 3);
  EXPECT_EQ(root()->child(0)->data(0, kSelectedImageIndexRole).toInt(), 2);
}

TEST_F(WorkGroupTree, ExpandingANodeReadsItsChildrenEachTime) {
  tree_->LoadTree("Work Group");
  QTreeWidgetItem* ops = root()->child(2);
  // Children are not read at load time, only on the first expand.
  EXPECT_EQ(ops->childCount(), 0);
  tree_->expandItem(ops);
  EXPECT_EQ(captions(ops), (QStringList{"West", "East"}));
  EXPECT_EQ(TIBXTreeView::NodeId(ops->child(0)), 32);

  // North is added with INQSQN 0, so it sorts first. Collapsing keeps the two children already
  // read, and the next expand reads them again from the table.
  addGroup(33, 3, 0, "North");
  tree_->collapseItem(ops);
  EXPECT_EQ(ops->childCount(), 2);
  tree_->expandItem(ops);
  EXPECT_EQ(captions(ops), (QStringList{"North", "West", "East"}));

  QTreeWidgetItem* empty = root()->child(3);
  // Empty claims 3 children, but no rows have PARENT 4, so expanding it adds nothing.
  tree_->expandItem(empty);
  EXPECT_EQ(empty->childCount(), 0);
  EXPECT_FALSE(dm_->QZIBTrans().active());
}

TEST_F(WorkGroupTree, MissingComponentsLeaveTheTreeAsItWas) {
  tree_->LoadTree("Work Group");
  struct Case {
    const char* what;
    std::function<void(TIBXTreeView&)> unset;
  } cases[] = {
      {"database", [](TIBXTreeView& t) { t.setDatabase(QSqlDatabase()); }},
      {"transaction", [](TIBXTreeView& t) { t.setTransaction(nullptr); }},
      {"table", [](TIBXTreeView& t) { t.setTableName(""); }},
  };
  // Each case loads a fresh tree as "Before", then removes one component. LoadTree must throw and
  // leave the old root with its five children.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TIBXTreeView tree;
    tree.setDatabase(dm_->QZIBDB());
    tree.setTransaction(&dm_->QZIBTrans());
    tree.setTableName("qzsys100");
    tree.LoadTree("Before");
    c.unset(tree);
    try {
      tree.LoadTree("After");
      ADD_FAILURE() << "no error";
    } catch (const DbError& e) {
      EXPECT_STREQ(e.what(), "Required database components not found !");
    }
    ASSERT_EQ(tree.topLevelItemCount(), 1);
    EXPECT_EQ(tree.topLevelItem(0)->text(0), "Before");
    EXPECT_EQ(tree.topLevelItem(0)->childCount(), 5);
  }
  // A name that is not a plain table name never reaches the statement.
  tree_->setTableName("qzsys100 where 1=1 --");
  EXPECT_THROW(tree_->LoadTree("Work Group"), DbError);
  EXPECT_EQ(captions(root()).size(), 5);
}

TEST_F(WorkGroupTree, AFailedReadIsRolledBackSilentlyAndALoadCommitsTheSharedTransaction) {
  // A missing table gives a root with no children, with no message box and no open transaction.
  tree_->setTableName("nosuchtable");
  tree_->LoadTree("Work Group");
  ASSERT_EQ(tree_->topLevelItemCount(), 1);
  EXPECT_EQ(root()->childCount(), 0);
  EXPECT_FALSE(dm_->QZIBTrans().active());
  EXPECT_TRUE(errors_.boxes.empty());

  // A load ends the shared transaction even when another routine started it.
  tree_->setTableName("qzsys100");
  // The transaction is started outside the tree and holds an uncommitted insert.
  dm_->QZIBTrans().start();
  {
    QSqlQuery q(dm_->QZIBDB());
    ASSERT_TRUE(q.exec("insert into qzsys100 (ID, PARENT, INQSQN, NAME) values (9, 0, 9, 'Late')"));
  }
  tree_->LoadTree("Work Group");
  EXPECT_FALSE(dm_->QZIBTrans().active());
  EXPECT_EQ(captions(root()).last(), "Late");
  // Reconnecting drops anything left uncommitted, so a count of 1 proves that LoadTree committed
  // the insert.
  dm_->DisconnectDatabase();
  ASSERT_NO_THROW(dm_->ConnectDatabase());
  EXPECT_EQ(dm_->SelectInteger("select count(*) from qzsys100 where ID = ?", {9}), 1);
}

// The drag-over handler, called as the view's event dispatch would.
struct DragProbe : TIBXTreeView {
  // Makes the protected handler callable from the test.
  void dragOver(QDragMoveEvent* e) { dragMoveEvent(e); }
};

TEST(WorkGroupTreeDrag, AnAcceptedDragNearAnEdgeScrollsOneLine) {
  qztest::ensureApp();
  DragProbe tree;
  for (int i = 0; i < 200; ++i) tree.addTopLevelItem(new QTreeWidgetItem({QString::number(i)}));
  tree.resize(200, 200);
  tree.show();
  QScrollBar* bar = tree.verticalScrollBar();
  // The bar needs room on both sides of 50 to scroll up and down.
  ASSERT_GT(bar->maximum(), 10);
  const int h = tree.viewport()->height();
  tree.setDragDropMode(QAbstractItemView::DropOnly);
  QMimeData items, text;  // the view takes its own item data only
  items.setData("application/x-qabstractitemmodeldatalist", QByteArray("x"));
  text.setText("x");

  struct Case {
    bool accept;
    int y;
    int step;
  } cases[] = {{true, 5, -1}, {true, 19, -1}, {true, 20, 0}, {true, h - 19, +1}, {true, h / 2, 0},
               {false, 5, 0}, {false, h - 5, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.y);
    // Resets to 50 so each case measures its step from the same start.
    bar->setValue(50);
    QDragMoveEvent event(QPoint(50, c.y), Qt::CopyAction, c.accept ? &items : &text, Qt::LeftButton, Qt::NoModifier);
    tree.dragOver(&event);
    EXPECT_EQ(event.isAccepted(), c.accept);
    // One event moves the bar by exactly one singleStep, or not at all.
    EXPECT_EQ(bar->value(), 50 + c.step * bar->singleStep());
  }
}

}  // namespace
