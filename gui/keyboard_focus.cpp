#include "gui/keyboard_focus.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>

namespace {

const QString kFrameName = QStringLiteral("focusFrame");

// Lies over its control, lets the mouse through, and draws only the frame.
class FocusFrame : public QWidget {
 public:
  explicit FocusFrame(QWidget* control) : QWidget(control), control_(control) {
    setObjectName(kFrameName);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    control->installEventFilter(this);
    follow();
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

// The aids of useKeyboardAids, made once per application.
class KeyboardAids : public QObject {
 public:
  static constexpr char kName[] = "keyboardAids";
  explicit KeyboardAids(QApplication* app) : QObject(app) {
    setObjectName(QString::fromLatin1(kName));
    connect(app, &QApplication::focusChanged, this, [](QWidget*, QWidget* now) { frame(now); });
    frame(QApplication::focusWidget());
    app->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
        return pressFocusedButton(watched, static_cast<QKeyEvent*>(event));
      case QEvent::Show:
      case QEvent::Hide:
        giveKeyboardBack(watched, event->type() == QEvent::Show);
        return false;
      default:
        return false;
    }
  }

 private:
  // Each control gets a frame as it first gets the focus; the frame then
  // follows that control's focus itself.
  static void frame(QWidget* control) {
    if (!control || control->window()->windowType() == Qt::Popup) return;
    if (!control->findChild<QWidget*>(kFrameName, Qt::FindDirectChildrenOnly)) new FocusFrame(control);
  }

  // Return and keypad Enter on a focused push or tool button press it once.
  static bool pressFocusedButton(QObject* watched, const QKeyEvent* key) {
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
        (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
      return false;
    auto* button = qobject_cast<QAbstractButton*>(watched);
    if (!button || !(qobject_cast<QPushButton*>(button) || qobject_cast<QToolButton*>(button)) ||
        !button->hasFocus() || !button->isEnabled())
      return false;
    if (!key->isAutoRepeat()) button->click();
    return true;
  }

  // A window that closes gives the keyboard back to the window that had it
  // when it opened. A window manager does so for a dialog of the window it
  // came over, but not for a box without owner window, and without a window
  // manager nothing does.
  void giveKeyboardBack(QObject* watched, bool shown) {
    auto* window = qobject_cast<QWidget*>(watched);
    if (!window || !window->isWindow() ||
        (window->windowType() != Qt::Window && window->windowType() != Qt::Dialog))
      return;
    if (shown) {
      QWidget* active = QApplication::activeWindow();
      if (active && active != window) before_.insert(window, active);
    } else if (const QPointer<QWidget> back = before_.take(window);
               back && back->isVisible() && (!QApplication::activeWindow() || QApplication::activeWindow() == window)) {
      back->activateWindow();
    }
  }

  QHash<QObject*, QPointer<QWidget>> before_;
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

void useKeyboardAids() {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (app && !app->findChild<QObject*>(QString::fromLatin1(KeyboardAids::kName), Qt::FindDirectChildrenOnly))
    new KeyboardAids(app);
}

bool showsFocusFrame(const QWidget* control) {
  const QWidget* frame = control->findChild<QWidget*>(kFrameName, Qt::FindDirectChildrenOnly);
  return frame && frame->isVisible() && frame->geometry() == control->rect();
}

void firstMovePicksCurrentRow(QAbstractItemView* list) { new FirstMovePicks(list); }
