#pragma once
// A report on its way to a print queue: the pages as one PDF job, sent to
// the print server this process uses on a connection of its own, so that
// the outcome is known (taken, refused and why, or lost on the way) and a
// server that stops answering is given up after a while.
//
// The job is made held, its document sent, and only then let go as the
// print dialog asked (at once, or held until when it said): a job given up
// half way never prints.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QPrintDialog>
#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>

class QPrinter;
class QWidget;

struct PrintJob {
  QString queue;    // as the print dialog names it: "office", or "office/draft" for an instance
  QString title;    // the job's name and the document's
  QByteArray pdf;   // the document
  QList<QPair<QByteArray, QByteArray>> options;  // the job's options (CUPS names)
};

struct PrintJobResult {
  enum class Outcome { Queued, Refused, NotReached, Cancelled };
  Outcome outcome = Outcome::NotReached;
  int jobId = 0;    // the server's number of the job, 0 when none was made
  QString message;  // what the user is told: empty when queued or cancelled
};

// How long the print server may stay silent before a job is given up.
inline constexpr std::chrono::milliseconds kPrintServerSilence{20000};

// Sends `job` and returns what became of it; gives up when the server says
// nothing for `silence`, or when `cancel` is set. A job it gave up is
// cancelled where the server still answers. Runs on any thread; asks for no
// password (a queue that wants one refuses the job).
PrintJobResult sendPrintJob(const PrintJob& job, std::chrono::milliseconds silence, const std::atomic<bool>& cancel);

// The same on a thread of its own, while this thread's events run: the
// windows keep painting, and after a moment a box over `parent` says what is
// being sent, with a Cancel button.
PrintJobResult sendPrintJobWaiting(const PrintJob& job, std::chrono::milliseconds silence, QWidget* parent);

// Asks the print server about `queue`: nothing when it answered (or there
// is no server at all, which answers at once); else what the user is told of
// the job `title` when the server said nothing for `silence`, or "" when
// `cancel` was set first.
std::optional<QString> printServerSilence(const QString& queue, const QString& title,
                                          std::chrono::milliseconds silence, const std::atomic<bool>& cancel);

// The print dialog. Choosing a queue makes it ask the print server about the
// queue without a bound; a server that takes the connection and then says
// nothing is found out first (printServerSilence, the windows painting
// meanwhile), and the dialog is then rejected and `silent` told why.
// printer()->docName() names the job in that message.
class CheckedPrintDialog : public QPrintDialog {
 public:
  CheckedPrintDialog(QPrinter* printer, QWidget* parent, std::chrono::milliseconds silence,
                     std::function<void(const QString&)> silent);
  void accept() override;

 private:
  std::chrono::milliseconds silence_;
  std::function<void(const QString&)> silent_;
};

// The job options chosen in the print dialog for `printer`: paper, copies,
// sides, and the print system's own options (page ranges, pages per sheet,
// banners, hold, priority, ...).
QList<QPair<QByteArray, QByteArray>> printJobOptions(QPrinter& printer);
