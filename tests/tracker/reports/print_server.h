#pragma once
// A print server of the test's own (tests/support/cups_test_server.sh): its
// own folder and socket, queues that keep each job as a file, the server's
// own commands to refuse or stop a queue, and the server frozen and thawed
// for real (SIGSTOP, SIGCONT).
#include <sys/types.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <string>
#include <vector>

namespace qztest {

class PrintServer {
 public:
  PrintServer() = default;
  ~PrintServer();
  PrintServer(const PrintServer&) = delete;
  PrintServer& operator=(const PrintServer&) = delete;

  // Starts the server; false with `why` where this computer cannot run one.
  bool start(std::string* why);
  // The address clients use (CUPS_SERVER): the server's socket.
  QString address() const { return root_.path() + QStringLiteral("/cups.sock"); }
  // An enabled queue that keeps job N as jobFile(N).
  bool addQueue(const QString& name);
  // Runs one of the server's commands on it ("cupsreject", "-r", "why",
  // "office"): -h and the address go first. False with what it said.
  bool command(const QString& program, const QStringList& args, std::string* said = nullptr);
  QString jobFile(int job) const { return root_.path() + QStringLiteral("/jobs/%1.prn").arg(job); }
  QStringList jobFiles() const;

  // The server's record of each job on it, finished ones too.
  struct Job {
    int id = 0;
    QString title;
    int state = 0;  // IPP job state: 3 pending, 4 held, 5 processing, 7 canceled, 9 completed
  };
  std::vector<Job> jobs() const;

  void freeze();
  void thaw();

 private:
  QString script() const;
  QTemporaryDir root_;
  pid_t pid_ = 0;
  bool frozen_ = false;
};

}  // namespace qztest
