// Folders and the program's own path on Linux: home, the XDG configuration, data and desktop
// folders, and /proc/self/exe.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/posix/file_identity.h"
#include "platform/posix/native_platform.h"
#include "platform/posix/run_owner.h"

namespace korvu {

namespace {

/// The variable's value when it is an absolute path, as the XDG rules want; else empty, and
/// always for a run made for another user than its caller, whose environment is the caller's.
std::string AbsoluteFromEnvironment(const char* name) {
  if (ThisRun().kind == RunKind::kOtherUser) return "";
  const char* value = std::getenv(name);
  return value != nullptr && value[0] == '/' ? value : "";
}

/// user-dirs.dirs is a few hundred bytes; a larger one is taken for no file at all.
constexpr long long kMaxUserDirsSize = 64 * 1024;

/// The XDG_DESKTOP_DIR line of user-dirs.dirs: "$HOME/Path" or "/Path" between double quotes.
/// *file then says whose file named it. The text is read once and looked at where it lies.
bool DesktopFromUserDirs(const std::string& home, std::string* folder, struct stat* file) {
  static const char kKey[] = "XDG_DESKTOP_DIR";
  constexpr std::size_t kKeyLength = sizeof kKey - 1;
  std::string text;
  if (!ReadWholeFile(ConfigFolder() + "/user-dirs.dirs", &text, kMaxUserDirsSize, file))
    return false;
  for (std::size_t begin = 0, end; begin < text.size(); begin = end + 1) {
    end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    std::size_t start = text.find_first_not_of(" \t", begin);
    if (start >= end || text.compare(start, kKeyLength, kKey) != 0) continue;
    std::size_t equals = text.find_first_not_of(" \t", start + kKeyLength);
    if (equals >= end || text[equals] != '=') continue;
    std::size_t open = text.find_first_not_of(" \t", equals + 1);
    std::size_t close = text.rfind('"', end - 1);
    if (open >= end || text[open] != '"' || close == std::string::npos || close <= open) continue;
    std::size_t value = open + 1, length = close - value;
    if (text.compare(value, 5, "$HOME") == 0 && (length == 5 || text[value + 5] == '/')) {
      *folder = home;
      folder->append(text, value + 5, length - 5);
    } else if (length == 0 || text[value] != '/') {
      continue;
    } else {
      folder->assign(text, value, length);
    }
    while (folder->size() > 1 && folder->back() == '/') folder->pop_back();
    return true;
  }
  return false;
}

}  // namespace

std::string HomeFolder() {
  const RunOwner& run = ThisRun();
  const char* home = run.kind == RunKind::kOtherUser ? nullptr : std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return home;
  // A caller's run without a HOME is at the caller's home, never root's.
  const passwd* entry = getpwuid(run.kind == RunKind::kCaller ? run.caller : geteuid());
  return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
}

namespace {

/// An XDG base folder: the variable when it holds an absolute path, else the home folder's
/// default; empty without a home.
std::string BaseFolder(const char* variable, const char* inHome) {
  std::string folder = AbsoluteFromEnvironment(variable);
  if (!folder.empty()) return folder;
  std::string home = HomeFolder();
  return home.empty() ? "" : home + inHome;
}

}  // namespace

std::string ConfigFolder() { return BaseFolder("XDG_CONFIG_HOME", "/.config"); }

std::string DataFolder() { return BaseFolder("XDG_DATA_HOME", "/.local/share"); }

char PosixPlatform::PathSeparator() { return '/'; }

bool PosixPlatform::IsLeadByte(unsigned char) { return false; }

bool PosixPlatform::GetDesktopFolder(char* buffer) {
  if (!SettleRun()) return false;
  std::string folder = AbsoluteFromEnvironment("XDG_DESKTOP_DIR");
  if (folder.empty()) {
    std::string home = HomeFolder();
    if (home.empty()) return false;
    struct stat file;
    if (!DesktopFromUserDirs(home, &folder, &file)) {
      folder = home + "/Desktop";
    } else if (!ActAsOwnerOf(file)) {
      // A folder that a file names is reached with the rights of whoever wrote the file.
      return false;
    }
  }
  if (folder.size() >= kMaxPath) return false;
  std::memcpy(buffer, folder.c_str(), folder.size() + 1);
  return true;
}

bool PosixPlatform::GetModulePath(char* buffer, std::uint32_t size) {
  ssize_t length = readlink("/proc/self/exe", buffer, size);
  if (length <= 0 || static_cast<std::uint32_t>(length) >= size) return false;
  buffer[length] = '\0';
  return true;
}

}  // namespace korvu
