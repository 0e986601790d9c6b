// The preview's print for real, through a print server of the test's own:
// a queue that refuses the job, is stopped or goes away; a server that
// stops answering; the job's name and the document that reaches the queue.
#include <cups/cups.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <functional>
#include <optional>

#include "support/case_names.h"
#include "support/scoped_env.h"
#include "tests/tracker/qrtest_util.h"
#include "tests/tracker/reports/export_readers.h"
#include "tests/tracker/reports/print_server.h"
#include "tests/tracker/reports/sample_reports.h"

namespace {

using qrtest::readAll;

const std::string kTitle = kComputerPropertiesTitle;

// The computer properties report of a few rows, printed from its preview
// to the queue "office" of a print server of its own.
class PrintTest : public qrtest::NoDatabaseTest {
 protected:
  void SetUp() override {
    NoDatabaseTest::SetUp();
    std::string why;
    if (!server_.start(&why)) GTEST_SKIP() << "no print server for this test: " << why;
    ASSERT_TRUE(server_.addQueue(QStringLiteral("office")));
    address_ = QFile::encodeName(server_.address()).toStdString();
    env_.emplace("CUPS_SERVER", address_);
    cupsSetServer(address_.c_str());
    g_.ReportTitle = QString::fromStdString(kTitle);
    form_ = qrsample::make(*dm_, qrsample::Report::Properties, 3);
    ui_.printQueue = QStringLiteral("office");
  }
  void TearDown() override {
    form_.reset();
    cupsSetServer(nullptr);
  }

  // Ctrl+P in the preview, the queue chosen, Return.
  void print() {
    auto preview = makePreview(*form_, ui_, nullptr);
    preview->findChild<QAction*>(QStringLiteral("actPrint"))->trigger();
  }

  // Waits, events running, until `done` holds or `ms` passed.
  static bool waitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
      if (t.elapsed() > ms) return false;
      QApplication::processEvents();
      QThread::msleep(50);
    }
    return true;
  }

  // The printed jobs, once the server has done with each of them.
  std::vector<qztest::PrintServer::Job> finishedJobs() {
    std::vector<qztest::PrintServer::Job> jobs;
    waitFor(
        [&] {
          jobs = server_.jobs();
          return std::all_of(jobs.begin(), jobs.end(), [](const auto& j) { return j.state >= IPP_JSTATE_CANCELED; });
        },
        30000);
    return jobs;
  }

  qztest::PrintServer server_;
  std::string address_;
  std::optional<testsupport::ScopedEnv> env_;
  std::unique_ptr<TqrReportForm> form_;
  qrtest::RecordingUi ui_;
};

TEST_F(PrintTest, APrintedJobCarriesTheReportsTitleAndItsPages) {
  print();
  EXPECT_EQ(ui_.errorText(), "");
  const auto jobs = finishedJobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].title.toStdString(), kTitle);
  EXPECT_EQ(jobs[0].state, IPP_JSTATE_COMPLETED);
  const QString printed = server_.jobFile(jobs[0].id);
  EXPECT_TRUE(readAll(printed).startsWith("%PDF")) << server_.jobFiles().join(' ').toStdString();
  EXPECT_EQ(readers::pdfTitle(printed).toStdString(), kTitle);
  EXPECT_EQ(readers::pdfPageCount(printed), int(form_->generate().size()));
  EXPECT_TRUE(readers::pdfText(printed).contains(QStringLiteral("Computer Identification")));
}

// A queue the server's own commands refused or stopped after the dialog
// chose it; or one that is gone.
struct QueueCase {
  std::string name;
  QString program;
  QStringList args;
  std::string box;  // the error box ("" when the job is taken)
  int state;        // the job's state on the server (0: no job)
};
void PrintTo(const QueueCase& c, std::ostream* os) { *os << c.name; }

const QueueCase kQueueCases[] = {
    {"rejecting with a reason", "cupsreject", {"-r", "Out of toner until Monday", "office"},
     "The printer \"office\" refused the job \"" + kTitle +
         "\": Destination \"office\" is not accepting jobs. The printer says: Out of toner until Monday.",
     0},
    {"rejecting", "cupsreject", {"office"},
     "The printer \"office\" refused the job \"" + kTitle +
         "\": Destination \"office\" is not accepting jobs. The printer says: Rejecting Jobs.",
     0},
    {"removed", "lpadmin", {"-x", "office"},
     "The printer \"office\" refused the job \"" + kTitle + "\": The printer or class does not exist.", 0},
    // A stopped queue takes the job and keeps it until it starts again.
    {"disabled", "cupsdisable", {"office"}, "", IPP_JSTATE_PENDING},
};

class PrintQueue : public PrintTest, public ::testing::WithParamInterface<QueueCase> {};

TEST_P(PrintQueue, SaysWhatBecameOfTheJob) {
  const QueueCase& c = GetParam();
  std::string said;
  ui_.onPrinterChosen = [&] { ASSERT_TRUE(server_.command(c.program, c.args, &said)) << said; };
  print();
  EXPECT_EQ(ui_.errorText(), c.box);
  const auto jobs = server_.jobs();
  if (c.state == 0) {
    EXPECT_TRUE(jobs.empty());
  } else {
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].state, c.state);
    EXPECT_EQ(jobs[0].title.toStdString(), kTitle);
  }
  QThread::msleep(500);
  EXPECT_TRUE(server_.jobFiles().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(States, PrintQueue, ::testing::ValuesIn(kQueueCases), testsupport::nameFrom(&QueueCase::name));

// The server frozen after the dialog closed: the wait is bounded, the
// preview keeps running its events (a box says what is being sent), the
// message says the job did not reach the printer, and when the server runs
// again nothing prints.
TEST_F(PrintTest, AServerThatStopsAnsweringIsGivenUpAndNothingPrints) {
  ui_.printSilence = std::chrono::seconds(2);
  ui_.onPrinterChosen = [&] { server_.freeze(); };
  bool boxShown = false;
  int ticks = 0;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    ++ticks;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* box = qobject_cast<QProgressDialog*>(w); box && box->isVisible())
        boxShown = box->labelText() == QStringLiteral("Sending \"%1\" to the printer \"office\"...")
                                           .arg(QString::fromStdString(kTitle));
  });
  tick.start(100);
  QElapsedTimer took;
  took.start();
  print();
  const qint64 ms = took.elapsed();
  tick.stop();
  EXPECT_LT(ms, 20000);
  EXPECT_GT(ticks, 5);
  EXPECT_TRUE(boxShown);
  EXPECT_EQ(ui_.errorText(), "The job \"" + kTitle +
                                 "\" did not reach the printer \"office\": the print server did not answer for 2 "
                                 "seconds. Nothing was printed.");
  server_.thaw();
  QThread::msleep(3000);
  for (const auto& job : server_.jobs()) EXPECT_LT(job.state, IPP_JSTATE_PROCESSING) << job.id;
  EXPECT_TRUE(server_.jobFiles().isEmpty());
}

// Choosing a queue in the print dialog makes the print library ask the
// server about it with no bound of ours: the dialog finds a silent server
// out first, says so and is rejected; an answering server lets it close.
TEST_F(PrintTest, ThePrintDialogGivesUpASilentServer) {
  for (const bool frozen : {true, false}) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QString::fromStdString(kTitle));
    std::string told;
    CheckedPrintDialog dialog(&printer, nullptr, std::chrono::seconds(2),
                              [&](const QString& why) { told = why.toStdString(); });
    auto* queues = dialog.findChild<QComboBox*>(QStringLiteral("printers"));
    ASSERT_TRUE(queues);
    queues->setCurrentIndex(queues->findText(QStringLiteral("office")));
    if (frozen) server_.freeze();
    QElapsedTimer took;
    took.start();
    dialog.accept();
    EXPECT_LT(took.elapsed(), 20000) << frozen;
    server_.thaw();
    EXPECT_EQ(dialog.result(), frozen ? QDialog::Rejected : QDialog::Accepted);
    EXPECT_EQ(told, frozen ? "The job \"" + kTitle +
                                 "\" did not reach the printer \"office\": the print server did not answer for 2 "
                                 "seconds. Nothing was printed."
                           : "");
    if (!frozen) {
      EXPECT_EQ(printer.printerName(), QStringLiteral("office"));
    }
  }
}

TEST_F(PrintTest, CancelEndsTheWaitForASilentServerAtOnce) {
  ui_.printSilence = std::chrono::seconds(60);
  ui_.onPrinterChosen = [&] { server_.freeze(); };
  QTimer press;
  QObject::connect(&press, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* box = qobject_cast<QProgressDialog*>(w); box && box->isVisible())
        if (auto* button = box->findChild<QPushButton*>()) button->click();
  });
  press.start(100);
  QElapsedTimer took;
  took.start();
  print();
  EXPECT_LT(took.elapsed(), 20000);
  EXPECT_EQ(ui_.errorText(), "");  // the user knows: no box
  server_.thaw();
  QThread::msleep(2000);
  EXPECT_TRUE(server_.jobFiles().isEmpty());
}

}  // namespace
