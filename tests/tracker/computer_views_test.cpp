// The computer properties page on a real inventory database, filled by the
// scan-text import with two audits of one computer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QScrollBar>
#include <QToolTip>
#include <QGroupBox>
#include <QHeaderView>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QLabel>
#include <QMap>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "support/case_names.h"
#include "tests/tracker/core/db_fixture.h"
#include "tests/tracker/row_fit.h"
#include "tracker/computer_views.h"
#include "tracker/ibxtrees.h"
#include "tracker/qzmeldm_widgets.h"

namespace {

// Records each question's text and returns the preset answer, so a test can refuse a delete and
// then accept it without any dialog.
struct RecordingConfirm : ConfirmBox {
  bool answer = true;
  QStringList questions;
  bool confirm(QWidget*, const QString&, const QString& text) override {
    questions << text;
    return answer;
  }
};

using Section = QPair<QString, QStringList>;

// The first line is the audit time. Each section follows in the order given, wrapped in a <TAG>
// line and a </TAG> line.
QStringList scanText(const QList<Section>& sections) {
  QStringList t{QStringLiteral("20240305 14:30:05")};
  for (const auto& [tag, lines] : sections) {
    t << "<" + tag + ">";
    t << lines;
    t << "</" + tag + ">";
  }
  return t;
}

QStringList program(const QString& name, const QString& version, const QString& date, const QString& source,
                    const QString& productId) {
  // Nine "="-prefixed fields. The fourth and seventh are fixed and the last two are empty. The
  // panes read the name, version, source, product id and date from them.
  return {"=" + name, "=" + version, "=" + date, "=C:\\Programs", "=" + source, "=" + productId, "=Maker", "=", "="};
}

QStringList drive(const QString& letter, const QString& type, const QString& fs, const QString& serial,
                  const QString& capacity) {
  // Six fields, the last one fixed. The capacity is stored as given, and the drive panes show it
  // with "MB" appended, as in "1024MB".
  return {"=" + letter, "=" + type, "=" + fs, "=" + serial, "=" + capacity, "=100"};
}

// One audit of a computer: the fixed sections, then the lists given.
QStringList audit(const QString& machine, const QStringList& software, const QStringList& devices,
                  const QStringList& network, const QStringList& printers, const QStringList& disks) {
  // The General pane's expected rows come from these fixed values. For example, the first MEMORY
  // value "16250.5" shows as "16251 MB", and the OS fields combine into "Windows NT Debian 12
  // [6.1.7601]".
  return scanText({
      {"MACHINE",
       {"=" + machine, "=alice", "=Phoenix BIOS", "=Version 1.07", "=05/11/2021", "=", "=02/03/2024 08:00:00",
        "=1 Hours", "=Desktop", "=CZC1234XYZ", "=Hewlett Maker", "=ProDesk 400", "=ASSET-0042"}},
      {"CPU", {"=Intel", "=GenuineIntel", "=Intel", "=3192", "=6", "=158", "=10", "=0", "=", "=Core i5-9500", "=6"}},
      {"DISPLAY", {"=Basic Display", "=VGA", "=Internal DAC", "=268435456"}},
      {"DEVICES", devices},
      {"DISK", disks},
      {"MEMORY", {"=16250.5", "=18432", "=4096.25", "=9000.25"}},
      {"NETW", network},
      {"OS",
       {"=Windows NT", "=Debian 12", "=6", "=1", "=7601", "=00371-OEM", "=XXXXX-XXXXX", "=O'Brien", "=Acme Ltd.",
        "=Professional", "=1", "=0"}},
      {"PRINTER", printers},
      {"SOFTWARE", software},
  });
}

QStringList firstAudit(const QString& machine) {
  return audit(machine,
               program("Mail Reader", "115.3", "20240101", "", "{ABC-123}") +
                   program("Office Suite", "7.5.9", "20231105", "D:\\Setup", "") +
                   program("Old Game", "1.0", "20200101", "", ""),
               {"Disk drives=Samsung SSD 860", "Keyboards=HID Keyboard Device"},
               {"Adapter=Intel Ethernet I219-LM", "IPAddress=10.0.0.1"}, {"Office Laser=LPT1:"},
               drive("C:", "Fixed", "NTFS", "1A2B-3C4D", "476837.16") + drive("D:", "fixed", "FAT32", "0000-0001", "1024"));
}

// Differs from the first audit: Old Game is gone, Photo Tool is new, and Mail Reader moves to
// 115.4. The keyboard gives way to a mouse, the IP changes, the laser printer moves to LPT2:, a
// label printer appears, and D: gives way to E:. The per-view panes are built from these
// differences.
QStringList secondAudit(const QString& machine) {
  return audit(machine,
               program("Office Suite", "7.5.9", "20231105", "D:\\Setup", "") +
                   program("Photo Tool", "2.1", "20240304", "E:\\Setup", "PT-9") +
                   program("Mail Reader", "115.4", "20240101", "", "{ABC-123}"),
               {"Disk drives=Samsung SSD 860", "Mice=USB Mouse"},
               {"Adapter=Intel Ethernet I219-LM", "IPAddress=10.0.0.7"},
               {"Office Laser=LPT2:", "Label Printer=USB001"},
               drive("C:", "Fixed", "NTFS", "1A2B-3C4D", "476837.16") +
                   drive("E:", "Removable", "FAT32", "ABCD-0001", "2048"));
}

using Rows = QList<QStringList>;

// Only top-level rows are read, with the first `columns` texts of each.
Rows rowsOf(const QTreeWidget* list, int columns) {
  Rows out;
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    QStringList row;
    for (int c = 0; c < columns; ++c) row << list->topLevelItem(i)->text(c);
    out << row;
  }
  return out;
}

QStringList headers(const QTreeWidget* list) {
  QStringList out;
  for (int c = 0; c < list->columnCount(); ++c) out << list->headerItem()->text(c);
  return out;
}

// Looks at direct children only and returns the first whose column-0 text matches, or nullptr.
QTreeWidgetItem* childNamed(QTreeWidgetItem* node, const QString& name) {
  for (int i = 0; i < node->childCount(); ++i)
    if (node->child(i)->text(0) == name) return node->child(i);
  return nullptr;
}

// Three computers are imported: ws-042 (two audits) and ws-007 (one audit) in Office, and ws-100
// in Lab. The page is built over them with the recording confirm box and entered at "Work Group".
class ComputerViews : public qztest::DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    // After a fatal failure in DbTest::SetUp, dm_ cannot be used, so the rest of the setup is
    // skipped.
    if (HasFatalFailure()) return;
    ws042_ = importComputer("Office", "ws-042", "alice", {firstAudit("ws-042"), secondAudit("ws-042")});
    ws007_ = importComputer("Office", "ws-007", "", {firstAudit("ws-007")});
    ws100_ = importComputer("Lab", "ws-100", "bob", {firstAudit("ws-100")});
    // The streamed boxes[0] is evaluated only when the assertion fails, that is, when at least one
    // box exists.
    ASSERT_TRUE(errors_.boxes.empty()) << errors_.boxes[0].text;
    dmWidgets_ = std::make_unique<TdmWidgets>(*dm_);
    page_ = std::make_unique<ComputerViewsPage>(*dmWidgets_, confirm_);
    page_->resize(700, 600);
    page_->enterPage(QStringLiteral("Work Group"));
  }
  void TearDown() override {
    // The page is built on dmWidgets_, which is built on dm_. Both are destroyed before
    // DbTest::TearDown releases the database.
    page_.reset();
    dmWidgets_.reset();
    DbTest::TearDown();
  }

  // Each audit through SPCREATENEWWS (which moves the audit before to the
  // qztmp tables) and the import.
  int importComputer(const QString& group, const QString& name, const QString& user,
                     const QList<QStringList>& audits) {
    // Returns the id from the last SPCREATENEWWS call, so for two audits the returned id is the
    // one the second audit was imported under.
    int id = 0;
    int day = 1;
    for (const QStringList& text : audits) {
      id = dm_->execProc(QStringLiteral("SPCREATENEWWS"), {group, name, QString(), user}).value(0).toInt();
      // The audits are four days apart: 1 March and 5 March at 14:30:05. The list shows these as
      // "01/03/2024 02:30:05 PM" and "05/03/2024 02:30:05 PM".
      g_.AuditTime = QDateTime(QDate(2024, 3, day), QTime(14, 30, 5));
      day += 4;
      testsupport::NullLog log;
      dm_->ImportScanText(text, id, log);
    }
    return id;
  }

  void clickGroup(const QString& name) {
    QTreeWidgetItem* root = page_->dgsTV->topLevelItem(0);
    // An empty name clicks the root. A failed ASSERT returns only from this helper, not from the
    // calling test.
    QTreeWidgetItem* node = name.isEmpty() ? root : childNamed(root, name);
    ASSERT_NE(node, nullptr) << name.toStdString();
    page_->dgsTV->setCurrentItem(node);
    // Calls the click handler directly as well as setting the current item, as a click would.
    page_->dgsTVClick();
  }

  void selectComputer(int id) {
    for (int i = 0; i < page_->lvComputer->topLevelItemCount(); ++i)
      if (page_->lvComputer->topLevelItem(i)->text(4) == QString::number(id)) {
        page_->lvComputer->setCurrentItem(page_->lvComputer->topLevelItem(i));
        return;
      }
    // FAIL in this helper returns only from the helper. The caller's next checks still run.
    FAIL() << "computer " << id << " not listed";
  }

  void showMenu(int index) {
    page_->tvMenu->setCurrentItem(page_->menuNode(index));
    // Runs the menu-change handler at once, so the pane is filled before the next line rather than
    // after the delay that key moves wait for.
    page_->tvMenuChange();
  }

  RecordingConfirm confirm_;
  std::unique_ptr<TdmWidgets> dmWidgets_;
  std::unique_ptr<ComputerViewsPage> page_;
  int ws042_ = 0, ws007_ = 0, ws100_ = 0;
};

TEST_F(ComputerViews, AGroupClickListsItsComputersAndTheRootKeepsTheList) {
  QTreeWidgetItem* root = page_->dgsTV->topLevelItem(0);
  ASSERT_EQ(page_->dgsTV->topLevelItemCount(), 1);
  EXPECT_EQ(root->text(0), "Work Group");
  // The groups appear as Office then Lab, in the order they were imported, not alphabetically.
  ASSERT_EQ(root->childCount(), 2);
  EXPECT_EQ(root->child(0)->text(0), "Office");
  EXPECT_EQ(root->child(1)->text(0), "Lab");

  clickGroup("Office");
  // Sorted by caption; a computer without a user has no "|" suffix.
  const Rows office = {{"WS-007", "Debian 12", "10.0.0.1", "01/03/2024 02:30:05 PM", QString::number(ws007_)},
                       {"WS-042|alice", "Debian 12", "10.0.0.7", "05/03/2024 02:30:05 PM", QString::number(ws042_)}};
  EXPECT_EQ(rowsOf(page_->lvComputer, 5), office);
  EXPECT_EQ(headers(page_->lvComputer), (QStringList{"Computer", "OS", "IP Address", "Last Audit"}));

  // A click on the root leaves the Office list in place.
  clickGroup(QString());
  EXPECT_EQ(rowsOf(page_->lvComputer, 5), office);

  clickGroup("Lab");
  EXPECT_EQ(rowsOf(page_->lvComputer, 1), (Rows{{"WS-100|bob"}}));
  // Listing leaves no transaction open.
  EXPECT_FALSE(dm_->QZIBTrans().active());
}

TEST_F(ComputerViews, SelectingAComputerShowsItsGeneralInformation) {
  clickGroup("Office");
  // The spy is made after the group click, so it counts only the selection's signal.
  QSignalSpy changed(page_.get(), &ComputerViewsPage::selectedComputerChanged);
  selectComputer(ws042_);
  EXPECT_EQ(page_->SelectedComputerID(), QString::number(ws042_));
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed[0][0].toString(), QString::number(ws042_));
  // The new selection opens menu index 0, the General pane.
  EXPECT_EQ(ComputerViewsPage::absoluteIndex(page_->tvMenu->currentItem()), 0);

  // In this order, unsorted.
  const Rows general = {{"Machine Name", "WS-042"},
                        {"Asset Tag", "ASSET-0042"},
                        {"Serial Number", "CZC1234XYZ"},
                        {"Model", "ProDesk 400"},
                        {"Manufacturer", "Hewlett Maker"},
                        {"Operating System", "Windows NT Debian 12 [6.1.7601]"},
                        {"Product ID", "00371-OEM"},
                        {"Product Key", "XXXXX-XXXXX"},
                        {"Registered User", "O'Brien"},
                        {"Registered Organization", "Acme Ltd."},
                        {"Total RAM", "16251 MB"},
                        {"Total Page", "18432 MB"},
                        {"Total Virtual Memory", "4096.25 MB"},
                        {"Bios Name", "Phoenix BIOS"},
                        {"Bios Version", "Version 1.07"},
                        {"Bios Date", "05/11/2021"},
                        {"Bios Extended Info", ""},
                        {"No of associated peripherals", "0"},
                        {"IP Address", "10.0.0.7"},
                        {"Last Logon User", "alice"},
                        {"Last Audit Date", "05/03/2024 02:30:05 PM"}};
  // Total RAM rounds 16250.5 to 16251, while page and virtual memory show their stored text. The
  // IP and last audit come from the second audit.
  EXPECT_EQ(rowsOf(page_->lvInfo, 2), general);
  EXPECT_EQ(headers(page_->lvInfo), (QStringList{"Item", "Description"}));

  // A click in the menu builds its pane once the selection has settled.
  page_->tvMenu->setCurrentItem(page_->menuNode(ComputerViewsPage::kDisplays));
  // Waits up to 250 × 20 ms = 5 s for the deferred pane to show its single row.
  for (int i = 0; i < 250 && page_->lvInfo->topLevelItemCount() != 1; ++i) QTest::qWait(20);
  EXPECT_EQ(rowsOf(page_->lvInfo, 2), (Rows{{"Adapter", "Basic Display"}}));

  // The details title follows the selection when the click handler runs. Once the selection is
  // cleared, the same handler shows "No details available".
  page_->lvComputerClick();
  EXPECT_EQ(page_->gbCompDet->title(), "Computer Details - WS-042|alice");
  page_->lvComputer->clearSelection();
  EXPECT_EQ(page_->SelectedComputerID(), "");
  page_->lvComputerClick();
  EXPECT_EQ(page_->gbCompDet->title(), "No details available");
}

// The arrow keys choose a group and a computer as a click does: the list,
// the details and their title all follow the current row.
TEST_F(ComputerViews, TheKeyboardChoosesGroupsAndComputersAsTheMouseDoes) {
  // The page must be shown for focus and key clicks to reach the trees.
  page_->show();
  QTreeWidget* tree = page_->dgsTV;
  tree->setFocus();
  // Starts at the root, so the first Down moves to Office and the second to Lab.
  tree->setCurrentItem(tree->topLevelItem(0));
  const auto captions = [&] {
    QStringList out;
    for (const QStringList& row : rowsOf(page_->lvComputer, 1)) out << row[0];
    return out;
  };
  struct Step {
    Qt::Key key;
    QString group;
    QStringList computers;
  } const groupSteps[] = {
      {Qt::Key_Down, "Office", {"WS-007", "WS-042|alice"}},
      {Qt::Key_Down, "Lab", {"WS-100|bob"}},
      {Qt::Key_Up, "Office", {"WS-007", "WS-042|alice"}},
  };
  for (const Step& step : groupSteps) {
    QTest::keyClick(tree, step.key);
    ASSERT_EQ(tree->currentItem()->text(0), step.group);
    EXPECT_EQ(captions(), step.computers) << step.group.toStdString();
  }
  // A mouse click on another group lists that group's computers.
  const auto clickGroup = [&](const QString& group) {
    // MatchRecursive is needed because the groups are children of the root.
    const QList<QTreeWidgetItem*> found = tree->findItems(group, Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(found.size(), 1) << group.toStdString();
    // A real mouse click at the centre of the item's rect, going through the viewport's event
    // handling.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(found[0]).center());
    ASSERT_EQ(tree->currentItem(), found[0]);
  };
  for (const Step& step : groupSteps) {
    clickGroup(step.group);
    EXPECT_EQ(captions(), step.computers) << "clicked " << step.group.toStdString();
  }

  QTreeWidget* list = page_->lvComputer;
  list->setFocus();
  // WS-007 sorts first, so Down reaches WS-042 and Up returns to WS-007.
  list->setCurrentItem(list->topLevelItem(0));
  struct Pick {
    Qt::Key key;
    QString caption;
    int id;
  } const picks[] = {{Qt::Key_Down, "WS-042|alice", ws042_}, {Qt::Key_Up, "WS-007", ws007_}};
  for (const Pick& pick : picks) {
    SCOPED_TRACE(pick.caption.toStdString());
    QTest::keyClick(list, pick.key);
    EXPECT_EQ(page_->gbCompDet->title(), "Computer Details - " + pick.caption);
    EXPECT_EQ(page_->SelectedComputerID(), QString::number(pick.id));
    ASSERT_GT(page_->lvInfo->topLevelItemCount(), 0);
    // The General pane's machine name is the caption without its "|user" suffix.
    EXPECT_EQ(rowsOf(page_->lvInfo, 2).front(), (QStringList{"Machine Name", pick.caption.section('|', 0, 0)}));
  }

  // A click on the group already current lists it anew; leaving the list
  // without a selection leaves no computer's details on show.
  list->clearSelection();
  EXPECT_EQ(page_->gbCompDet->title(), "No details available");
  EXPECT_EQ(page_->lvInfo->topLevelItemCount(), 0);
  // Moves all three computers into ws-042's group, Office, so exactly 3 rows change. The page is
  // not told of this.
  ASSERT_EQ(dm_->ExecSQLFmt(QStringLiteral("update qzcom000 set groupid=(select groupid from qzcom000 where id=?)"),
                            {ws042_}),
            3);
  QTreeWidgetItem* office = tree->currentItem();
  const QPoint at = tree->visualItemRect(office).center();
  // Office is still current. Clicking it again lists it anew and picks up WS-100.
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
  EXPECT_EQ(captions(), (QStringList{"WS-007", "WS-042|alice", "WS-100|bob"}));
}

// The computer list sorts as the user's locale reads names, without regard
// to case: one table of names in three locales, the names in any case.
TEST_F(ComputerViews, TheComputerListSortsByTheLocalesCollationWithoutRegardToCase) {
  // The numeric suffixes give the order of insertion. The letters carry case and accents that the
  // locales order differently.
  const QStringList names = {"zeta-05", "Tool-01", "Ünïcödé-04", "acl-03", "XXX-02", "Östra-06"};
  // Ids 9001 to 9006 are filed into ws-100's group, Lab.
  for (int i = 0; i < names.size(); ++i)
    ASSERT_EQ(dm_->ExecSQLFmt(QStringLiteral("insert into qzcom000 (id, machinename, groupid) values "
                                             "(?, ?, (select groupid from qzcom000 where id=?))"),
                              {9001 + i, names[i], ws100_}),
              1);
  // Never re-spelled by the loop, so its expected text stays as stored.
  const QString other = QStringLiteral("WS-100|bob");  // filed before, its case as stored
  struct Case {
    const char* locale;
    QStringList order;
  } const cases[] = {
      {"en_US", {"acl-03", "Östra-06", "Tool-01", "Ünïcödé-04", other, "XXX-02", "zeta-05"}},
      // The C locale (also C.UTF-8) has no order of letters: the Unicode
      // default order stands in, never the character codes.
      {"C", {"acl-03", "Östra-06", "Tool-01", "Ünïcödé-04", other, "XXX-02", "zeta-05"}},
      // Swedish reads "Ü" as "Y" and puts "Ö" after "Z".
      {"sv_SE", {"acl-03", "Tool-01", other, "XXX-02", "Ünïcödé-04", "zeta-05", "Östra-06"}},
  };
  // Each spelling rewrites the stored names before listing. The same order must come out whatever
  // the case.
  const std::pair<const char*, QString (*)(const QString&)> spellings[] = {
      {"as typed", [](const QString& s) { return s; }},
      {"upper case", [](const QString& s) { return s.toUpper(); }},
      {"lower case", [](const QString& s) { return s.toLower(); }},
  };
  // The default QLocale is restored right after each click. The list must therefore take its order
  // from the locale in force while it is filled.
  const QLocale before;
  for (const Case& c : cases)
    for (const auto& [spelling, spell] : spellings) {
      SCOPED_TRACE(std::string(c.locale) + ", " + spelling);
      for (int i = 0; i < names.size(); ++i)
        ASSERT_EQ(dm_->ExecSQLFmt(QStringLiteral("update qzcom000 set machinename=? where id=?"),
                                  {spell(names[i]), 9001 + i}),
                  1);
      QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
      clickGroup("Lab");
      QLocale::setDefault(before);
      QStringList expected;
      // Only the names this test inserted are re-spelled in the expected list.
      for (const QString& name : c.order) expected << (name == other ? name : spell(name));
      QStringList shown;
      for (const QStringList& row : rowsOf(page_->lvComputer, 1)) shown << row[0];
      EXPECT_EQ(shown, expected);
    }
}

// A click on a view of the menu shows it at once; keys moving through the
// menu load a view only once they rest.
TEST_F(ComputerViews, AClickShowsAViewAtOnceAndKeysWhereTheyRest) {
  page_->show();
  clickGroup("Office");
  selectComputer(ws042_);
  QTreeWidget* menu = page_->tvMenu;
  // A software view showing the two programs both audits have.
  QTreeWidgetItem* kept = page_->menuNode(ComputerViewsPage::kSoftware + 3);
  menu->scrollToItem(kept);
  // Lets the scroll take effect so the item's visual rect is on screen before the click.
  QCoreApplication::processEvents();
  QTest::mouseClick(menu->viewport(), Qt::LeftButton, {}, menu->visualItemRect(kept).center());
  // Nothing has run since the click: the view is there already.
  EXPECT_EQ(rowsOf(page_->lvInfo, 1), (Rows{{"Mail Reader"}, {"Office Suite"}}));
  EXPECT_EQ(page_->statusPanel->text(), "2 objects found.");

  // Up moves the current node, but the pane still shows the previous view immediately afterwards.
  QTest::keyClick(menu, Qt::Key_Up);
  EXPECT_EQ(menu->currentItem(), page_->menuNode(ComputerViewsPage::kSoftware + 2));
  EXPECT_EQ(rowsOf(page_->lvInfo, 1), (Rows{{"Mail Reader"}, {"Office Suite"}}));
  // Waits up to 100 × 10 ms for the view to load once the key has rested.
  for (int i = 0; i < 100 && page_->lvInfo->topLevelItemCount() != 1; ++i) QTest::qWait(10);
  EXPECT_EQ(rowsOf(page_->lvInfo, 1), (Rows{{"Old Game"}}));
}

// The details' caption fits its box: a long computer name is shortened in
// the middle, the whole caption its tooltip; a wider box shows more of it,
// a box wide enough all of it.
TEST_F(ComputerViews, ALongComputerNameIsElidedInTheDetailsCaption) {
  const QString longName = "WIDE-AREA-NETWORK-OPERATIONS-CENTRE-FINANCE-AND-ACCOUNTING-DEPARTMENT";
  ASSERT_EQ(dm_->ExecSQLFmt(QStringLiteral("update qzcom000 set machinename=? where id=?"), {longName, ws042_}), 1);
  page_->show();
  clickGroup("Office");
  QGroupBox* box = page_->gbCompDet;
  // Where the box draws its caption.
  const auto captionRect = [&] {
    QStyleOptionGroupBox opt;
    opt.initFrom(box);
    opt.text = box->title();
    opt.lineWidth = 1;
    opt.textAlignment = box->alignment();
    opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    return box->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, box);
  };
  const QString whole = "Computer Details - " + longName + "|alice";
  QString before;
  // As wide as the main window gives the page, and wider.
  for (int width : {549, 640, 900}) {
    SCOPED_TRACE(width);
    page_->setFixedWidth(width);
    // Selects again after each width change so the title is worked out anew for that width.
    selectComputer(ws042_);
    QCoreApplication::processEvents();
    const QString title = box->title();
    // The caption ends inside the box, and the box ends inside the page.
    EXPECT_LE(captionRect().right(), box->rect().right());
    EXPECT_LT(box->mapTo(page_.get(), box->rect().topRight()).x(), width);
    if (width == 900) {
      EXPECT_EQ(title, whole);
      EXPECT_EQ(box->toolTip(), "");
      continue;
    }
    EXPECT_TRUE(title.startsWith("Computer Details - WIDE")) << title.toStdString();
    EXPECT_TRUE(title.endsWith("DEPARTMENT|alice")) << title.toStdString();
    // A cut title contains the ellipsis character and keeps both the start and the end of the
    // caption.
    EXPECT_TRUE(title.contains(QChar(0x2026))) << title.toStdString();
    EXPECT_EQ(box->toolTip(), whole);
    // `before` starts empty, so each wider box must show a strictly longer title than the narrower
    // one.
    EXPECT_GT(title.size(), before.size());
    before = title;
  }
  // A name that fits shows whole, without a tooltip.
  page_->setFixedWidth(549);
  // At the narrowest width a short name shows whole and has no tooltip.
  selectComputer(ws007_);
  EXPECT_EQ(box->title(), "Computer Details - WS-007");
  EXPECT_EQ(box->toolTip(), "");
}

// Every list's rows are as tall as their letters: the dots of "Ö" show
// whole, clear of the line the row above ends with.
TEST_F(ComputerViews, EveryListsRowsFitTheMarksOverCapitals) {
  const int odla = importComputer("Östra", "ÖDLA", "", {firstAudit("ÖDLA")});
  // A second cell of the same pane now holds the same text without the dots, for a pixel
  // comparison.
  ASSERT_EQ(dm_->ExecSQLFmt(QStringLiteral("update qzcom000 set assettag=? where id=?"), {QStringLiteral("ODLA"), odla}),
            1);
  page_->show();
  page_->enterPage(QStringLiteral("Work Group"));
  clickGroup("Östra");
  selectComputer(odla);
  QCoreApplication::processEvents();
  // dgsTV is cast so the initializer list deduces QTreeWidget* for all four trees.
  for (QTreeWidget* list : {static_cast<QTreeWidget*>(page_->dgsTV), page_->lvComputer, page_->tvMenu, page_->lvInfo}) {
    SCOPED_TRACE(list->objectName().toStdString());
    for (QTreeWidgetItemIterator it(list); *it; ++it) {
      const QRect row = list->visualItemRect(*it);
      if (row.isEmpty()) continue;  // folded away
      for (int c = 0; c < list->columnCount(); ++c)
        EXPECT_GE(row.height(), qztest::rowNeeds(list, (*it)->text(c))) << (*it)->text(c).toStdString();
    }
  }
  // Shown in the details: "ÖDLA" is not "ODLA", and nothing of it lies on
  // the row's first line, next to the line above.
  QTreeWidget* info = page_->lvInfo;
  const auto cellOf = [&](const QString& text) {
    const QTreeWidgetItem* item = info->findItems(text, Qt::MatchExactly, 1).value(0);
    EXPECT_NE(item, nullptr) << text.toStdString();
    // Shrinks the rect by one pixel right and bottom so it stays inside the cell.
    return item ? info->visualRect(info->indexFromItem(item, 1)).adjusted(0, 0, -1, -1) : QRect();
  };
  const QImage shown = info->viewport()->grab().toImage();
  const QRect withDots = cellOf("ÖDLA"), without = cellOf("ODLA");
  ASSERT_FALSE(withDots.isEmpty());
  // Equal sizes let the two image copies be compared pixel for pixel.
  ASSERT_EQ(withDots.size(), without.size());
  // The two cells render differently, so the dots of "Ö" are drawn.
  EXPECT_NE(shown.copy(withDots), shown.copy(without));
  // Each pixel of the cell's top row must match its right end: the row is uniform, with no part of
  // the glyph on it.
  for (int x = withDots.left(); x <= withDots.right(); ++x)
    ASSERT_EQ(shown.pixel(x, withDots.top()), shown.pixel(withDots.right(), withDots.top())) << "x " << x;
}

// The text a cell's tooltip shows ("" when none is shown).
QString tipAt(QTreeWidget* view, QTreeWidgetItem* item, int column) {
  // Sends a ToolTip help event at the cell's centre. The result is the tooltip text only if a
  // tooltip is then visible.
  const QRect cell = view->visualRect(view->indexFromItem(item, column));
  const QPoint at = cell.center();
  QHelpEvent help(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
  QApplication::sendEvent(view->viewport(), &help);
  return QToolTip::isVisible() ? QToolTip::text() : QString();
}

// Real-length names and dates fit: columns as wide as their values (never
// below their set widths), the whole list reachable by scrolling, and a
// cell that is still cut shows its text as a tooltip.
TEST_F(ComputerViews, RealLengthNamesAndDatesFit) {
  const QString longName = "WS-FINANCE-RECEIVABLES-BUILDING-7-FLOOR-3-DESK-0042";
  ASSERT_EQ(dm_->ExecSQLFmt(QStringLiteral("update qzcom000 set machinename=? where id=?"), {longName, ws042_}), 1);
  // A group nested three deep with a long name.
  const QStringList nested = {"Engineering and Research", "Embedded Systems Laboratory",
                              "Automotive Controller Validation Team"};
  // Chains three groups: 900 under the top (parent 0), 901 under 900, 902 under 901. CCOUNT is 1
  // for the two with a child and 0 for the last.
  for (int i = 0; i < nested.size(); ++i)
    ASSERT_EQ(dm_->ExecSQLFmt(QStringLiteral("insert into qzsys100 (ID, PARENT, CCOUNT, INQSQN, NAME) "
                                             "values (?, ?, ?, 1, ?)"),
                              {900 + i, i == 0 ? 0 : 900 + i - 1, i + 1 < nested.size() ? 1 : 0, nested[i]}),
              1);
  page_->show();
  page_->enterPage(QStringLiteral("Work Group"));
  clickGroup("Office");

  QTreeWidget* list = page_->lvComputer;
  const QFontMetrics fm(list->font());
  // The set minimum widths of the four columns. Last Audit has none.
  const int minimums[] = {180, 200, 150, 0};
  for (int c = 0; c < 4; ++c) {
    EXPECT_GE(list->columnWidth(c), minimums[c]) << c;
    for (int r = 0; r < list->topLevelItemCount(); ++r)
      EXPECT_GT(list->columnWidth(c), fm.horizontalAdvance(list->topLevelItem(r)->text(c))) << r << "," << c;
  }
  // Scrolled to the end, "Last Audit" shows whole (once the list has laid
  // itself out, as it has before the user sees it).
  QCoreApplication::processEvents();
  list->horizontalScrollBar()->setValue(list->horizontalScrollBar()->maximum());
  EXPECT_LE(list->header()->sectionViewportPosition(3) + list->columnWidth(3), list->viewport()->width());
  EXPECT_GE(list->header()->sectionViewportPosition(3), 0);

  // A column the user narrows cuts its cells: their tooltips show them.
  list->horizontalScrollBar()->setValue(0);
  // Narrowing column 0 to 60 cuts the long name, which then shows as a tooltip. The OS column is
  // untouched.
  list->setColumnWidth(0, 60);
  QTreeWidgetItem* row = list->findItems(longName + "|alice", Qt::MatchExactly).value(0);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(tipAt(list, row, 1), "");  // shown whole
  EXPECT_EQ(tipAt(list, row, 0), longName + "|alice");

  // The tree scrolls sideways to the deepest name.
  QTreeWidget* tree = page_->dgsTV;
  QTreeWidgetItem* node = tree->topLevelItem(0);
  for (const QString& name : nested) {
    node = childNamed(node, name);
    ASSERT_NE(node, nullptr) << name.toStdString();
    tree->expandItem(node);
  }
  const QRect deepest = tree->visualItemRect(node);
  // The column must cover the deepest node's indentation plus the scroll offset plus its text
  // width. With a scroll maximum above 0, the user can scroll to see it.
  EXPECT_GE(tree->columnWidth(0), deepest.left() + tree->horizontalScrollBar()->value() +
                                      QFontMetrics(tree->font()).horizontalAdvance(nested.last()));
  EXPECT_GT(tree->horizontalScrollBar()->maximum(), 0);
}

// Sizes that have no exact binary form read as stored, and every caption
// of the pane shows whole.
TEST_F(ComputerViews, GeneralInformationShowsSizesAsStoredAndWholeCaptions) {
  // Strings with no exact binary form must show as stored, so a round trip through a double would
  // fail the check.
  ASSERT_EQ(dm_->ExecSQLFmt(QStringLiteral("update qzcom000 set pagtot=?, virtot=? where id=?"),
                            {QStringLiteral("24103.7"), QStringLiteral("134217727.99"), ws042_}),
            1);
  clickGroup("Office");
  selectComputer(ws042_);
  QStringList captions;
  QMap<QString, QString> values;
  for (const QStringList& row : rowsOf(page_->lvInfo, 2)) {
    captions << row[0];
    values[row[0]] = row[1];
  }
  EXPECT_EQ(values["Total Page"].toStdString(), "24103.7 MB");
  EXPECT_EQ(values["Total Virtual Memory"].toStdString(), "134217727.99 MB");

  const QFontMetrics fm(page_->lvInfo->font());
  // Checks captions only in the General and CPU panes, whose column 0 must fit every caption.
  for (int menu : {int(ComputerViewsPage::kGeneral), int(ComputerViewsPage::kCpu)}) {
    showMenu(menu);
    for (int i = 0; i < page_->lvInfo->topLevelItemCount(); ++i) {
      const QString caption = page_->lvInfo->topLevelItem(i)->text(0);
      EXPECT_GE(page_->lvInfo->columnWidth(0), fm.horizontalAdvance(caption)) << caption.toStdString();
    }
  }
}

TEST_F(ComputerViews, EachMenuNodeShowsItsPane) {
  clickGroup("Office");
  selectComputer(ws042_);
  const QStringList software = {"Software Name", "Version", "Install Source", "Product ID", "Install Date"};
  const QStringList drives = {"Drive", "Type", "File System", "Serial No", "Capacity"};
  struct Case {
    int index;
    QStringList headers;
    Rows rows;  // caption and the columns shown (the software views also their hidden NEWTYPE)
    QString status;
  } cases[] = {
      {1, {"Item", "Description"},
       {{"Vendor", "Intel"}, {"Vendor ID", "GenuineIntel"}, {"Name", "Core i5-9500"}, {"Frequency", "3192"},
        {"Family", "6"}, {"Model", "158"}, {"Stepping", "10"}, {"No Of CPU", "6"}},
       ""},
      {2, {"Software Name", "Version", "Install Source", "Product ID"}, {}, ""},
      {3, software, {{"Photo Tool", "2.1", "E:\\Setup", "PT-9", "20240304", "1"}}, "1 objects found."},
      {4, software, {{"Old Game", "1.0", "", "", "20200101", "1"}}, "1 objects found."},
      {5, software,
       {{"Mail Reader", "115.4", "", "{ABC-123}", "20240101", "1"},
        {"Office Suite", "7.5.9", "D:\\Setup", "", "20231105", "1"}},
       "2 objects found."},
      {6, {"Device", "Description"}, {}, ""},
      {7, {"Device", "Description"}, {{"Mice", "USB Mouse"}}, "1 objects found."},
      {8, {"Device", "Description"}, {{"Keyboards", "HID Keyboard Device"}}, "1 objects found."},
      {9, {"Device", "Description"}, {{"Disk drives", "Samsung SSD 860"}}, "1 objects found."},
      {10, {"Network Type", "Description"}, {}, ""},
      {11, {"Network Type", "Description"}, {{"IPAddress", "10.0.0.7"}}, "1 objects found."},
      {12, {"Network Type", "Description"}, {{"IPAddress", "10.0.0.1"}}, "1 objects found."},
      {13, {"Network Type", "Description"}, {{"Adapter", "Intel Ethernet I219-LM"}}, "1 objects found."},
      {14, {"Printer", "Port"}, {}, ""},
      {15, {"Printer", "Port"}, {{"Label Printer", "USB001"}}, "1 objects found."},
      {16, {"Printer", "Port"}, {}, "0 objects found."},
      {17, {"Printer", "Port"}, {{"Office Laser", "LPT2:"}}, "1 objects found."},
      {18, {"Display Item", "Description"}, {{"Adapter", "Basic Display"}}, ""},
      {19, drives, {}, ""},
      {20, drives, {{"E:", "Removable", "FAT32", "ABCD-0001", "2048MB"}}, "1 objects found."},
      {21, drives, {{"D:", "fixed", "FAT32", "0000-0001", "1024MB"}}, "1 objects found."},
      {22, drives, {{"C:", "Fixed", "NTFS", "1A2B-3C4D", "476837.16MB"}}, "1 objects found."},
      {23, {"Item", "Description"},
       {{"User Name", "alice"}, {"Employee No", ""}, {"User Def 1", ""}, {"User Def 2", ""}, {"User Def 3", ""},
        {"User Def 4", ""}, {"User Def 5", ""}},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    showMenu(c.index);
    EXPECT_EQ(headers(page_->lvInfo), c.headers);
    // The column count comes from the first expected row. An empty case reads one column, which
    // still yields no rows.
    const int width = c.rows.isEmpty() ? 1 : static_cast<int>(c.rows[0].size());
    EXPECT_EQ(rowsOf(page_->lvInfo, width), c.rows);
    EXPECT_EQ(page_->statusPanel->text(), c.status);
    // No pane is left busy, and no transaction is left open.
    EXPECT_FALSE(page_->ListBusy);
    EXPECT_FALSE(dm_->QZIBTrans().active());
  }
  showMenu(22);
  // The drive capacity column is right-aligned.
  EXPECT_EQ(page_->lvInfo->topLevelItem(0)->textAlignment(4) & Qt::AlignHorizontal_Mask, Qt::AlignRight);

  // Every pane but the general, processor and user pairs stays sorted by
  // caption.
  for (int index = 0; index < ComputerViewsPage::kMenuCount; ++index) {
    SCOPED_TRACE(index);
    showMenu(index);
    // These three are pair panes, shown in their own order. Every other index must sort ascending
    // by column 0.
    const bool pairs = index == ComputerViewsPage::kGeneral || index == ComputerViewsPage::kCpu ||
                       index == ComputerViewsPage::kUserDetails;
    EXPECT_EQ(page_->lvInfo->isSortingEnabled(), !pairs);
    if (!pairs) {
      EXPECT_EQ(page_->lvInfo->sortColumn(), 0);
      EXPECT_EQ(page_->lvInfo->header()->sortIndicatorOrder(), Qt::AscendingOrder);
    }
  }
}

// A computer's details open on the menu node at the top of the menu's view,
// which is not the first node once the menu is scrolled.
TEST_F(ComputerViews, SelectingAComputerOpensTheTopVisibleMenuNode) {
  // A menu at most 90 pixels high must scroll to reach the Devices node.
  page_->tvMenu->setMaximumHeight(90);
  page_->show();
  clickGroup("Office");
  QTreeWidgetItem* devices = page_->menuNode(ComputerViewsPage::kDevices);
  page_->tvMenu->scrollToItem(devices, QAbstractItemView::PositionAtTop);
  // itemAt(0, 0) is the node at the top of the view, which the selection must open.
  ASSERT_EQ(page_->tvMenu->itemAt(0, 0), devices);
  selectComputer(ws042_);
  EXPECT_EQ(ComputerViewsPage::absoluteIndex(page_->tvMenu->currentItem()), ComputerViewsPage::kDevices);
  EXPECT_EQ(headers(page_->lvInfo), (QStringList{"Device", "Description"}));
}

TEST_F(ComputerViews, AComputerWithOneAuditHasOnlyNewEntries) {
  clickGroup("Office");
  selectComputer(ws007_);
  showMenu(3);
  // With a single audit, every program counts as new, and the other software and drive views are
  // empty.
  EXPECT_EQ(rowsOf(page_->lvInfo, 1), (Rows{{"Mail Reader"}, {"Office Suite"}, {"Old Game"}}));
  for (int index : {4, 5, 21, 22}) {
    showMenu(index);
    EXPECT_EQ(page_->lvInfo->topLevelItemCount(), 0) << index;
    EXPECT_EQ(page_->statusPanel->text(), "0 objects found.");
  }
  // With nothing selected a menu change leaves the pane alone.
  page_->lvComputer->clearSelection();
  // With no computer selected, the pane keeps the drive headers of the last view shown (index 22),
  // but no rows.
  showMenu(0);
  EXPECT_EQ(page_->lvInfo->topLevelItemCount(), 0);
  EXPECT_EQ(headers(page_->lvInfo), (QStringList{"Drive", "Type", "File System", "Serial No", "Capacity"}));
}

TEST_F(ComputerViews, DeleteAsksAndRemovesTheComputerWithItsDetails) {
  clickGroup("Office");
  selectComputer(ws042_);

  // A key other than Delete asks nothing.
  QTest::keyClick(page_->lvComputer, Qt::Key_A);
  EXPECT_TRUE(confirm_.questions.isEmpty());

  // A refused delete keeps both the row and the database record.
  confirm_.answer = false;
  QTest::keyClick(page_->lvComputer, Qt::Key_Delete);
  ASSERT_EQ(confirm_.questions.size(), 1);
  EXPECT_TRUE(confirm_.questions[0].contains("WS-042|alice"));
  EXPECT_EQ(page_->lvComputer->topLevelItemCount(), 2);
  EXPECT_EQ(countRows("qzcom000", ws042_), 1);

  confirm_.answer = true;
  // An accepted delete removes the computer's rows from qzcom000, qzcom050 and qztmp050, clears
  // the selection and empties the pane. The other computer stays.
  QTest::keyClick(page_->lvComputer, Qt::Key_Delete);
  EXPECT_EQ(rowsOf(page_->lvComputer, 1), (Rows{{"WS-007"}}));
  EXPECT_EQ(countRows("qzcom000", ws042_), 0);
  EXPECT_EQ(countRows("qzcom050", ws042_), 0);
  EXPECT_EQ(countRows("qztmp050", ws042_), 0);
  EXPECT_EQ(countRows("qzcom000", ws007_), 1);
  EXPECT_EQ(page_->SelectedComputerID(), "");
  EXPECT_EQ(page_->lvInfo->topLevelItemCount(), 0);
  EXPECT_TRUE(errors_.boxes.empty());
}

TEST_F(ComputerViews, WithoutTheDatabaseAPaneStaysEmptyAndAFailedDeleteKeepsTheComputer) {
  clickGroup("Office");
  selectComputer(ws042_);
  dm_->DisconnectDatabase();

  // Every view passes its error on, to the error box.
  EXPECT_THROW(showMenu(0), DbError);
  EXPECT_EQ(page_->lvInfo->topLevelItemCount(), 0);
  EXPECT_THROW(showMenu(3), DbError);

  // With no database the delete reports one error box. The list and the selection are unchanged.
  QTest::keyClick(page_->lvComputer, Qt::Key_Delete);
  EXPECT_EQ(errors_.boxes.size(), 1u);
  EXPECT_EQ(page_->lvComputer->topLevelItemCount(), 2);
  EXPECT_EQ(page_->SelectedComputerID(), QString::number(ws042_));
}

// A pair pane whose statement cannot be prepared or run says so, as the
// other views do: its error passes on to the error box, and the pane says
// that the details could not be read, never "no details".
struct PaneFailureCase {
  const char* name;
  int menu;
  // Makes the pane's statement fail for real; the table and column it reads.
  const char* table;
  const char* column;
  // When true, the database is disconnected instead of renaming a column, and table and column are
  // empty.
  bool closeDatabase;
  friend void PrintTo(const PaneFailureCase& c, std::ostream* os) { *os << c.name; }
};

const PaneFailureCase kPaneFailures[] = {
    {"GeneralWithAColumnGone", ComputerViewsPage::kGeneral, "qzcom000", "pcmodel", false},
    {"CpuWithAColumnGone", ComputerViewsPage::kCpu, "qzcom010", "codename", false},
    {"DisplaysWithAColumnGone", ComputerViewsPage::kDisplays, "qzcom020", "adapter", false},
    {"UserDetailsWithAColumnGone", ComputerViewsPage::kUserDetails, "qzsys050", "empno", false},
    {"GeneralWithTheDatabaseClosed", ComputerViewsPage::kGeneral, "", "", true},
    {"UserDetailsWithTheDatabaseClosed", ComputerViewsPage::kUserDetails, "", "", true},
};

class PaneFailure : public ComputerViews, public ::testing::WithParamInterface<PaneFailureCase> {};

TEST_P(PaneFailure, IsReportedAndThePaneSaysSo) {
  const PaneFailureCase& c = GetParam();
  clickGroup("Office");
  selectComputer(ws042_);
  // First shows another pair pane (General, or CPU for the CPU case), so rows exist that the
  // failed pane must clear.
  showMenu(ComputerViewsPage::kCpu == c.menu ? ComputerViewsPage::kGeneral : ComputerViewsPage::kCpu);
  ASSERT_GT(page_->lvInfo->topLevelItemCount(), 0);
  if (c.closeDatabase) {
    dm_->DisconnectDatabase();
  } else {
    // Renaming the column makes the pane's statement fail for real when it is prepared.
    dm_->ExecSQLFmt(QStringLiteral("alter table %1 alter column %2 to %2_gone")
                        .arg(QString::fromLatin1(c.table), QString::fromLatin1(c.column)));
    ASSERT_TRUE(errors_.boxes.empty()) << errors_.boxes.front().text;
  }
  // Catching the error by hand lets the test check its message and the pane's state after the
  // throw.
  try {
    showMenu(c.menu);
    ADD_FAILURE() << "no error passed on";
  } catch (const DbError& e) {
    EXPECT_FALSE(std::string(e.what()).empty());
  }
  EXPECT_EQ(page_->lvInfo->topLevelItemCount(), 0);
  // The status says that reading failed, not that there are no details.
  EXPECT_EQ(page_->statusPanel->text(), "The details could not be read.");
  EXPECT_FALSE(dm_->QZIBTrans().active());
}

// nameFrom takes each case's name field as the test name.
INSTANTIATE_TEST_SUITE_P(Panes, PaneFailure, ::testing::ValuesIn(kPaneFailures),
                         testsupport::nameFrom(&PaneFailureCase::name));

// The selection is followed (the window's selected computer, which the
// report prints) also when the new computer's details cannot be read.
TEST_F(ComputerViews, TheSelectionIsFollowedWhenItsDetailsFail) {
  clickGroup("Office");
  selectComputer(ws042_);
  // The spy starts after the first selection, so it sees only the change to ws-007.
  QSignalSpy selected(page_.get(), &ComputerViewsPage::selectedComputerChanged);
  dm_->DisconnectDatabase();
  // Reading the details throws, but the selected id, the signal and the title have already changed
  // to ws-007.
  EXPECT_THROW(selectComputer(ws007_), DbError);
  EXPECT_EQ(page_->SelectedComputerID(), QString::number(ws007_));
  ASSERT_EQ(selected.count(), 1);
  EXPECT_EQ(selected[0][0].toString(), QString::number(ws007_));
  EXPECT_EQ(page_->gbCompDet->title(), "Computer Details - WS-007");
}

}  // namespace
