#include "platform/system_source.h"

#include <pwd.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <nlohmann/json.hpp>
#include <vector>

#include "platform/live/live_computer_name.h"
#include "platform/common/text.h"

extern char** environ;

namespace plat {

namespace {

// Name and home folder of a user id; nullopt when the id has no entry.
std::optional<std::pair<std::string, std::string>> passwdEntry(uid_t uid) {
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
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
  if (const char* h = std::getenv("HOME"); h && *h) return h;
  auto e = passwdEntry(geteuid());
  return e ? e->second : std::string();
}

// A folder of user-dirs.dirs (XDG_DESKTOP_DIR="$HOME/Desktop"), or
// $HOME/<fallback> when the file does not name it.
std::string xdgUserDir(const char* key, const char* fallback) {
  const std::string home = homeDir();
  if (home.empty()) return {};
  const std::string config = envOr("XDG_CONFIG_HOME", home + "/.config");
  std::string text;
  if (readTextFile(config + "/user-dirs.dirs", text)) {
    size_t pos = 0;
    while (pos < text.size()) {
      size_t end = text.find('\n', pos);
      if (end == std::string::npos) end = text.size();
      std::string line = trimAnsi(std::string_view(text).substr(pos, end - pos));
      pos = end + 1;
      const std::string prefix = std::string(key) + "=";
      if (line.rfind(prefix, 0) != 0) continue;
      std::string value = line.substr(prefix.size());
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
      if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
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
  if (!isDirectory(path)) return std::nullopt;
  return path;
}

// "6.1.0-18-amd64" -> 6, 1, 0.
void kernelNumbers(const char* release, VersionRecord& v) {
  unsigned n[3] = {0, 0, 0};
  std::sscanf(release, "%u.%u.%u", &n[0], &n[1], &n[2]);
  v.major = n[0];
  v.minor = n[1];
  v.build = n[2];
}

class LiveSystemSource : public SystemSource {
 public:
  explicit LiveSystemSource(std::string hostnameFile) : hostnameFile_(std::move(hostnameFile)) {}
  DateTime now() override {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    tm local{};
    time_t secs = tv.tv_sec;
    localtime_r(&secs, &local);
    return encodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
           encodeTime(local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(tv.tv_usec / 1000));
  }

  std::optional<VersionRecord> versionRecord() override {
    // The Linux platform id keeps every Windows kind rule from matching,
    // whatever the kernel's numbers.
    VersionRecord v;
    v.platformId = kLinuxPlatformId;
    utsname u{};
    if (uname(&u) == 0) kernelNumbers(u.release, v);
    return v;
  }

  std::optional<std::string> computerName() override { return liveComputerName(hostnameFile_); }

  std::optional<std::string> networkUserName() override {
    // The login name of the session the process belongs to; none outside
    // a login session (services, containers, CI).
    std::string id = chompLine(readFirstLine("/proc/self/loginuid"));
    char* end = nullptr;
    unsigned long uid = std::strtoul(id.c_str(), &end, 10);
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
      if (!**e) continue;
      block += *e;
      block += '\0';
    }
    block += '\0';
    return block;
  }

  std::optional<std::string> specialFolder(int csidl) override { return linuxFolder(csidl); }
  char pathDelimiter() override { return '/'; }
  std::optional<std::string> windowsDirectory() override { return std::nullopt; }
  std::optional<std::string> systemDirectory() override { return std::nullopt; }
  std::optional<std::string> tempPath() override {
    std::string t = envOr("TMPDIR", "/tmp");
    if (t.back() != '/') t += '/';
    return t;
  }
 private:
  std::string hostnameFile_;
};

std::optional<std::string> optionalText(const nlohmann::ordered_json& s, const char* key) {
  auto it = s.find(key);
  if (it == s.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

class FixtureSystemSource : public SystemSource {
 public:
  explicit FixtureSystemSource(const nlohmann::ordered_json& s)
      : now_(parseFixtureDateTime(s.value("now", "2024-03-05 07:08:09"))), nowStep_(s.value("nowStep", 0)) {
    if (auto it = s.find("version"); it != s.end() && it->is_object()) {
      VersionRecord v;
      v.platformId = it->value("platformId", 0u);
      v.major = it->value("major", 0u);
      v.minor = it->value("minor", 0u);
      v.build = it->value("build", 0u);
      v.csd = it->value("csd", "");
      version_ = v;
    } else if (it == s.end()) {
      version_ = VersionRecord{};
    }
    computerName_ = optionalText(s, "computerName");
    networkUserName_ = optionalText(s, "networkUserName");
    userName_ = optionalText(s, "userName");
    if (auto it = s.find("environment"); it != s.end() && it->is_array())
      for (const auto& e : *it) environment_.push_back(e.get<std::string>());
    if (auto it = s.find("folders"); it != s.end() && it->is_object())
      for (const auto& [k, v] : it->items())
        if (v.is_string()) folders_[std::stoi(k)] = v.get<std::string>();
    const std::string delim = s.value("pathDelimiter", "\\");
    delimiter_ = delim.empty() ? '\\' : delim.front();
    windowsDirectory_ = optionalText(s, "windowsDirectory");
    systemDirectory_ = optionalText(s, "systemDirectory");
    tempPath_ = optionalText(s, "tempPath");
  }
  DateTime now() override {
    const DateTime t = now_;
    now_ += nowStep_ / 86400.0;
    return t;
  }
  std::optional<VersionRecord> versionRecord() override { return version_; }
  std::optional<std::string> computerName() override { return computerName_; }
  std::optional<std::string> networkUserName() override { return networkUserName_; }
  std::optional<std::string> userName() override { return userName_; }
  std::optional<std::string> environmentVariable(std::string_view name) override {
    for (const auto& e : environment_) {
      size_t eq = e.find('=', 1);  // entries such as "=C:=C:\" begin with "="
      if (eq != std::string::npos && sameText(std::string_view(e).substr(0, eq), name)) return e.substr(eq + 1);
    }
    return std::nullopt;
  }
  std::string environmentBlock() override {
    std::string block;
    for (const auto& e : environment_) {
      block += e;
      block += '\0';
    }
    block += '\0';
    return block;
  }
  std::optional<std::string> specialFolder(int csidl) override {
    auto it = folders_.find(csidl);
    if (it == folders_.end()) return std::nullopt;
    return it->second;
  }
  char pathDelimiter() override { return delimiter_; }
  std::optional<std::string> windowsDirectory() override { return windowsDirectory_; }
  std::optional<std::string> systemDirectory() override { return systemDirectory_; }
  std::optional<std::string> tempPath() override { return tempPath_; }

 private:
  DateTime now_;
  int nowStep_;  // seconds the clock moves on after each read
  std::optional<VersionRecord> version_;
  std::optional<std::string> computerName_, networkUserName_, userName_;
  std::vector<std::string> environment_;
  std::map<int, std::string> folders_;
  char delimiter_ = '\\';
  std::optional<std::string> windowsDirectory_, systemDirectory_, tempPath_;
};

}  // namespace

DateTime parseFixtureDateTime(const std::string& text) {
  DateParts p;
  int n = std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &p.year, &p.month, &p.day, &p.hour, &p.minute, &p.second);
  if (n != 3 && n != 6) throw DateError("bad fixture date-time '" + text + "'");
  return encodeDateTime(p);
}

std::unique_ptr<SystemSource> makeLiveSystemSource(const std::string& hostnameFile) {
  return std::make_unique<LiveSystemSource>(hostnameFile);
}

std::unique_ptr<SystemSource> makeFixtureSystemSource(const nlohmann::ordered_json& section) {
  return std::make_unique<FixtureSystemSource>(section);
}

}  // namespace plat
