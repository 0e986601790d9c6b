// The printer section of a live scan against a real print server that the
// test starts for itself.
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "collect/ksi_printers.h"
#include "platform/live/live_platform.h"
#include "support/scoped_env.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

const std::string kScript = std::string(QZ_SOURCE_DIR) + "/tests/collect/cups_test_server.sh";

std::string quoted(const std::string& s) { return "'" + s + "'"; }

ScanText livePrinterSection(testsupport::RecordingErrors& errors) {
  auto platform = plat::makeLivePlatform();
  KestrelState state;
  CollectorContext ctx{*platform, errors, state};
  TPrinters p(ctx);
  p.GetInfo();
  ScanText text;
  p.WriteSection(text);
  return text;
}

class PrintServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("qz-cups-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    server_.reset();
    cupsSetServer(nullptr);
    if (started_) std::system((kScript + " stop " + quoted(dir_.string())).c_str());
    fs::remove_all(dir_);
  }

  // Points this process's print client at `server` until the test ends.
  void useServer(const std::string& server) {
    server_.emplace("CUPS_SERVER", server);
    cupsSetServer(server.c_str());
  }

  fs::path dir_;
  bool started_ = false;
  std::optional<testsupport::ScopedEnv> server_;
};

}  // namespace

TEST_F(PrintServerTest, ScanListsTheServersQueuesWithTheirAddresses) {
  int rc = std::system((kScript + " start " + quoted(dir_.string()) + " >/dev/null").c_str());
  started_ = true;
  if (rc != 0) GTEST_SKIP() << "cupsd could not be started on this computer (" << kScript << " start failed)";
  const std::string sock = (dir_ / "cups.sock").string();
  // The server strips plain credentials itself, not those of an address
  // wrapped in another; a queue printing to another server's /printers/
  // path carries the server's "remote" bit, yet is installed here.
  for (const char* queue : {"office 'ipp://alice:hunter2@printhost.invalid/ipp/print'", "Archive file:///dev/null",
                            "wrapped 'beh:/1/3/5/ipp://carol:secret@host.invalid/ipp/print'",
                            "shared 'ipp://otherserver.invalid/printers/shared'"})
    ASSERT_EQ(std::system((kScript + " queue " + quoted(dir_.string()) + " " + queue).c_str()), 0) << queue;
  useServer(sock);

  testsupport::RecordingErrors errors;
  ScanText text = livePrinterSection(errors);
  EXPECT_TRUE(errors.boxes.empty());
  EXPECT_EQ(text, (ScanText{"<PRINTER>", "Archive=file:///dev/null", "office=ipp://printhost.invalid/ipp/print",
                            "shared=ipp://otherserver.invalid/printers/shared",
                            "wrapped=beh:/1/3/5/ipp://host.invalid/ipp/print", "</PRINTER>"}));
}

TEST_F(PrintServerTest, NoServerGivesAnEmptySectionWithoutABox) {
  useServer((dir_ / "nobody-listens.sock").string());
  testsupport::RecordingErrors errors;
  EXPECT_EQ(livePrinterSection(errors), (ScanText{"<PRINTER>", "</PRINTER>"}));
  EXPECT_TRUE(errors.boxes.empty());
}

// A server that takes the connection but never answers must not hold up
// the scan: the request is given up and the section stays empty.
TEST_F(PrintServerTest, SilentServerIsGivenUp) {
  const std::string path = (dir_ / "silent.sock").string();
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof addr.sun_path);
  std::copy(path.begin(), path.end(), addr.sun_path);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(fd, 4), 0);
  useServer(path);
  testsupport::RecordingErrors errors;
  EXPECT_EQ(livePrinterSection(errors), (ScanText{"<PRINTER>", "</PRINTER>"}));
  EXPECT_TRUE(errors.boxes.empty());
  ::close(fd);
}
