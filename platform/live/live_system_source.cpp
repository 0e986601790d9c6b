/*
 * Implements the live SystemSource on Linux: clock, kernel version, computer and user names,
 * environment, shell folders and the temp path. User names and home folders come from the password
 * database through getpwuid_r; folders are mapped from shell-folder numbers to XDG user folders
 * and checked to exist. roots_ supplies where the hostname file and /proc are read; the
 * environment and password lookups use the running process directly.
 */
#include "platform/live/live_system_source.h"

#include <pwd.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "platform/common/text.h"
#include "platform/live/live_computer_name.h"

extern char** environ;

namespace plat {

namespace {

// Name and home folder of a user id; nullopt when the id has no entry.
std::optional<std::pair<std::string, std::string>> passwdEntry(uid_t uid) {
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  // The entry must fit the 16 KiB buffer; a larger one makes getpwuid_r fail with ERANGE and gives
  // nullopt.
  if (getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) != 0 || !found || !found->pw_name) return std::nullopt;
  return std::make_pair(std::string(found->pw_name), std::string(found->pw_dir ? found->pw_dir : ""));
}

std::optional<std::string> passwdName(uid_t uid) {
  auto e = passwdEntry(uid);
  if (!e) return std::nullopt;
  return e->first;
}

bool isDirectory(const std::string& path) {
  struct stat st{};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string envOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::string(v) : fallback;
}

std::string homeDir() {
  // $HOME wins over the password entry; an empty $HOME counts as unset.
  if (const char* h = std::getenv("HOME"); h && *h) return h;
  auto e = passwdEntry(geteuid());
  return e ? e->second : std::string();
}

// A folder of user-dirs.dirs (XDG_DESKTOP_DIR="$HOME/Desktop"), or
// $HOME/<fallback> when the file does not name it.
std::string xdgUserDir(const char* key, const char* fallback) {
  const std::string home = homeDir();
  if (home.empty()) return {};
  // An empty XDG_CONFIG_HOME counts as unset, as envOr treats "" like missing.
  const std::string config = envOr("XDG_CONFIG_HOME", home + "/.config");
  std::string text;
  if (readTextFile(config + "/user-dirs.dirs", text)) {
    for (std::string_view raw : eachLine(text)) {
      const std::string line = trimAnsi(raw);
      const std::string prefix = std::string(key) + "=";
      if (line.rfind(prefix, 0) != 0) continue;
      std::string value = line.substr(prefix.size());
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
      // e.g. "$HOME/Desktop" becomes "/home/me/Desktop"; quotes were stripped one step earlier.
      if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
      // A named folder that is not absolute resolves to nothing rather than to the $HOME fallback.
      if (value.empty() || value.front() != '/') return {};
      return value;
    }
  }
  return home + "/" + fallback;
}

// Shell folders on Linux: the XDG folder that plays the same part; a
// folder with no Linux counterpart does not resolve.
std::optional<std::string> linuxFolder(int csidl) {
  const std::string home = homeDir();
  std::string path;
  switch (csidl) {
    case 0:   // desktop
    case 16:  // desktop directory
      path = xdgUserDir("XDG_DESKTOP_DIR", "Desktop");
      break;
    case 5:  // documents
      path = xdgUserDir("XDG_DOCUMENTS_DIR", "Documents");
      break;
    case 21:  // templates
      path = xdgUserDir("XDG_TEMPLATES_DIR", "Templates");
      break;
    case 13:  // music
      path = xdgUserDir("XDG_MUSIC_DIR", "Music");
      break;
    case 14:  // videos
      path = xdgUserDir("XDG_VIDEOS_DIR", "Videos");
      break;
    case 39:  // pictures
      path = xdgUserDir("XDG_PICTURES_DIR", "Pictures");
      break;
    case 26:  // application data
      if (!home.empty()) path = envOr("XDG_CONFIG_HOME", home + "/.config");
      break;
    case 28:  // local application data
      if (!home.empty()) path = envOr("XDG_DATA_HOME", home + "/.local/share");
      break;
    case 32:  // internet cache
      if (!home.empty()) path = envOr("XDG_CACHE_HOME", home + "/.cache");
      break;
    case 7:  // start-up
      if (!home.empty()) path = envOr("XDG_CONFIG_HOME", home + "/.config") + "/autostart";
      break;
    case 2:   // programs
    case 11:  // start menu
      if (!home.empty()) path = envOr("XDG_DATA_HOME", home + "/.local/share") + "/applications";
      break;
    case 22:  // common start menu
    case 23:  // common programs
      path = "/usr/share/applications";
      break;
    case 24:  // common start-up
      path = "/etc/xdg/autostart";
      break;
    case 20:  // fonts
      path = "/usr/share/fonts";
      break;
    default:
      return std::nullopt;
  }
  // An empty path (no home) or a folder not on disk gives nullopt, so callers never see a missing
  // folder.
  if (!isDirectory(path)) return std::nullopt;
  return path;
}

// "6.1.0-18-amd64" -> 6, 1, 0.
void kernelNumbers(const char* release, VersionRecord& v) {
  unsigned n[3] = {0, 0, 0};
  // sscanf stops at the first non-number, so "5.15" leaves build at 0 and any suffix after the
  // third number is ignored.
  std::sscanf(release, "%u.%u.%u", &n[0], &n[1], &n[2]);
  v.major = n[0];
  v.minor = n[1];
  v.build = n[2];
}

class LiveSystemSource : public SystemSource {
 public:
  explicit LiveSystemSource(LiveRoots roots) : roots_(std::move(roots)) {}
  DateTime now() override {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    tm local{};
    time_t secs = tv.tv_sec;
    localtime_r(&secs, &local);
    // Local time, with microseconds truncated to whole milliseconds.
    return encodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
           encodeTime(local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(tv.tv_usec / 1000));
  }

  std::optional<VersionRecord> versionRecord() override {
    // The Linux platform id keeps every Windows kind rule from matching,
    // whatever the kernel's numbers.
    VersionRecord v;
    v.platformId = kLinuxPlatformId;
    utsname u{};
    // If uname fails the numbers stay 0 but the Linux platform id is still returned.
    if (uname(&u) == 0) kernelNumbers(u.release, v);
    return v;
  }

  std::optional<std::string> computerName() override { return liveComputerName(roots_.hostnameFile); }

  std::optional<std::string> networkUserName() override {
    // The login name of the session the process belongs to; none outside
    // a login session (services, containers, CI).
    std::string id = chompLine(readFirstLine(roots_.proc + "/self/loginuid"));
    char* end = nullptr;
    unsigned long uid = std::strtoul(id.c_str(), &end, 10);
    // Rejects an empty text, trailing characters and the all-ones value, (uid_t)-1, that the
    // kernel reports when the process has no login uid.
    if (id.empty() || *end != '\0' || uid == 4294967295UL) return std::nullopt;
    return passwdName(static_cast<uid_t>(uid));
  }

  std::optional<std::string> userName() override { return passwdName(geteuid()); }

  std::optional<std::string> environmentVariable(std::string_view name) override {
    const char* v = std::getenv(std::string(name).c_str());
    if (!v) return std::nullopt;
    return std::string(v);
  }

  std::string environmentBlock() override {
    std::string block;
    for (char** e = environ; e && *e; ++e) {
      // An empty entry would end the block early, since an empty string marks its end.
      if (!**e) continue;
      block += *e;
      block += '\0';
    }
    // e.g. "A=1" and "B=2" give "A=1\0B=2\0\0"; an empty environment gives a single "\0".
    block += '\0';
    return block;
  }

  std::optional<std::string> specialFolder(int csidl) override { return linuxFolder(csidl); }
  char pathDelimiter() override { return '/'; }
  std::optional<std::string> windowsDirectory() override { return std::nullopt; }
  std::optional<std::string> systemDirectory() override { return std::nullopt; }
  std::optional<std::string> tempPath() override {
    // envOr never returns an empty text, so back() is always valid.
    std::string t = envOr("TMPDIR", "/tmp");
    if (t.back() != '/') t += '/';
    return t;
  }
 private:
  LiveRoots roots_;
};

}  // namespace

std::unique_ptr<SystemSource> makeLiveSystemSource(const LiveRoots& roots) {
  return std::make_unique<LiveSystemSource>(roots);
}

}  // namespace plat
