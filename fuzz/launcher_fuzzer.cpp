// Fuzz target: for any record name that gets a shortcut on Linux, the launcher is valid UTF-8
// without control characters and its Exec line runs exactly the program, -w and the name.
#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "check.h"
#include "platform/posix/native_platform.h"
#include "platform/posix/shell_link_file.h"
#include "shortcut/wake_shortcut.h"

namespace {

std::set<std::string> Files(const std::string& folder) {
  std::set<std::string> names;
  DIR* dir = opendir(folder.c_str());
  while (dirent* entry = dir != nullptr ? readdir(dir) : nullptr) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
      names.insert(entry->d_name);
  }
  if (dir != nullptr) closedir(dir);
  return names;
}

void RemoveTree(const std::string& folder) {
  for (const std::string& name : Files(folder)) {
    std::string path = folder + "/" + name;
    if (unlink(path.c_str()) != 0) RemoveTree(path);
  }
  rmdir(folder.c_str());
}

// The folder's name, kept where it outlives every C++ object, so that it can go at exit.
char gFolder[] = "/tmp/korvu-fuzz-desktop-XXXXXX";

std::string Folder() {
  static std::string folder = [] {
    std::string made = mkdtemp(gFolder);
    std::atexit([] { RemoveTree(gFolder); });
    setenv("XDG_DESKTOP_DIR", made.c_str(), 1);
    setenv("XDG_DATA_HOME", made.c_str(), 1);  // its applications folder beside the launchers
    return made;
  }();
  return folder;
}

/// A string value with its escapes \s \n \t \r \\ undone, as the Desktop Entry rules read it.
std::string Unescape(const std::string& value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) {
      const char* from = "sntr\\";
      const char* to = " \n\t\r\\";
      const char* found = std::strchr(from, value[i + 1]);
      if (found != nullptr && *found != '\0') {
        out += to[found - from];
        ++i;
        continue;
      }
    }
    out += value[i];
  }
  return out;
}

/// The Exec command split into arguments: blanks separate, double quotes group (inside them a
/// backslash escapes " ` $ and \), then %% stands for %. False for an unclosed quote.
bool SplitExec(const std::string& command, std::vector<std::string>* arguments) {
  std::string current;
  bool quoted = false, started = false;
  for (std::size_t i = 0; i < command.size(); ++i) {
    char c = command[i];
    if (quoted) {
      if (c == '\\' && i + 1 < command.size() && std::strchr("\"`$\\", command[i + 1])) {
        current += command[++i];
      } else if (c == '"') {
        quoted = false;
      } else {
        current += c;
      }
    } else if (c == '"') {
      quoted = started = true;
    } else if (c == ' ') {
      if (started) arguments->push_back(current);
      current.clear();
      started = false;
    } else {
      current += c;
      started = true;
    }
  }
  if (started) arguments->push_back(current);
  for (std::string& argument : *arguments) {
    std::string out;
    for (std::size_t i = 0; i < argument.size(); ++i) {
      if (argument[i] == '%') {
        if (i + 1 >= argument.size() || argument[i + 1] != '%') return false;  // no field codes
        ++i;
      }
      out += argument[i];
    }
    argument = out;
  }
  return !quoted;
}

/// Valid UTF-8 without control characters, checked by the C library's own decoder.
bool IsUtf8WithoutControls(const std::string& text) {
  static const bool utf8 = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
  FUZZ_CHECK(utf8);
  std::mbstate_t state{};
  for (std::size_t i = 0; i < text.size();) {
    wchar_t c;
    std::size_t used = std::mbrtowc(&c, text.data() + i, text.size() - i, &state);
    if (used == 0 || used > text.size() - i) return false;
    if (c < 0x20 || c == 0x7F) return false;
    i += used;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string name(reinterpret_cast<const char*>(data), size);
  name = name.substr(0, name.find('\0'));
  if (name.empty() || name.size() > 199) return 0;
  std::string folder = Folder();
  korvu::PosixPlatform platform;
  korvu::PlaceWakeShortcut(platform, name.c_str());

  std::set<std::string> files = Files(folder);
  files.erase("applications");
  std::string launcher = "Wake up " + name + ".desktop";
  bool placed = !files.empty();
  std::ifstream in(folder + "/" + launcher, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // The same launcher in the applications folder, under the ID made from the name alone.
  std::string id = korvu::DesktopFileId(name);
  std::ifstream entryFile(folder + "/applications/" + id, std::ios::binary);
  std::stringstream entry;
  entry << entryFile.rdbuf();
  std::set<std::string> entries = Files(folder + "/applications");
  for (const std::string& file : files) unlink((folder + "/" + file).c_str());
  for (const std::string& file : entries) unlink((folder + "/applications/" + file).c_str());
  FUZZ_CHECK(entries.size() <= 1);
  if (placed && !id.empty()) FUZZ_CHECK(entry.str() == text.str());
  // The Windows file-name characters, a name too long for the description, text that no
  // launcher can hold: no shortcut. Anything else: one.
  bool fits = name.size() <= 91 && folder.size() + 9 + name.size() + 4 <= 259;
  bool expected =
      fits && name.find_first_of("\\/:*?\"<>|") == std::string::npos && korvu::IsLauncherText(name);
  FUZZ_CHECK(placed == expected);
  if (!placed) return 0;
  FUZZ_CHECK(files == (std::set<std::string>{launcher, "Wake up " + name + ".lnk"}));

  std::vector<std::string> exec;
  std::string line;
  while (std::getline(text, line)) {
    FUZZ_CHECK(IsUtf8WithoutControls(line));
    if (line.compare(0, 5, "Exec=") == 0) FUZZ_CHECK(SplitExec(Unescape(line.substr(5)), &exec));
  }
  char program[4096];
  ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
  FUZZ_CHECK(length > 0);
  program[length] = '\0';
  FUZZ_CHECK(exec == (std::vector<std::string>{program, "-w", name}));
  return 0;
}
