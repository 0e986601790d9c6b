/*
 * Sends a report's PDF to the CUPS print server over a connection of its own and says what became
 * of the job. Sender creates the job held, writes the document in chunks, then sets the hold the
 * dialog asked for. A Watch, polled by the library's timeout callback, ends any request once the
 * server has been silent too long or the user cancels, and a job given up is cancelled over a
 * fresh, short connection. whileWaiting runs such work on a worker thread while a nested event
 * loop keeps the windows painting; CheckedPrintDialog uses it to probe a queue before accepting.
 */
#include "tracker/reports/qrprintjob.h"

#include <cups/cups.h>

#include <QComboBox>
#include <QEventLoop>
#include <QLineEdit>
#include <QPrintEngine>
#include <QPrinter>
#include <QProgressDialog>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <future>
#include <limits>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The print system's options as the print dialog keeps them on its printer
// (name, value, name, value, ...): Qt's own key for them.
const auto kCupsOptions = QPrintEngine::PrintEnginePropertyKey(0xfe00);

// Whether to go on waiting for the server: called by the print library
// while a request waits to be written or answered.
struct Watch {
  // Set by alive() before and after each request and after each chunk written, so the silence
  // counts from the latest of these.
  Clock::time_point lastSign = Clock::now();
  std::chrono::milliseconds silence;
  // Points at the caller's flag, which must outlive the Watch.
  const std::atomic<bool>* cancel;
  // These record which of the two reasons ended a wait. They are read once a request has come back
  // without an answer.
  bool timedOut = false;
  bool cancelled = false;
  void alive() { lastSign = Clock::now(); }
};

// Called every 0.25 s while a request waits. Returning 0 makes the library give the request up,
// and 1 keeps it waiting. Cancel is checked first, so a cancel during a silent spell counts as
// cancelled. For example, with a 20 s silence and the last sign at 0, a call at 20.1 s sets
// timedOut.
int goOnWaiting(http_t*, void* data) {
  auto* w = static_cast<Watch*>(data);
  if (w->cancel->load()) {
    w->cancelled = true;
    return 0;
  }
  if (Clock::now() - w->lastSign >= w->silence) {
    w->timedOut = true;
    return 0;
  }
  return 1;
}

// No password is asked on a thread without windows.
const char* noPassword(const char*, http_t*, const char*, const char*, void*) { return nullptr; }

// These deleters free the connection and the answers on every return path.
struct HttpClose {
  void operator()(http_t* h) const { httpClose(h); }
};
using Http = std::unique_ptr<http_t, HttpClose>;
struct IppDelete {
  void operator()(ipp_t* i) const { ippDelete(i); }
};
using Ipp = std::unique_ptr<ipp_t, IppDelete>;

Http connectToServer(Watch& watch) {
  // The connect timeout in ms is held to 1..600000: 20000 stays 20000, and 0 becomes 1. Once
  // connected, only the Watch bounds the wait.
  const int connectMs = int(std::clamp<long long>(watch.silence.count(), 1, 600000));
  Http http(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, connectMs, nullptr));
  if (http) httpSetTimeout(http.get(), 0.25, goOnWaiting, &watch);
  return http;
}

QString seconds(std::chrono::milliseconds d) {
  // Rounds up to whole seconds: 1500 ms gives "2 seconds", 1000 gives "1 second", and 0 gives "0
  // seconds".
  const long long s = (d.count() + 999) / 1000;
  return s == 1 ? QStringLiteral("1 second") : QStringLiteral("%1 seconds").arg(s);
}

// One queue of the server and the requests on it.
class Queue {
 public:
  Queue(const QString& queue, Watch& watch) : watch_(watch) {
    // The dialog names an instance after a "/": the server knows the queue.
    name_ = queue.section(QLatin1Char('/'), 0, 0).toUtf8();
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/printers/%s",
                     name_.constData());
    uri_ = uri;
    // From "/printers/" onward, still percent-encoded, this is the resource each request is posted
    // to.
    resource_ = uri_.mid(uri_.indexOf("/printers/"));  // the path, encoded as in the address
  }

  ipp_t* request(ipp_op_t op) const {
    // The caller must not delete the request: ask() hands it to cupsDoRequest, which frees it, and
    // send() deletes it itself.
    ipp_t* r = ippNewRequest(op);
    ippAddString(r, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri_.constData());
    ippAddString(r, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    return r;
  }
  ipp_t* jobRequest(ipp_op_t op, int jobId) const {
    ipp_t* r = request(op);
    ippAddInteger(r, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId);
    return r;
  }

  // The server's answer; null when none came.
  Ipp ask(http_t* http, ipp_t* request) {
    // Marks life before the request, so time spent building it does not count as silence. Marks it
    // again after, so the next wait starts fresh.
    watch_.alive();
    Ipp answer(cupsDoRequest(http, request, resource_.constData()));
    watch_.alive();
    return answer;
  }

  // The document, written as the print library lets it through.
  Ipp send(http_t* http, ipp_t* request, const QByteArray& data) {
    watch_.alive();
    // The length is the whole body's: the request, then the document.
    http_status_t status = cupsSendRequest(http, request, resource_.constData(), ippLength(request) + size_t(data.size()));
    ippDelete(request);
    constexpr qsizetype kChunk = 64 * 1024;
    // The document is written in 64 KiB chunks and stops at the first status other than continue.
    // A 150 KiB PDF goes as 64, 64 and 22. Each chunk counts as a sign of life, so a slow upload
    // that is still moving is not given up.
    for (qsizetype at = 0; status == HTTP_STATUS_CONTINUE && at < data.size(); at += kChunk) {
      status = cupsWriteRequestData(http, data.constData() + at, size_t(std::min(kChunk, data.size() - at)));
      watch_.alive();
    }
    // A failed write is returned as null, which the caller treats as no answer.
    if (status != HTTP_STATUS_CONTINUE) return nullptr;
    Ipp answer(cupsGetResponse(http, resource_.constData()));
    watch_.alive();
    return answer;
  }

  // What the queue says of itself (cupsreject -r gives the reason here).
  QString stateMessage(http_t* http) {
    ipp_t* r = request(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(r, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "printer-state-message");
    const Ipp answer = ask(http, r);
    // IPP statuses above successful-ok-conflicting are errors; these leave the message empty.
    if (!answer || cupsLastError() > IPP_STATUS_OK_CONFLICTING) return {};
    const char* text = ippGetString(ippFindAttribute(answer.get(), "printer-state-message", IPP_TAG_TEXT), 0, nullptr);
    return text ? QString::fromUtf8(text).trimmed() : QString();
  }

  const QByteArray& name() const { return name_; }

 private:
  Watch& watch_;
  QByteArray name_, uri_, resource_;
};

// Reads the calling thread's last IPP status, so it must follow the request it judges.
bool answeredWell(const Ipp& answer) { return answer && cupsLastError() <= IPP_STATUS_OK_CONFLICTING; }

// The options as the print library encodes them, without the hold: the job
// is held until its document is in, then held as asked.
struct Options {
  // These pointers point into the caller's QByteArrays, which must outlive the Options.
  std::vector<cups_option_t> list;
  // "no-hold" is used when the dialog gave no hold, so the job prints as soon as it is released.
  QByteArray holdUntil = "no-hold";
  explicit Options(const QList<QPair<QByteArray, QByteArray>>& options) {
    for (const auto& [name, value] : options) {
      if (name == "job-hold-until") {
        holdUntil = value;
        continue;
      }
      list.push_back({const_cast<char*>(name.constData()), const_cast<char*>(value.constData())});
    }
  }
  void encode(ipp_t* request) {
    // Encoded for both groups: cupsEncodeOptions2 adds only those options that belong to the group
    // it is given.
    cupsEncodeOptions2(request, int(list.size()), list.data(), IPP_TAG_OPERATION);
    cupsEncodeOptions2(request, int(list.size()), list.data(), IPP_TAG_JOB);
  }
};

class Sender {
 public:
  Sender(const PrintJob& job, std::chrono::milliseconds silence, const std::atomic<bool>& cancel)
      : job_(job), watch_{Clock::now(), silence, &cancel}, queue_(job.queue, watch_) {}

  PrintJobResult run() {
    // Set on the thread that makes the requests, so a queue that wants a password refuses the job
    // instead of prompting.
    cupsSetPasswordCB2(noPassword, nullptr);
    Http http = connectToServer(watch_);
    if (!http) return notReached(QStringLiteral("the print server cannot be reached (%1)").arg(lastError()));

    Options options(job_.options);
    const QByteArray title = job_.title.toUtf8();
    ipp_t* create = queue_.request(IPP_OP_CREATE_JOB);
    ippAddString(create, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, title.constData());
    options.encode(create);
    // Held indefinitely until the document is in, so a send cut short never prints.
    ippAddString(create, IPP_TAG_JOB, IPP_TAG_KEYWORD, "job-hold-until", nullptr, "indefinite");
    const Ipp created = queue_.ask(http.get(), create);
    // A missing answer (silence, cancel or a broken connection) is kept apart from an answer that
    // says no.
    if (!created) return lost();
    if (!answeredWell(created)) return refused(http.get(), lastError());
    // Missing job-id gives 0, which cancelJob skips.
    jobId_ = ippGetInteger(ippFindAttribute(created.get(), "job-id", IPP_TAG_INTEGER), 0);

    ipp_t* document = queue_.jobRequest(IPP_OP_SEND_DOCUMENT, jobId_);
    ippAddString(document, IPP_TAG_OPERATION, IPP_TAG_NAME, "document-name", nullptr, title.constData());
    ippAddString(document, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, CUPS_FORMAT_PDF);
    // Marks this as the job's only document, so the job is complete once it is in.
    ippAddBoolean(document, IPP_TAG_OPERATION, "last-document", 1);
    const Ipp sent = queue_.send(http.get(), document, job_.pdf);
    if (!sent) return lost();
    if (!answeredWell(sent)) return refused(http.get(), lastError());

    // Let go of the job as the dialog asked.
    ipp_t* release = queue_.jobRequest(IPP_OP_SET_JOB_ATTRIBUTES, jobId_);
    // This is the hold the dialog asked for, for example "no-hold" to print at once.
    ippAddString(release, IPP_TAG_JOB, IPP_TAG_KEYWORD, "job-hold-until", nullptr, options.holdUntil.constData());
    const Ipp released = queue_.ask(http.get(), release);
    if (!released) {
      // The document is in, but the release went unanswered and may have taken effect. lost()
      // words its message for that case.
      releaseLost_ = true;
      return lost();
    }
    if (!answeredWell(released)) return refused(http.get(), lastError());
    return {PrintJobResult::Outcome::Queued, jobId_, {}};
  }

 private:
  static QString lastError() { return QString::fromUtf8(cupsLastErrorString()); }

  QString jobName() const { return QStringLiteral("\"%1\"").arg(job_.title); }
  QString queueName() const { return QStringLiteral("\"%1\"").arg(QString::fromUtf8(queue_.name())); }

  // This gives, for example: The printer "office" refused the job "Weekly": Forbidden. The printer
  // says: Out of paper. The queue's own state is added only when it has one and the reason does
  // not already contain it.
  PrintJobResult refused(http_t* http, const QString& why) {
    QString text = QStringLiteral("The printer %1 refused the job %2: %3").arg(queueName(), jobName(), why);
    if (!text.endsWith(QLatin1Char('.'))) text += QLatin1Char('.');
    const QString state = queue_.stateMessage(http);
    if (!state.isEmpty() && !why.contains(state)) text += QStringLiteral(" The printer says: %1").arg(state);
    if (!text.endsWith(QLatin1Char('.'))) text += QLatin1Char('.');
    // Comes after stateMessage, which still uses the first connection.
    cancelJob();
    return {PrintJobResult::Outcome::Refused, jobId_, text};
  }

  // No answer: the server was silent too long, the user cancelled, or the
  // connection failed.
  PrintJobResult lost() {
    // Read before cancelJob, whose request would replace the last error.
    const QString why = lastError();
    cancelJob();
    // Precedence: cancelled first, then a lost release, then a timeout, then a failed connection.
    if (watch_.cancelled) return {PrintJobResult::Outcome::Cancelled, jobId_, {}};
    if (releaseLost_)
      return {PrintJobResult::Outcome::NotReached, jobId_,
              QStringLiteral("The job %1 may not have reached the printer %2: the print server stopped answering for "
                             "%3 as the job was to start. Look at the printer's queue before printing it again.")
                  .arg(jobName(), queueName(), seconds(watch_.silence))};
    return notReached(watch_.timedOut ? QStringLiteral("the print server did not answer for %1")
                                            .arg(seconds(watch_.silence))
                                      : QStringLiteral("the connection to the print server failed (%1)").arg(why));
  }

  PrintJobResult notReached(const QString& why) const {
    return {PrintJobResult::Outcome::NotReached, jobId_,
            QStringLiteral("The job %1 did not reach the printer %2: %3. Nothing was printed.")
                .arg(jobName(), queueName(), why)};
  }

  // A job that was made but not let go is cancelled, where the server still
  // answers soon; held, it never prints in any case.
  void cancelJob() {
    // With no job there is nothing to cancel. Otherwise a fresh connection is used with at most 2
    // s of silence and a flag that is never set, so neither the user's cancel nor a stuck first
    // connection stops or delays it. The answer is not checked.
    if (jobId_ <= 0) return;
    const std::atomic<bool> never{false};
    Watch watch{Clock::now(), std::min(watch_.silence, std::chrono::milliseconds(2000)), &never};
    Http http = connectToServer(watch);
    if (!http) return;
    Queue queue(job_.queue, watch);
    queue.ask(http.get(), queue.jobRequest(IPP_OP_CANCEL_JOB, jobId_));
  }

  // A reference, so the PrintJob must outlive the Sender.
  const PrintJob& job_;
  Watch watch_;
  Queue queue_;
  int jobId_ = 0;
  bool releaseLost_ = false;
};

}  // namespace

PrintJobResult sendPrintJob(const PrintJob& job, std::chrono::milliseconds silence, const std::atomic<bool>& cancel) {
  // Runs entirely on the calling thread.
  return Sender(job, silence, cancel).run();
}

namespace {

// Runs `work` on a thread of its own while this thread's events run; after
// a moment a box over `parent` says `what` is going on, with a Cancel button
// that sets the flag `work` is given.
template <class Result>
Result whileWaiting(const QString& what, QWidget* parent, const std::function<Result(const std::atomic<bool>&)>& work) {
  // cancel, loop and promise live on this stack and the worker captures them by reference, so the
  // worker is joined before returning.
  std::atomic<bool> cancel{false};
  QEventLoop loop;
  std::promise<Result> promise;
  std::future<Result> result = promise.get_future();
  std::thread worker([&] {
    promise.set_value(work(cancel));
    // This posted quit ends the loop once the worker is done. If the work finished before the loop
    // started, the ready check below skips the loop.
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  {
    QProgressDialog box(what, QStringLiteral("Cancel"), 0, 0, parent);
    box.setObjectName(QStringLiteral("printProgress"));
    box.setWindowTitle(QStringLiteral("Print"));
    // Only the parent's window is blocked, while the loop goes on handling events.
    box.setWindowModality(Qt::WindowModal);
    box.setAutoClose(false);
    box.setAutoReset(false);
    QObject::connect(&box, &QProgressDialog::canceled, [&] { cancel = true; });
    // Shown only when the server takes a moment.
    box.setMinimumDuration(std::numeric_limits<int>::max());
    QTimer::singleShot(400, &box, [&box] { box.show(); });
    if (result.wait_for(std::chrono::seconds(0)) != std::future_status::ready) loop.exec();
  }
  // The box's scope has closed, so the box is gone before the join.
  worker.join();
  return result.get();
}

}  // namespace

PrintJobResult sendPrintJobWaiting(const PrintJob& job, std::chrono::milliseconds silence, QWidget* parent) {
  return whileWaiting<PrintJobResult>(
      QStringLiteral("Sending \"%1\" to the printer \"%2\"...").arg(job.title, job.queue), parent,
      [&](const std::atomic<bool>& cancel) { return sendPrintJob(job, silence, cancel); });
}

std::optional<QString> printServerSilence(const QString& queue, const QString& title,
                                          std::chrono::milliseconds silence, const std::atomic<bool>& cancel) {
  cupsSetPasswordCB2(noPassword, nullptr);
  Watch watch{Clock::now(), silence, &cancel};
  Http http = connectToServer(watch);
  // If the server cannot be connected to at all, there is nothing to wait for.
  if (!http) return std::nullopt;  // no server at all: nothing to wait for
  Queue q(queue, watch);
  ipp_t* ask = q.request(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(ask, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "printer-state");
  // The probe counts as passed on any answer, even an error, and also when there is no answer and
  // neither silence nor cancel is the cause, such as a broken connection.
  if (q.ask(http.get(), ask) || !(watch.timedOut || watch.cancelled)) return std::nullopt;
  // An empty string tells accept() that the user cancelled, so no message is shown.
  if (watch.cancelled) return QString();
  return QStringLiteral("The job \"%1\" did not reach the printer \"%2\": the print server did not answer for %3. "
                        "Nothing was printed.")
      .arg(title, QString::fromUtf8(q.name()), seconds(silence));
}

CheckedPrintDialog::CheckedPrintDialog(QPrinter* printer, QWidget* parent, std::chrono::milliseconds silence,
                                       std::function<void(const QString&)> silent)
    : QPrintDialog(printer, parent), silence_(silence), silent_(std::move(silent)) {}

// The probe is skipped when the dialog prints to a file or its widgets are not found. On silence
// the dialog is rejected, and silent_ is told why unless the user cancelled.
void CheckedPrintDialog::accept() {
  // The dialog's own widgets (Qt's names): the queue chosen, and the file
  // name, which is enabled when the dialog prints into a file instead.
  const auto* queues = findChild<QComboBox*>(QStringLiteral("printers"));
  const auto* file = findChild<QLineEdit*>(QStringLiteral("filename"));
  if (queues && !(file && file->isEnabled())) {
    const QString queue = queues->currentText();
    const QString title = printer()->docName();
    const std::optional<QString> silent = whileWaiting<std::optional<QString>>(
        QStringLiteral("Asking the print server about the printer \"%1\"...").arg(queue), this,
        [&](const std::atomic<bool>& cancel) { return printServerSilence(queue, title, silence_, cancel); });
    if (silent) {
      QPrintDialog::reject();
      if (silent_ && !silent->isEmpty()) silent_(*silent);
      return;
    }
  }
  QPrintDialog::accept();
}

QList<QPair<QByteArray, QByteArray>> printJobOptions(QPrinter& printer) {
  QList<QPair<QByteArray, QByteArray>> out;
  const auto add = [&](const QByteArray& name, const QByteArray& value) { out.append(qMakePair(name, value)); };
  // The paper goes as the page size's key, for example "Letter" for QPageSize::Letter.
  add("media", printer.pageLayout().pageSize().key().toUtf8());
  // Copies, and collation with them, are sent only for more than one copy.
  if (printer.copyCount() > 1) {
    add("copies", QByteArray::number(printer.copyCount()));
    if (printer.collateCopies()) add("Collate", "True");
  }
  const bool portrait = printer.pageLayout().orientation() == QPageLayout::Portrait;
  switch (printer.duplex()) {
    case QPrinter::DuplexNone:
      add("sides", "one-sided");
      break;
    case QPrinter::DuplexAuto:
      // An automatic duplex turns on the long edge in portrait and on the short edge in landscape.
      add("sides", portrait ? "two-sided-long-edge" : "two-sided-short-edge");
      break;
    case QPrinter::DuplexLongSide:
      add("sides", "two-sided-long-edge");
      break;
    case QPrinter::DuplexShortSide:
      add("sides", "two-sided-short-edge");
      break;
  }
  const QStringList own = printer.printEngine()->property(kCupsOptions).toStringList();
  // These come as name, value pairs; a last name without a value is dropped. They follow the
  // options above in the list.
  for (qsizetype i = 0; i + 1 < own.size(); i += 2) add(own[i].toUtf8(), own[i + 1].toUtf8());
  return out;
}
