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

// Puts a frame on each control as it first gets the focus; the frame then
// follows that control's focus itself.
class FramesOnFocus : public QObject {
 public:
  static constexpr char kName[] = "framesOnFocus";
  explicit FramesOnFocus(QApplication* app) : QObject(app) {
    setObjectName(QString::fromLatin1(kName));
    connect(app, &QApplication::focusChanged, this, [](QWidget*, QWidget* now) { frame(now); });
    frame(QApplication::focusWidget());
  }

 private:
  static void frame(QWidget* control) {
    if (!control || control->window()->windowType() == Qt::Popup) return;
    if (!control->findChild<QWidget*>(kFrameName, Qt::FindDirectChildrenOnly)) new FocusFrame(control);
  }
};

// Return and keypad Enter on a focused push or tool button press it once.
class ReturnPressesButton : public QObject {
 public:
  static constexpr char kName[] = "returnPressesButton";
  explicit ReturnPressesButton(QApplication* app) : QObject(app) {
    setObjectName(QString::fromLatin1(kName));
    app->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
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
};

// A window that closes gives the keyboard back to the window that had it
// when it opened. A window manager does so for a dialog of the window it
// came over, but not for a box without owner window, and without a window
// manager nothing does.
class KeyboardBack : public QObject {
 public:
  static constexpr char kName[] = "keyboardBack";
  explicit KeyboardBack(QApplication* app) : QObject(app) {
    setObjectName(QString::fromLatin1(kName));
    app->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show && event->type() != QEvent::Hide) return false;
    auto* window = qobject_cast<QWidget*>(watched);
    if (!window || !window->isWindow() ||
        (window->windowType() != Qt::Window && window->windowType() != Qt::Dialog))
      return false;
    if (event->type() == QEvent::Show) {
      QWidget* active = QApplication::activeWindow();
      if (active && active != window) before_.insert(window, active);
    } else if (const QPointer<QWidget> back = before_.take(window);
               back && back->isVisible() && (!QApplication::activeWindow() || QApplication::activeWindow() == window)) {
      back->activateWindow();
    }
    return false;
  }

 private:
  QHash<QObject*, QPointer<QWidget>> before_;
};

template <class Aid>
void once(QApplication* app) {
  if (!app->findChild<QObject*>(QString::fromLatin1(Aid::kName), Qt::FindDirectChildrenOnly)) new Aid(app);
}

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
  if (!app) return;
  once<FramesOnFocus>(app);
  once<ReturnPressesButton>(app);
  once<KeyboardBack>(app);
}

bool showsFocusFrame(const QWidget* control) {
  const QWidget* frame = control->findChild<QWidget*>(kFrameName, Qt::FindDirectChildrenOnly);
  return frame && frame->isVisible() && frame->geometry() == control->rect();
}

void firstMovePicksCurrentRow(QAbstractItemView* list) { new FirstMovePicks(list); }
