/*
 * Runs the installed Firebird server program as a child process from a temporary folder that holds
 * its own configuration, a copy of the security database, a lock folder and a loopback port chosen
 * when it starts. start builds the folder and sets SYSDBA's password through an isql-fb process
 * whose FIREBIRD and FIREBIRD_LOCK variables point at that folder. It then gives the server
 * process the same environment and working directory and calls run. restart calls run again with
 * the same port_ and folder, so it needs a start that succeeded. kill, also called by the
 * destructor, ends the process and waits for it.
 */
#include "tests/tracker/private_server.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QThread>

namespace qztest {

namespace {

const char* const kServer = "/usr/sbin/firebird";
const char* const kFirebirdRoot = "/usr/lib/x86_64-linux-gnu/firebird/3.0";
const char* const kSecurityDatabase = "/var/lib/firebird/3.0/system/security3.fdb";

// A port on 127.0.0.1 that nothing listens on now.
int freePort() {
  // Binding to port 0 makes the kernel pick an unused loopback port, which getsockname reads back.
  // The socket is closed so the server can bind that port itself; 0 means no port could be found.
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = 0;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  ::close(s);
  return port;
}

}  // namespace

PrivateServer::~PrivateServer() { kill(); }

// A connect that succeeds means the server accepts on port_; run polls this.
bool PrivateServer::listening() const {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port_));
  const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(s);
  return ok;
}

// `why` is written without a null check on every failure path, so callers must pass a valid
// pointer.
bool PrivateServer::start(const QString& password, std::string* why) {
  if (!QFile::exists(kServer) || !QFile::exists(kSecurityDatabase)) {
    *why = "the Firebird server (firebird3.0-server) is not installed";
    return false;
  }
  const QString root = root_.path();
  QDir().mkpath(root + "/lock");
  QDir().mkpath(root + "/db");
  // With FIREBIRD pointing at the private folder, the server and isql look there for the package's
  // message file, plugins and libraries, so these are linked in.
  for (const char* part : {"firebird.msg", "intl", "plugins", "lib", "UDF", "plugins.conf"})
    QFile::link(QString::fromLatin1(kFirebirdRoot) + "/" + part, root + "/" + part);
  QFile(root + "/databases.conf").open(QIODevice::WriteOnly);
  if (!QFile::copy(kSecurityDatabase, root + "/security3.fdb")) {
    *why = "the server's security database is not readable";
    return false;
  }
  QFile::setPermissions(root + "/security3.fdb", QFile::ReadOwner | QFile::WriteOwner);
  port_ = freePort();
  QFile conf(root + "/firebird.conf");
  conf.open(QIODevice::WriteOnly);
  // The process id in IpcName keeps servers from different test processes apart.
  conf.write(QStringLiteral("RemoteServicePort = %1\nRemoteBindAddress = 127.0.0.1\nIpcName = qz_test_%2\n"
                            "SecurityDatabase = %3/security3.fdb\nServerMode = Super\n")
                 .arg(port_)
                 .arg(::getpid())
                 .arg(root)
                 .toUtf8());
  conf.close();
  // SYSDBA's password in the private security database, set through the
  // embedded engine of an isql process that uses the private folder.
  QProcess isql;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("FIREBIRD", root);
  env.insert("FIREBIRD_LOCK", root + "/lock");
  isql.setProcessEnvironment(env);
  isql.start("isql-fb", {"-q", "-user", "SYSDBA", root + "/security3.fdb"});
  if (!isql.waitForStarted()) {
    *why = "isql-fb (firebird3.0-utils) is not installed";
    return false;
  }
  isql.write(QStringLiteral("create or alter user SYSDBA password '%1' using plugin Srp; commit; quit;\n")
                 .arg(password)
                 .toUtf8());
  isql.closeWriteChannel();
  if (!isql.waitForFinished(30000) || isql.exitCode() != 0) {
    *why = "cannot set the private server's password: " + isql.readAllStandardError().toStdString();
    return false;
  }
  // The server needs the same environment and folder as isql so that it reads this firebird.conf
  // and this security database.
  server_.setProcessEnvironment(env);
  server_.setWorkingDirectory(root);
  return run(why);
}

bool PrivateServer::run(std::string* why) {
  server_.start(kServer, {});
  if (!server_.waitForStarted()) {
    *why = "the Firebird server did not start";
    return false;
  }
  // 100 tries of 100 ms allow about ten seconds for the port to answer.
  for (int i = 0; i < 100; ++i) {
    if (listening()) return true;
    QThread::msleep(100);
  }
  *why = "the private Firebird server does not answer on port " + std::to_string(port_);
  kill();
  return false;
}

void PrivateServer::kill() {
  // Returning when nothing runs makes a second kill, or the destructor after kill, do nothing.
  if (server_.state() == QProcess::NotRunning) return;
  server_.kill();
  server_.waitForFinished(10000);
}

bool PrivateServer::restart(std::string* why) { return run(why); }

}  // namespace qztest
