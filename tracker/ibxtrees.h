#pragma once
// Unit IBXtrees: a tree view over one self-referencing database table. Every
// row names its parent row (PARENT, 0 at the top); a node's children are read
// when the node is expanded, so only what the user opens is ever loaded.
#include <QSqlDatabase>
#include <QString>
#include <QTreeWidget>

#include "tracker/core/qzmeldm.h"
#include "tracker/qzmeldm_widgets.h"

// What each node carries from its row.
struct ItemRec {
  qint32 ID = 0;
  qint32 PARENT = 0;
  qint32 CCOUNT = 0;
  qint32 INQSQN = 0;
  qint32 LINKFIELDNO = 0;
  QString DETAILFORM;
};

// Item data role holding a node's image index when selected (the normal one
// is in kImageIndexRole).
inline constexpr int kSelectedImageIndexRole = Qt::UserRole + 2;

class TIBXTreeView : public QTreeWidget {
  Q_OBJECT
 public:
  explicit TIBXTreeView(QWidget* parent = nullptr);
  ~TIBXTreeView() override;

  // The table needs the integer columns ID, PARENT, CCOUNT, INQSQN,
  // LINKFIELDNO and the text columns DETAILFORM and NAME.
  void setDatabase(const QSqlDatabase& db) { connection_ = db.isValid() ? db.connectionName() : QString(); }
  void setTransaction(SharedTransaction* tx) { transaction_ = tx; }
  void setTableName(const QString& name) { tableName_ = name; }
  // Images: root 1 (0 selected), other nodes 3 (2 selected); none when empty.
  void setImages(const ImageList& images) { images_ = images; }
  // Looked up by name on each use, so the tree never keeps a connection alive.
  QSqlDatabase Database() const;
  SharedTransaction* Transaction() const { return transaction_; }
  QString TableName() const { return tableName_; }

  // Rebuilds the whole tree under one root node captioned `rootCaption`.
  // DbError "Required database components not found !" (tree unchanged)
  // when the database, the transaction or the table name is missing; a
  // failure to start the transaction passes on too.
  void LoadTree(const QString& rootCaption);
  // Replaces the children of `node` by the rows whose PARENT is its ID, in
  // INQSQN order. Commits the shared transaction at the end, whether or not
  // it started it; a failed read rolls back silently and keeps the children
  // read so far.
  void LoadChildren(QTreeWidgetItem* node);
  // The statement LoadChildren runs for the children of the row `parentId`.
  // DbError "Invalid table name." unless the table name is a plain name.
  BoundStatement childrenStatement(int parentId) const;
  // The node's row ID; 0 for the root and for no node.
  static int NodeId(const QTreeWidgetItem* node);
  static const ItemRec* rec(const QTreeWidgetItem* node);

 protected:
  // Scrolls one line while an accepted drag is within 20 pixels of the top
  // or bottom edge.
  void dragMoveEvent(QDragMoveEvent* event) override;

 private:
  void nodeExpanding(QTreeWidgetItem* node);
  void fitNames();
  void setImageIndexes(QTreeWidgetItem* node, int normal, int selected);

  QString connection_;
  SharedTransaction* transaction_ = nullptr;
  QString tableName_;
  ImageList images_;
};
