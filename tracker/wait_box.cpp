#include "tracker/wait_box.h"

#include <QCoreApplication>
#include <QTimer>

#include "tracker/core/globini.h"

DialogWaitBox::DialogWaitBox() : over_(std::make_unique<QTimer>()) {
  over_->setSingleShot(true);
  over_->setInterval(0);
  QObject::connect(over_.get(), &QTimer::timeout, [this] { close(); });
}

DialogWaitBox::~DialogWaitBox() { close(); }

void DialogWaitBox::close() { delete box_.data(); }

bool DialogWaitBox::waiting(QWidget* parent, const QString& text) {
  over_->stop();
  // A box given up belongs to a wait that is over.
  if (!box_ || box_->wasCanceled() || box_->parentWidget() != parent) {
    close();
    box_ = new QProgressDialog(text, QStringLiteral("&Give up"), 0, 0, parent);
    box_->setObjectName(QStringLiteral("waitBox"));
    box_->setWindowTitle(QString::fromLatin1(kApplicationTitle));
    box_->setWindowModality(Qt::ApplicationModal);
    box_->setMinimumDuration(0);
    box_->setAutoReset(false);
    box_->setAutoClose(false);
    box_->show();
  } else {
    box_->setLabelText(text);
  }
  QCoreApplication::processEvents();
  const bool goOn = box_ && !box_->wasCanceled();
  // Due once the event loop runs outside a wait: the wait is over.
  over_->start();
  return goOn;
}
