#pragma once
// The computer properties page: the work-group tree, the computers of the
// chosen group, and the details of the chosen computer picked through a
// menu tree (general information, processor, displays, user details, and
// for software, devices, network entries, printers and drives what was
// added, removed or kept since the audit before).
#include <QList>
#include <QPair>
#include <QString>
#include <QTimer>
#include <functional>
#include <QGroupBox>
#include <QWidget>

#include "tracker/core/view_statements.h"

class QLabel;
class QSqlQuery;
class QStatusBar;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class TIBXTreeView;
class Tdm;
class TdmWidgets;

// Asks the user to confirm an action; tests record the question instead.
class ConfirmBox {
 public:
  virtual ~ConfirmBox() = default;
  virtual bool confirm(QWidget* parent, const QString& caption, const QString& text) = 0;
};

// A modal Yes/No question box.
class MessageBoxConfirm : public ConfirmBox {
 public:
  bool confirm(QWidget* parent, const QString& caption, const QString& text) override;
};

// A group box whose caption, when too long for the box, is shortened in the
// middle, the whole caption then its tooltip. The caption never makes the
// box wider.
class ElidedTitleBox : public QGroupBox {
 public:
  using QGroupBox::QGroupBox;
  void setFullTitle(const QString& title);
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void elide();
  QString full_;
};

class ComputerViewsPage : public QWidget {
  Q_OBJECT
 public:
  // Menu nodes by absolute index.
  enum MenuIndex {
    kGeneral = 0,
    kCpu = 1,
    kSoftware = 2,
    kDevices = 6,
    kNetwork = 10,
    kPrinters = 14,
    kDisplays = 18,
    kDrives = 19,
    kUserDetails = 23,
    kMenuCount = 24
  };

  ComputerViewsPage(TdmWidgets& dm, ConfirmBox& confirm, QWidget* parent = nullptr);

  // Entering the page from the welcome page: the tree is rebuilt over the
  // work-group table with `rootCaption` on its root, both lists are emptied.
  // Errors of LoadTree pass on.
  void enterPage(const QString& rootCaption);

  // The ID text of the selected computer; empty when none is selected.
  QString SelectedComputerID() const { return selectedComputerId_; }
  bool ListBusy = false;

  // Handlers (also run by the controls' own events).
  void dgsTVClick();
  void LoadGroupComputers();
  void lvComputerChange();
  void lvComputerClick();
  // Delete on the first selected computer: asks, deletes the computer's
  // row, and takes it off the list when the delete went through.
  void lvComputerKeyDown(int key);
  void tvMenuChange();
  void ShowGeneralInfo();
  void ShowCpuInfo();
  void ShowDisplayInfo();
  void ShowUserDetails();

  // The menu node with this absolute index (nullptr outside 0..23).
  QTreeWidgetItem* menuNode(int index) const;
  static int absoluteIndex(const QTreeWidgetItem* node);

  TIBXTreeView* dgsTV;
  QTreeWidget* lvComputer;
  ElidedTitleBox* gbCompDet;
  QTreeWidget* tvMenu;
  QTreeWidget* lvInfo;
  QStatusBar* StatusBar1;
  QLabel* statusPanel;
  // The "Computer Structure" tool bar, where the window puts its report
  // button.
  QToolBar* toolBar;

 signals:
  void selectedComputerChanged(const QString& id);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The panels, each with its controls and their events.
  QWidget* buildStructurePanel();
  void buildGroupTree();
  void buildComputerList();
  QWidget* buildDetailsPanel();
  void buildMenu();
  void buildInfoList();
  void buildStatusBar();


  QTreeWidgetItem* firstSelectedComputer() const;
  using PaneRow = QList<QPair<QString, QString>>;
  void showPairs(viewsql::View view, const std::function<PaneRow(const QSqlQuery&)>& pairs);
  void setStatus(const QString& text);

  Tdm& dm_;
  TdmWidgets& dmWidgets_;
  ConfirmBox& confirm_;
  QString selectedComputerId_;
  // The tree's current group when the mouse was last pressed on it (only
  // compared, never used).
  const QTreeWidgetItem* groupAtPress_ = nullptr;
  QTimer menuDelay_;
};
