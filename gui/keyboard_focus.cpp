#include "gui/keyboard_focus.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QPainter>
#include <QWidget>

namespace {

// Lies over its control, lets the mouse through, and draws only the frame.
class FocusFrame : public QWidget {
 public:
  explicit FocusFrame(QWidget* control) : QWidget(control), control_(control) {
    setObjectName(QStringLiteral("focusFrame"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
    control->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == control_) {
      switch (event->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut:
        case QEvent::Resize:
          follow();
          break;
        default:
          break;
      }
    }
    return QWidget::eventFilter(watched, event);
  }

  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(QPen(control_->palette().color(QPalette::Highlight), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
  }

 private:
  void follow() {
    setGeometry(control_->rect());
    if (control_->hasFocus()) {
      raise();  // above the scroll bars a scroll area adds later
      show();
    } else {
      hide();
    }
  }

  QWidget* control_;
};

class FirstMovePicks : public QObject {
 public:
  explicit FirstMovePicks(QAbstractItemView* list) : QObject(list), list_(list) { list->installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == list_ && event->type() == QEvent::KeyPress) {
      const auto* key = static_cast<QKeyEvent*>(event);
      QItemSelectionModel* selection = list_->selectionModel();
      const QModelIndex current = list_->currentIndex();
      if ((key->key() == Qt::Key_Down || key->key() == Qt::Key_Up) &&
          (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && selection && current.isValid() &&
          !selection->hasSelection()) {
        selection->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QAbstractItemView* list_;
};

}  // namespace

void showFocusFrame(QWidget* control) { new FocusFrame(control); }

void firstMovePicksCurrentRow(QAbstractItemView* list) { new FirstMovePicks(list); }
