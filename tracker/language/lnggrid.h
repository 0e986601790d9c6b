#pragma once
// The language-text grid editor: a modal window listing the prefixed
// objects of one window (name, caption, hint), captions and hints editable
// in place; closing it writes the texts back into the objects.
#include <QDialog>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include "tracker/language/lngeditors.h"

class QKeyEvent;
class QTreeWidget;

class TGridForm : public QDialog {
  Q_OBJECT
 public:
  // How the modal loop runs: QDialog::exec when empty.
  using Runner = std::function<void(TGridForm&)>;
  // Runs as the editor closes, once the texts are back in the objects;
  // false keeps the editor open (a save that failed loses no edit).
  using SaveHook = std::function<bool()>;

  // Fills the grid from `target` and the objects it holds whose names start
  // with `prefix` (three characters, any case) and that have a caption.
  TGridForm(QWidget* owner, QObject* target, const QString& prefix);
  ~TGridForm() override;

  // Creates the editor, runs it modally and returns it closed, the edited
  // texts already written back and `save` run. A loop that ends without
  // closing the editor (a test's runner) still writes back and saves.
  static std::unique_ptr<TGridForm> CreateForComponent(QWidget* owner, QObject* target, const QString& prefix,
                                                       const Runner& run = {}, SaveHook save = {});

  QTreeWidget* VST5() const { return vst5_; }
  QList<QPixmap> TreeImages;  // image 17 marks the focused row
  static constexpr int kFocusedRowImage = 17;

  TGridNode* row(int i) const;
  int rowCount() const;
  // Starts editing `column` of `row` (the grid's editing rules apply);
  // false when no edit starts.
  bool editNode(TGridNode* row, int column);
  // Ends (accept) or cancels the running edit.
  void endEditNode(bool accept = true);
  TPropertyEditLink* editLink() const { return link_; }
  // The header click: flips the sort direction and sorts by `column`.
  void headerClick(int column);
  Qt::SortOrder sortDirection() const { return direction_; }

  // Writes every row's caption and hint back into its object ("~~" as
  // line breaks). Runs when the window closes.
  void FormClose();

  // Closing: the texts go back and are saved; the editor stays open when
  // the save hook says so.
  void done(int result) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The grid's own keys while no edit runs: F2 and Return edit the focused
  // cell, a typed character starts its edit with that character, Tab and
  // Shift+Tab move between the editable cells.
  bool gridKeyPress(QKeyEvent* key);
  // The indicator column and hidden columns never take the focus.
  bool focusable(int column) const;
  int firstFocusableColumn() const;
  // The focused cell moved `delta` editable cells on, row after row; it
  // stays put at either end.
  void moveCell(int delta);
  void fillGrid();
  void placeEditor();
  void focusChanged(const QModelIndex& current, const QModelIndex& previous);
  void itemClicked(QTreeWidgetItem* item, int column);

  QPointer<QObject> target_;
  QString prefix_;
  QTreeWidget* vst5_ = nullptr;
  QPointer<TPropertyEditLink> link_;
  Qt::SortOrder direction_ = Qt::DescendingOrder;  // the first click sorts ascending
  bool busy_ = false;                              // filling or sorting: no edit starts
  SaveHook save_;
  bool saved_ = false;
};
