#pragma once
// A titled bar of one-line items, as the welcome page shows this computer
// and the program's version in.
#include <QGroupBox>
#include <QString>
#include <QStringList>

class XpBar : public QGroupBox {
  Q_OBJECT
 public:
  XpBar(const QString& caption, QWidget* parent);
  void addItem(const QString& caption);
  QStringList items() const;
};
