// The real scanner, started as a user starts it, under a file-size limit
// (`ulimit -f 4`): "Scan Now" cannot save the scan file, says so in its
// box, and the earlier scan file stays as it was, alone.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>

#include "support/full_disk.h"

namespace {

struct ScanRun {
  bool ended = false;
  int exitCode = -1;
  QString errors;
};

// Gathrel in `folder` with "Scan Now" clicked; `limit` bytes the most it may
// write to a file (0: no limit), the file-size signal as a shell leaves it.
ScanRun scanNow(const QString& home, const QString& folder, rlim_t limit) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("HOME", home);
  env.insert("XDG_CONFIG_HOME", home + "/config");
  env.insert("XDG_CACHE_HOME", home + "/cache");
  env.insert("LD_PRELOAD", QZ_PROGRAM_HOOK);
  env.insert("QZ_HOOK_CLICK", "JvXPButton1");
#ifdef QZ_LSAN_SUPPRESSIONS
  env.insert("ASAN_OPTIONS", "verify_asan_link_order=0");
  env.insert("LSAN_OPTIONS", "use_tls=0:suppressions=" QZ_LSAN_SUPPRESSIONS);
#endif
  p.setProcessEnvironment(env);
  p.setWorkingDirectory(folder);
  p.setChildProcessModifier([limit] {
    std::signal(SIGXFSZ, SIG_DFL);
    if (limit == 0) return;
    rlimit r{};
    getrlimit(RLIMIT_FSIZE, &r);
    r.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &r);
  });
  p.start(QZ_GATHREL_PROGRAM, {});
  ScanRun r;
  r.ended = p.waitForFinished(240000);
  if (!r.ended) p.kill();
  p.waitForFinished(10000);
  r.errors = QString::fromUtf8(p.readAllStandardError());
  if (p.exitStatus() == QProcess::NormalExit) r.exitCode = p.exitCode();
  return r;
}

TEST(ScannerFileSizeLimit, ScanNowSaysTheFileIsTooLargeAndKeepsTheEarlierFile) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString home = dir.filePath("home"), scans = dir.filePath("scans");
  ASSERT_TRUE(QDir().mkpath(home) && QDir().mkpath(scans));

  const ScanRun first = scanNow(home, scans, 0);
  ASSERT_TRUE(first.ended && first.exitCode == 0 && first.errors.contains("CLICKED")) << first.errors.toStdString();
  const auto before = testsupport::folderContents(scans.toStdString());
  ASSERT_EQ(before.size(), 1u) << first.errors.toStdString();
  const std::string name = before.begin()->first;
  ASSERT_GT(before.begin()->second.size(), 4096u);

  const ScanRun limited = scanNow(home, scans, 4096);
  EXPECT_TRUE(limited.ended);
  EXPECT_EQ(limited.exitCode, 0) << "ended by a signal or failed: " << limited.errors.toStdString();
  EXPECT_TRUE(limited.errors.contains(QString::fromStdString("BOX Error: Cannot save the scan file \"" + name +
                                                             "\" in the folder \"" + scans.toStdString() +
                                                             "\": File too large.\n")))
      << limited.errors.toStdString();
  EXPECT_EQ(testsupport::folderContents(scans.toStdString()), before);
}

}  // namespace
