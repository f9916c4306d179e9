// Folders and the program's own path on Linux: home, the XDG configuration, data and desktop
// folders, and /proc/self/exe.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/posix/capabilities.h"
#include "platform/posix/file_identity.h"
#include "platform/posix/native_platform.h"

namespace korvu {

namespace {

/// The variable's value when it is an absolute path, as the XDG rules want; else empty.
std::string AbsoluteFromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] == '/' ? value : "";
}

/// The XDG_DESKTOP_DIR line of user-dirs.dirs: "$HOME/Path" or "/Path" between double quotes.
/// *file then says whose file named it.
bool DesktopFromUserDirs(const std::string& home, std::string* folder, struct stat* file) {
  std::string text;
  if (!ReadWholeFile(ConfigFolder() + "/user-dirs.dirs", &text, kMaxFileSize, file)) return false;
  for (std::size_t begin = 0, end; begin < text.size(); begin = end + 1) {
    end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(begin, end - begin);
    std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, 15, "XDG_DESKTOP_DIR") != 0) continue;
    std::size_t equals = line.find_first_not_of(" \t", start + 15);
    if (equals == std::string::npos || line[equals] != '=') continue;
    std::size_t open = line.find_first_not_of(" \t", equals + 1);
    std::size_t close = line.rfind('"');
    if (open == std::string::npos || line[open] != '"' || close <= open) continue;
    std::string value = line.substr(open + 1, close - open - 1);
    if (value.compare(0, 5, "$HOME") == 0 && (value.size() == 5 || value[5] == '/')) {
      value = home + value.substr(5);
    } else if (value.empty() || value[0] != '/') {
      continue;
    }
    while (value.size() > 1 && value.back() == '/') value.pop_back();
    *folder = value;
    return true;
  }
  return false;
}

}  // namespace

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return home;
  const passwd* entry = getpwuid(getuid());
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
  DropCapabilities();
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
