// Fuzz target: PathParts splits any path into fields that follow their rules.
#include <cstddef>
#include <cstdint>
#include <string>

#include "check.h"
#include "shortcut/path_parts.h"

namespace {

// Both slash kinds count as separators, so a name or extension holding either one fails the check
// at 426.
bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string path(reinterpret_cast<const char*>(data), size);
  // PathParts takes a C string, so the input is cut at its first NUL: "a\0b" is tested as "a".
  path = path.substr(0, path.find('\0'));
  korvu::PathParts parts(path.c_str());
  const std::string& drive = parts.GetDrive();
  const std::string& directory = parts.GetDirectory();
  const std::string& name = parts.GetFileName();
  const std::string& extension = parts.GetExtension();

  FUZZ_CHECK(parts.GetFullPath() == path);
  // A drive is only ever the first two bytes, and only when the second is ':'. "C:x" gives "C:",
  // "x" gives "".
  FUZZ_CHECK(drive == (path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : ""));
  FUZZ_CHECK(directory.size() <= 255 && name.size() <= 255 && extension.size() <= 255);
  for (char c : name + extension) FUZZ_CHECK(!IsSeparator(c));
  FUZZ_CHECK(extension.empty() ||
             (extension[0] == '.' && extension.find('.', 1) == std::string::npos));

  // Nothing cut: the four parts spell the path.
  std::string rest = path.substr(drive.size());
  // This rebuilds the split independently. For "C:\a\b.c.d", rest is "\a\b.c.d" and dirLength is
  // 3. The remainder "b.c.d" has its last dot at 3, so name is "b.c" and extension is ".d".
  std::size_t slash = rest.find_last_of("\\/");
  std::size_t dirLength = slash == std::string::npos ? 0 : slash + 1;
  std::string remainder = rest.substr(dirLength);
  std::size_t dot = remainder.rfind('.');
  std::size_t nameLength = dot == std::string::npos ? remainder.size() : dot;
  if (dirLength <= 255) FUZZ_CHECK(directory.empty() || IsSeparator(directory.back()));
  if (dirLength <= 255 && nameLength <= 255 && remainder.size() - nameLength <= 255) {
    FUZZ_CHECK(drive + directory + name + extension == path);
  } else {
    // When some part would pass 255 bytes, only the directory is pinned down, as its first 255
    // bytes.
    FUZZ_CHECK(directory == rest.substr(0, dirLength).substr(0, 255));
  }

  // The trimmed directory drops the final separator, but a one-byte directory such as "\" trims to
  // "".
  FUZZ_CHECK(parts.GetTrimmedDirectory() ==
             (directory.size() > 1 ? directory.substr(0, directory.size() - 1) : ""));
  std::string server;
  // With no further backslash, find gives npos and substr stops at the path's end, so "\\srv"
  // gives "srv".
  if (path.compare(0, 2, "\\\\") == 0) server = path.substr(2, path.find('\\', 2) - 2);
  FUZZ_CHECK(parts.GetUncServer() == server);
  return 0;
}
