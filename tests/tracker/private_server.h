#pragma once
// A Firebird server of the test's own: the package's server program run from
// a private folder (its own configuration, security database, lock folder
// and port on 127.0.0.1), so that a test may kill it mid-import and start
// it again without touching any other server.
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <string>

namespace qztest {

class PrivateServer {
 public:
  PrivateServer() = default;
  ~PrivateServer();
  PrivateServer(const PrivateServer&) = delete;
  PrivateServer& operator=(const PrivateServer&) = delete;

  // Sets up the folder with SYSDBA's password `password` and starts the
  // server; false with `why` when this computer cannot run one.
  bool start(const QString& password, std::string* why);
  // Kills the server at once (SIGKILL) and waits until it is gone.
  void kill();
  // Starts it again on the same port and folder.
  bool restart(std::string* why);
  // A folder the server keeps its databases in.
  QString databaseFolder() const { return root_.path() + "/db/"; }
  // The DBPATH that reaches databaseFolder() through the server.
  QString dbpath() const { return QStringLiteral("127.0.0.1/%1:%2").arg(port_).arg(databaseFolder()); }

 private:
  bool run(std::string* why);
  bool listening() const;

  QTemporaryDir root_;
  QProcess server_;
  int port_ = 0;
};

}  // namespace qztest
