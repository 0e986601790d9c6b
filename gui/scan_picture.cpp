/*
 * Paints the scan picture into a transparent square pixmap and builds the fixed-size bold tool
 * button that shows it above the text. makeScanButton draws the picture at the icon size, so the
 * pixmap is never scaled.
 */
#include "gui/scan_picture.h"

#include <QFont>
#include <QIcon>
#include <QPainter>
#include <QToolButton>

QPixmap scanPicture(int size) {
  QPixmap pm(size, size);
  // The transparent fill lets the corners outside the drawing show the button behind them.
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // Drawn on a 96-unit square, so every size shows the same picture.
  p.scale(size / 96.0, size / 96.0);
  p.setPen(QPen(QColor(40, 70, 120), 3));
  p.setBrush(QColor(200, 220, 245));
  p.drawRoundedRect(10, 10, 76, 52, 6, 6);  // screen
  p.setBrush(QColor(40, 70, 120));
  p.drawRect(40, 62, 16, 12);
  p.drawRoundedRect(24, 74, 48, 8, 3, 3);  // stand
  p.setPen(QPen(QColor(30, 140, 60), 4));
  p.drawLine(24, 38, 40, 52);
  p.drawLine(40, 52, 72, 22);  // tick
  return pm;
}

QToolButton* makeScanButton(QWidget* parent, int pictureSize, QSize buttonSize) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QStringLiteral("JvXPButton1"));
  button->setText(QStringLiteral("Scan Now"));
  button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  button->setIcon(QIcon(scanPicture(pictureSize)));
  button->setIconSize(QSize(pictureSize, pictureSize));
  // Starts from the button's own font, so the text keeps the inherited family and only becomes
  // bold and two points larger.
  QFont bold = button->font();
  bold.setBold(true);
  bold.setPointSize(bold.pointSize() + 2);
  button->setFont(bold);
  button->setFixedSize(buttonSize);
  return button;
}
