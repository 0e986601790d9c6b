#pragma once
// The box that says what the tracker waits for while another tracker holds
// what it needs, with a button to give up. The window receives it, so that
// tests record it.
#include <QPointer>
#include <QProgressDialog>
#include <QString>
#include <memory>

class QTimer;
class QWidget;

class WaitBox {
 public:
  virtual ~WaitBox() = default;
  // Called about every second while a wait lasts: shows `text` over
  // `parent` and lets the user act on it. False once they gave up.
  virtual bool waiting(QWidget* parent, const QString& text) = 0;
};

// A progress box without steps and a "Give up" button, modal while it
// shows. It goes as soon as the event loop runs again without a wait (the
// wait is over), or when it is closed (which gives up).
class DialogWaitBox : public WaitBox {
 public:
  DialogWaitBox();
  ~DialogWaitBox() override;
  DialogWaitBox(const DialogWaitBox&) = delete;
  DialogWaitBox& operator=(const DialogWaitBox&) = delete;
  bool waiting(QWidget* parent, const QString& text) override;

 private:
  void close();

  QPointer<QProgressDialog> box_;  // a child of the window it shows over
  std::unique_ptr<QTimer> over_;
};
