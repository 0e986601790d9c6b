/*
 * Runs a CUPS server of the test's own, which a helper script starts, sets up and stops inside a
 * temporary folder, and reaches it through the Unix socket in that folder. start must succeed
 * before anything else: it makes the jobs folder, runs the script and reads the server's process
 * id from cupsd.pid, which freeze, thaw and the destructor need. Queues and commands go through
 * the script or the CUPS command-line tools aimed at the socket with -h, while jobs asks the
 * server over IPP through libcups.
 */
#include "tests/tracker/reports/print_server.h"

#include <cups/cups.h>
#include <signal.h>

#include <QDir>
#include <QFile>
#include <QProcess>

namespace qztest {

QString PrintServer::script() const { return QStringLiteral(QZ_SOURCE_DIR "/tests/support/cups_test_server.sh"); }

PrintServer::~PrintServer() {
  // A server that never started has pid 0 and nothing to stop; a frozen one is continued first so
  // the stop request meets a running process.
  if (pid_ == 0) return;
  thaw();
  QProcess::execute(script(), {QStringLiteral("stop"), root_.path()});
}

bool PrintServer::start(std::string* why) {
  if (!root_.isValid()) {
    *why = "no folder for the print server";
    return false;
  }
  QDir().mkpath(root_.path() + QStringLiteral("/jobs"));
  // 0x7777 gives read, write and execute to owner, user, group and others, so a job file can be
  // written there whichever user writes it.
  QFile::setPermissions(root_.path() + QStringLiteral("/jobs"), QFile::Permissions(0x7777));
  QProcess run;
  run.setProcessChannelMode(QProcess::MergedChannels);
  run.start(script(), {QStringLiteral("start"), root_.path()});
  if (!run.waitForFinished(30000) || run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0) {
    *why = "cupsd could not be started on this computer: " + run.readAll().trimmed().toStdString();
    return false;
  }
  QFile pid(root_.path() + QStringLiteral("/cupsd.pid"));
  // pid_ stays 0 when the file is missing or holds no number, and start then reports failure.
  if (pid.open(QIODevice::ReadOnly)) pid_ = pid_t(pid.readAll().trimmed().toInt());
  return pid_ > 0;
}

bool PrintServer::addQueue(const QString& name) {
  return QProcess::execute(script(), {QStringLiteral("queue"), root_.path(), name,
                                      QStringLiteral("qzfile:") + root_.path() + QStringLiteral("/jobs")}) == 0;
}

bool PrintServer::command(const QString& program, const QStringList& args, std::string* said) {
  QProcess run;
  run.setProcessChannelMode(QProcess::MergedChannels);
  QString path = program;
  // The last folder that holds the program wins; when none does, the bare name is left to
  // QProcess's PATH search.
  for (const char* folder : {"/usr/sbin/", "/usr/bin/", "/sbin/"})
    if (QFile::exists(QString::fromLatin1(folder) + program)) path = QString::fromLatin1(folder) + program;
  run.start(path, QStringList{QStringLiteral("-h"), address()} + args);
  const bool ok = run.waitForFinished(30000) && run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0;
  // The output is kept on failure as well, so callers can see the tool's message.
  if (said) *said = run.readAll().toStdString();
  return ok;
}

QStringList PrintServer::jobFiles() const {
  return QDir(root_.path() + QStringLiteral("/jobs")).entryList({QStringLiteral("*.prn")}, QDir::Files, QDir::Name);
}

std::vector<PrintServer::Job> PrintServer::jobs() const {
  std::vector<Job> out;
  http_t* http = httpConnect2(QFile::encodeName(address()).constData(), ippPort(), nullptr, AF_UNSPEC,
                              HTTP_ENCRYPTION_IF_REQUESTED, 1, 10000, nullptr);
  if (!http) return out;
  cups_job_t* list = nullptr;
  const int n = cupsGetJobs2(http, &list, nullptr, 0, CUPS_WHICHJOBS_ALL);
  for (int i = 0; i < n; ++i) out.push_back({list[i].id, QString::fromUtf8(list[i].title), int(list[i].state)});
  cupsFreeJobs(n, list);
  httpClose(http);
  return out;
}

void PrintServer::freeze() {
  // frozen_ is set only after the signal was delivered, so thaw sends SIGCONT only to a server
  // that was really stopped.
  if (pid_ > 0 && ::kill(pid_, SIGSTOP) == 0) frozen_ = true;
}

void PrintServer::thaw() {
  if (frozen_ && ::kill(pid_, SIGCONT) == 0) frozen_ = false;
}

}  // namespace qztest
