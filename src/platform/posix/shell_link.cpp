// The shell-link object on Linux: korvu's own, which saves a .lnk file and a .desktop
// launcher beside it. Each file is written to a new temporary file and renamed into place, so
// whatever stood at the name (a link, a FIFO) is replaced, never written through; the desktop
// folder is reached by the path walk, so root writes them as the user whose folder it is. The
// launcher, which nobody but its owner may write, also goes to the applications folder, and a
// user's own run marks it trusted where nobody else can change it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/posix/capabilities.h"
#include "platform/posix/desktop_trust.h"
#include "platform/posix/native_platform.h"
#include "platform/posix/path_walk.h"
#include "platform/posix/shell_link_file.h"

namespace korvu {

namespace {

constexpr Status kOk = 0;
constexpr Status kNoInterface = static_cast<Status>(0x80004002u);
constexpr Status kClassNotRegistered = static_cast<Status>(0x80040154u);
constexpr Status kFail = static_cast<Status>(0x80004005u);

// {00021401-0000-0000-C000-000000000046}, {000214EE-...}, {0000010B-...}
bool IsComGuid(const Guid& guid, std::uint32_t data1) {
  static const std::uint8_t kTail[8] = {0xC0, 0, 0, 0, 0, 0, 0, 0x46};
  return guid.data1 == data1 && guid.data2 == 0 && guid.data3 == 0 &&
         std::memcmp(guid.data4, kTail, 8) == 0;
}

/// Writes a new file of that mode (less the umask) beside the name in the folder, then renames
/// it into place. The temporary file has one fixed name, so an interrupted write leaves at
/// most that.
bool WriteFileAt(int folder, const std::string& name, const void* data, std::size_t size,
                 mode_t mode) {
  std::string temporary = name + ".tmp";
  unlinkat(folder, temporary.c_str(), 0);
  int fd =
      openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return false;
  const char* bytes = static_cast<const char*>(data);
  std::size_t done = 0;
  bool ok = true;
  while (ok && done < size) {
    ssize_t put = write(fd, bytes + done, size - done);
    if (put < 0 && errno == EINTR) continue;
    ok = put > 0;
    if (ok) done += static_cast<std::size_t>(put);
  }
  ok = close(fd) == 0 && ok && renameat(folder, temporary.c_str(), folder, name.c_str()) == 0;
  if (!ok) unlinkat(folder, temporary.c_str(), 0);
  return ok;
}

/// The folder part of a path, with its last slash.
std::string FolderPath(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

/// The same launcher in the applications folder, where a desktop without icons (GNOME as it
/// comes) finds it by its name, under a desktop-file ID made from the record name. Written
/// with the same care as the desktop's, mode 0644 less the umask; silent when it cannot be.
/// The stem is the shortcut's file name without its ".lnk".
void PlaceApplicationEntry(const std::string& stem, const std::string& launcher) {
  std::string id = DesktopFileId(NameInWakeUp(stem));
  std::string data = DataFolder();
  if (id.empty() || data.empty()) return;
  std::string entry;
  Descriptor folder = WalkToEntry(data + "/applications/" + id, kMakeFolders, &entry);
  if (folder.Valid()) WriteFileAt(folder.Get(), entry, launcher.data(), launcher.size(), 0644);
}

}  // namespace

void PosixPlatform::InitializeCom() {}

Status PosixPlatform::CreateInstance(const Guid& classId, const Guid& interfaceId,
                                     InterfaceId* object) {
  if (!IsComGuid(classId, 0x00021401)) return kClassNotRegistered;
  if (!IsComGuid(interfaceId, 0x000214EE)) return kNoInterface;
  *object = ++lastInterface_;
  interfaces_[*object] = {std::make_shared<ShellLinkSettings>(), false};
  return kOk;
}

ShellLinkSettings& PosixPlatform::Link(InterfaceId link) { return *interfaces_.at(link).settings; }

void PosixPlatform::SetLinkPath(InterfaceId link, const char* path) { Link(link).path = path; }

void PosixPlatform::SetLinkArguments(InterfaceId link, const char* arguments) {
  Link(link).arguments = arguments;
}

void PosixPlatform::SetLinkDescription(InterfaceId link, const char* description) {
  Link(link).description = description;
}

void PosixPlatform::SetLinkWorkingDirectory(InterfaceId link, const char* folder) {
  Link(link).workingDirectory = folder;
}

void PosixPlatform::SetLinkIconLocation(InterfaceId link, const char* path, int index) {
  Link(link).hasIconPath = path != nullptr && path[0] != '\0';
  Link(link).iconPath = path != nullptr ? path : "";
  Link(link).iconIndex = index;
}

Status PosixPlatform::QueryInterface(InterfaceId object, const Guid& interfaceId,
                                     InterfaceId* other) {
  auto found = interfaces_.find(object);
  if (found == interfaces_.end()) return kFail;
  bool persistFile = IsComGuid(interfaceId, 0x0000010B);
  if (!persistFile && !IsComGuid(interfaceId, 0x000214EE)) return kNoInterface;
  *other = ++lastInterface_;
  interfaces_[*other] = {found->second.settings, persistFile};
  return kOk;
}

void PosixPlatform::ConvertToWide(const char* text, std::uint16_t* wide, int size) {
  if (size <= 0) return;
  std::u16string units;
  if (!Utf8ToUtf16(text, &units)) units.clear();  // text of no code page: no name at all
  std::size_t length = units.size() < static_cast<std::size_t>(size)
                           ? units.size()
                           : static_cast<std::size_t>(size - 1);
  for (std::size_t i = 0; i < length; ++i) wide[i] = units[i];
  wide[length] = 0;
}

Status PosixPlatform::SaveToFile(InterfaceId persistFile, const std::uint16_t* fileName, bool) {
  auto found = interfaces_.find(persistFile);
  if (found == interfaces_.end() || !found->second.persistFile) return kFail;
  std::u16string wide;
  for (const std::uint16_t* unit = fileName; *unit != 0; ++unit)
    wide += static_cast<char16_t>(*unit);
  std::string linkPath = Utf16ToUtf8(wide);

  const ShellLinkSettings& settings = *found->second.settings;
  // A launcher must be valid UTF-8 without control characters, or no desktop will open it.
  if (linkPath.empty()) return kFail;
  const std::string* texts[] = {&linkPath, &settings.path, &settings.arguments,
                                &settings.description, &settings.workingDirectory};
  for (const std::string* text : texts) {
    if (!IsLauncherText(*text)) return kFail;
  }
  std::vector<std::uint8_t> link = ShellLinkBytes(settings);
  std::string launcher = DesktopEntryText(settings);
  std::string linkName;
  Descriptor folder = WalkToEntry(linkPath, 0, &linkName);
  if (!folder.Valid()) return kFail;
  // The launcher is named as the link, ".desktop" for ".lnk".
  std::string stem = linkName;
  if (stem.size() >= 4 && stem.compare(stem.size() - 4, 4, ".lnk") == 0)
    stem.resize(stem.size() - 4);
  std::string launcherName = stem + ".desktop";
  if (!WriteFileAt(folder.Get(), linkName, link.data(), link.size(), 0666)) return kFail;
  // Executable, but never writable by a group or others, whatever the umask: a launcher
  // that a desktop runs is as much a program as korvu.
  if (!WriteFileAt(folder.Get(), launcherName, launcher.data(), launcher.size(), 0755))
    return kFail;
  TrustLauncher(folder.Get(), launcherName, FolderPath(linkPath) + launcherName, launcher);
  PlaceApplicationEntry(stem, launcher);
  return kOk;
}

void PosixPlatform::Release(InterfaceId object) { interfaces_.erase(object); }

}  // namespace korvu
