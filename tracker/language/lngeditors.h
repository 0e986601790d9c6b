#pragma once
// The in-place editor of the language-text grid: one edit link per edit,
// holding a single-line edit box over the edited cell.
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTreeWidgetItem>
#include <array>
#include <functional>

class QKeyEvent;

class QTreeWidget;

// One grid row.
struct TGridNodeData {
  // Columns 1 to 3: 0 not editable, 1 edited with a single-line edit box.
  std::array<quint8, 3> valueTypes{0, 0, 0};
  // Columns 1 to 3: the name, the caption, the hint; line breaks as "~~".
  std::array<QString, 3> values;
  bool Changed = false;         // an edit changed a value of this row
  QPointer<QObject> component;  // the object the row stands for (not owned)
};

// A grid row: columns 1 to 3 show the node's values, also as tooltips
// (column 0 nothing); a changed row is bold; rows sort by name (column 1)
// or caption (column 2), case-insensitively; any other column keeps their
// order.
class TGridNode : public QTreeWidgetItem {
 public:
  TGridNodeData node;
  QVariant data(int column, int role) const override;
  bool operator<(const QTreeWidgetItem& other) const override;
};

// The grid's edit-link interface.
class IVTEditLink {
 public:
  virtual ~IVTEditLink() = default;
  virtual bool beginEdit() = 0;
  virtual bool cancelEdit() = 0;
  virtual bool endEdit() = 0;
  virtual bool prepareEdit(QTreeWidget* tree, TGridNode* node, int column) = 0;
  virtual QRect getBounds() const = 0;
  virtual void setBounds(const QRect& r) = 0;
};

// An edit link with an edit box (owned: freed with the link). While the box
// is shown, losing the focus asks the grid to end the edit, Return, Up and
// Down (no modifier) end it and move to the next / previous row, Tab and
// Shift+Tab to the next / previous cell, and Escape cancels it.
class TPropertyEditLink : public QObject, public IVTEditLink {
  Q_OBJECT
 public:
  ~TPropertyEditLink() override;
  bool beginEdit() override;
  bool cancelEdit() override;
  QRect getBounds() const override;
  // The box takes `r` with its right edge moved to the right of the column.
  void setBounds(const QRect& r) override;
  QLineEdit* edit() const { return edit_; }
  int column() const { return column_; }
  TGridNode* node() const { return node_; }

  // Set by the grid: end the current edit (true) or cancel it (false).
  std::function<void(bool accept)> FinishEditing;
  // Set by the grid: end the edit and focus the row `delta` rows away.
  std::function<void(int delta)> MoveFocus;
  // Set by the grid: end the edit and focus the editable cell `delta`
  // cells away (Tab and Shift+Tab).
  std::function<void(int delta)> MoveCell;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Return, Up, Down, Tab and Escape; true when the key was consumed.
  bool editKeyDown(QKeyEvent* key);
  void dropEdit();
  void hideEdit();

  QPointer<QLineEdit> edit_;
  QTreeWidget* tree_ = nullptr;
  TGridNode* node_ = nullptr;
  int column_ = -1;
  bool watching_ = false;
};

// The grid's edit link: a single-line edit box for value type 1.
class TGridEditLink : public TPropertyEditLink {
  Q_OBJECT
 public:
  // Value type 1: a hidden edit box on the grid holding the column's value;
  // true. Any other: false, and no edit starts.
  bool prepareEdit(QTreeWidget* tree, TGridNode* node, int column) override;
  // Takes the box's text (at most 1023 characters); a different text is
  // stored and marks the row changed.
  bool endEdit() override;
};

inline constexpr int kMaxEditLength = 1023;
