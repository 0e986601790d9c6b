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
#include "support/printer_addresses.h"
#include "support/scoped_env.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

const std::string kScript = std::string(QZ_SOURCE_DIR) + "/tests/support/cups_test_server.sh";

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

  // Starts the private server; false (the test skipped) where cupsd
  // cannot run.
  bool startServer() {
    const int rc = std::system((kScript + " start " + quoted(dir_.string()) + " >/dev/null").c_str());
    started_ = true;
    return rc == 0;
  }
  bool addQueue(const std::string& name, const std::string& address) {
    return std::system((kScript + " queue " + quoted(dir_.string()) + " " + quoted(name) + " " + quoted(address) +
                        " >/dev/null 2>&1")
                           .c_str()) == 0;
  }
  std::string socketPath() const { return (dir_ / "cups.sock").string(); }

  fs::path dir_;
  bool started_ = false;
  std::optional<testsupport::ScopedEnv> server_;
};

}  // namespace

TEST_F(PrintServerTest, ScanListsTheServersQueuesWithTheirAddresses) {
  if (!startServer()) GTEST_SKIP() << "cupsd could not be started on this computer (" << kScript << " start failed)";
  const std::string sock = socketPath();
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

// Every address shape, and a few compositions (some with passwords of
// delimiters), as lpadmin gives them to a real server: the section names
// each queue the server took, with no secret of its address. The server
// refuses some addresses that it cannot parse itself; every wrapped shape
// it takes.
TEST_F(PrintServerTest, NoCredentialOfAnyAddressShapeIsWritten) {
  if (!startServer()) GTEST_SKIP() << "cupsd could not be started on this computer (" << kScript << " start failed)";
  std::vector<testsupport::AddressCase> cases = testsupport::addressShapes();
  for (auto& c : testsupport::composedAddresses(7, 30)) cases.push_back(std::move(c));
  for (auto& c : testsupport::hostileAddresses(7, 30)) cases.push_back(std::move(c));
  std::vector<bool> taken;
  size_t takenCount = 0;
  for (size_t i = 0; i < cases.size(); ++i) {
    taken.push_back(addQueue(testsupport::queueName(i), cases[i].address));
    if (taken.back()) ++takenCount;
  }
  EXPECT_GE(takenCount, cases.size() / 2) << "the server refused most addresses";
  useServer(socketPath());

  testsupport::RecordingErrors errors;
  const ScanText text = livePrinterSection(errors);
  EXPECT_TRUE(errors.boxes.empty());
  ASSERT_EQ(text.size(), takenCount + 2);
  size_t line = 1;
  for (size_t i = 0; i < cases.size(); ++i) {
    if (!taken[i]) continue;
    EXPECT_EQ(text[line].rfind(testsupport::queueName(i) + "=", 0), 0u) << text[line];
    testsupport::expectNoSecretInLine(cases[i], text[line]);
    ++line;
  }
}

namespace {

// Asks the server for a temporary queue, as a program that prints to a
// network printer for a moment does; the address is a closed port of this
// computer, so the server finds no printer there.
bool createTemporaryQueue(const std::string& socket, const std::string& name) {
  http_t* http = httpConnect2(socket.c_str(), 0, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 3000, nullptr);
  if (!http) return false;
  ipp_t* request = ippNewRequest(IPP_OP_CUPS_CREATE_LOCAL_PRINTER);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, "ipp://localhost/");
  ippAddString(request, IPP_TAG_PRINTER, IPP_TAG_NAME, "printer-name", nullptr, name.c_str());
  ippAddString(request, IPP_TAG_PRINTER, IPP_TAG_URI, "device-uri", nullptr, "ipp://127.0.0.1:9/ipp/print");
  ipp_t* reply = cupsDoRequest(http, request, "/");
  const bool ok = reply && ippGetStatusCode(reply) < 0x0100;
  ippDelete(reply);
  httpClose(http);
  return ok;
}

}  // namespace

// A class prints to its member queues: it is listed as a queue without an
// address. A temporary queue is not installed here and is left out.
TEST_F(PrintServerTest, ClassHasNoAddressAndTemporaryQueueIsLeftOut) {
  if (!startServer()) GTEST_SKIP() << "cupsd could not be started on this computer (" << kScript << " start failed)";
  ASSERT_TRUE(addQueue("member", "socket://127.0.0.1:9"));
  ASSERT_EQ(std::system((kScript + " class " + quoted(dir_.string()) + " member cls1 >/dev/null").c_str()), 0);
  ASSERT_TRUE(createTemporaryQueue(socketPath(), "passing"));
  useServer(socketPath());

  testsupport::RecordingErrors errors;
  EXPECT_EQ(livePrinterSection(errors), (ScanText{"<PRINTER>", "cls1=", "member=socket://127.0.0.1:9", "</PRINTER>"}));
  EXPECT_TRUE(errors.boxes.empty());
}
