/*
 * Builds a styled group box that stacks selectable, word-wrapped text labels vertically and reads
 * their texts back from its direct label children.
 */
#include "tracker/xp_bar.h"

#include <QLabel>
#include <QVBoxLayout>

XpBar::XpBar(const QString& caption, QWidget* parent) : QGroupBox(caption, parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(10, 6, 6, 6);
  layout->setSpacing(3);
  setStyleSheet(QStringLiteral(
      "QGroupBox { background: #f4f7fc; border: 1px solid #9bb3d8; border-radius: 4px; margin-top: 20px; }"
      "QGroupBox::title { subcontrol-origin: margin; left: 0px; padding: 2px 8px; color: white;"
      " background: #3d68ac; font-weight: bold; border-radius: 3px; }"));
}

void XpBar::addItem(const QString& caption) {
  auto* l = new QLabel(caption, this);
  // The new label is already a child here, so the count includes it: the first item is named with
  // index 1.
  l->setObjectName(QStringLiteral("%1_item%2").arg(objectName()).arg(items().size()));
  l->setTextInteractionFlags(Qt::TextSelectableByMouse);
  l->setWordWrap(true);
  // Depends on the constructor having installed a QVBoxLayout.
  qobject_cast<QVBoxLayout*>(layout())->addWidget(l);
}

QStringList XpBar::items() const {
  QStringList out;
  // Returns texts in child order.
  for (QLabel* l : findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) out << l->text();
  return out;
}
