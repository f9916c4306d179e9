// The profile file on Linux: korvu.ini in the user's configuration folder. An update reads the
// file once under a lock file beside it, edits it in memory and replaces it whole through a
// temporary file and a rename, keeping its mode and owner; a link to it is followed. Every
// step goes through the path walk, so root acts as the user whose files they are; only plain
// files of a bounded size are read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "platform/posix/file_lock.h"
#include "platform/posix/native_platform.h"
#include "platform/posix/path_walk.h"
#include "platform/posix/profile_text.h"
#include "platform/posix/run_owner.h"

namespace korvu {

namespace {

constexpr char kTemporarySuffix[] = ".tmp";
constexpr char kLockSuffix[] = ".lock";

/// Room left behind a file's text for the few bytes that a save adds, so that its edits
/// need no second copy of the text.
constexpr std::size_t kEditRoom = 4096;

/// Reads the rest of an open plain file into text, sized from what fstat says, with no
/// reallocation unless the file grows while it is read; false for a file larger than
/// maxSize, or one that grows past it.
bool ReadOpenFile(int fd, const struct stat& info, std::string* text,
                  long long maxSize = kMaxFileSize) {
  text->clear();
  if (!S_ISREG(info.st_mode) || info.st_size < 0 || info.st_size > maxSize) return false;
  std::size_t expected = static_cast<std::size_t>(info.st_size);
  text->reserve(expected + kEditRoom);
  text->resize(expected);
  std::size_t had = 0;
  for (;;) {
    if (had == text->size()) {
      // Full as fstat said: one more read tells whether the file has grown since.
      if (had >= static_cast<std::size_t>(maxSize) + 1) return false;
      text->resize(had + (had < expected + kEditRoom ? expected + kEditRoom - had : 65536));
    }
    ssize_t got = read(fd, &(*text)[had], text->size() - had);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      text->resize(had);
      return got == 0 && had <= static_cast<std::size_t>(maxSize);
    }
    had += static_cast<std::size_t>(got);
  }
}

mode_t CurrentUmask() {
  mode_t mask = umask(022);
  umask(mask);
  return mask;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t put = write(fd, text.data() + done, text.size() - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(put);
  }
  return true;
}

/// Gives the new file the owner and group of the old one; false when that is not allowed.
bool KeepOwner(int fd, const struct stat& old) {
  struct stat mine;
  if (fstat(fd, &mine) != 0) return false;
  if (mine.st_uid == old.st_uid && mine.st_gid == old.st_gid) return true;
  return fchown(fd, old.st_uid, old.st_gid) == 0;
}

/// Replaces the file name in the folder by text so that a reader sees either the old or the
/// new file whole. The temporary file has one fixed name beside the file, so an interrupted
/// rewrite leaves at most that one behind, and the next rewrite takes its place.
bool ReplaceFile(int folder, const std::string& name, const std::string& text, bool exists,
                 const struct stat& old) {
  std::string temporary = name + kTemporarySuffix;
  unlinkat(folder, temporary.c_str(), 0);
  int fd =
      openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  mode_t mode = exists ? (old.st_mode & 07777) : (0666 & ~CurrentUmask());
  bool written = (!exists || KeepOwner(fd, old)) && fchmod(fd, mode) == 0 && WriteAll(fd, text) &&
                 fsync(fd) == 0;
  written = close(fd) == 0 && written;
  if (!written || renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) {
    unlinkat(folder, temporary.c_str(), 0);
    return false;
  }
  return true;
}

/// A file that the profile functions would refuse to write: not a plain file, without any
/// write bit (the read-only attribute, which holds for root too), or not writable by the user.
bool ReadOnly(int folder, const std::string& name, const struct stat& info) {
  return !S_ISREG(info.st_mode) || info.st_size > kMaxFileSize || (info.st_mode & 0222) == 0 ||
         faccessat(folder, name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0;
}

/// Makes the folder's data and the rename in it last.
bool SyncFolder(int folder) {
  Descriptor fd(openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return fd.Valid() && fsync(fd.Get()) == 0;
}

/// Reads the plain file name in the folder; a missing file, and anything that is not a plain
/// file, reads as empty. False on any other error and for a file that is too large.
bool ReadFileAt(int folder, const std::string& name, std::string* text, struct stat* info,
                long long maxSize = kMaxFileSize) {
  text->clear();
  Descriptor fd = OpenPlainFileAt(folder, name, info);
  if (!fd.Valid()) return errno == ENOENT;
  return ReadOpenFile(fd.Get(), *info, text, maxSize);
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::string* text, long long maxSize,
                   struct stat* info) {
  text->clear();
  std::string name;
  Descriptor folder = WalkToEntry(path, kFollowLast, &name);
  if (!folder.Valid()) return errno == ENOENT;
  struct stat found = {};
  bool read = ReadFileAt(folder.Get(), name, text, &found, maxSize);
  if (info != nullptr) *info = found;
  return read;
}

std::string ProfileFilePath(const char* fileName) {
  if (std::strchr(fileName, '/') != nullptr) return fileName;
  std::string config = ConfigFolder();
  if (config.empty()) return "";
  return config + "/korvu/" + fileName;
}

bool PosixPlatform::BeginProfileUpdate(const char* fileName) {
  if (!SettleRun() || update_.lock.Valid()) return false;
  std::string path = ProfileFilePath(fileName);
  if (path.empty()) return false;
  ProfileUpdate update;
  // The folders are made and the links followed as the walk's identity allows.
  Descriptor folder = WalkToEntry(path, kMakeFolders | kFollowLast, &update.name);
  if (!folder.Valid()) return false;
  // Nothing is made beside a device, a FIFO, a folder or a link that stands at the name.
  update.exists = fstatat(folder.Get(), update.name.c_str(), &update.old, AT_SYMLINK_NOFOLLOW) == 0;
  if ((!update.exists && errno != ENOENT) || (update.exists && !S_ISREG(update.old.st_mode)))
    return false;
  // Saves running at the same time each see the file the one before them left.
  update.lock = LockFileAt(folder.Get(), update.name + kLockSuffix, kLockSeconds);
  if (!update.lock.Valid()) return false;
  update.exists = fstatat(folder.Get(), update.name.c_str(), &update.old, AT_SYMLINK_NOFOLLOW) == 0;
  struct stat read;
  if ((!update.exists && errno != ENOENT) ||
      (update.exists && ReadOnly(folder.Get(), update.name, update.old)) ||
      !ReadFileAt(folder.Get(), update.name, &update.text, &read)) {
    return false;
  }
  update.folder = std::move(folder);
  update_ = std::move(update);
  return true;
}

bool PosixPlatform::EndProfileUpdate(bool commit) {
  if (!update_.lock.Valid()) return false;
  // A file that korvu would not read back is not written: its records would be lost.
  bool readable = update_.text.size() <= static_cast<std::size_t>(kMaxFileSize);
  bool saved = !commit || (readable &&
                           ReplaceFile(update_.folder.Get(), update_.name, update_.text,
                                       update_.exists, update_.old) &&
                           SyncFolder(update_.folder.Get()));
  update_ = ProfileUpdate();
  return saved;
}

bool PosixPlatform::WriteProfileValue(const char* section, const char* key, const char* value,
                                      const char* fileName) {
  if (std::strpbrk(section, "\r\n") || std::strpbrk(key, "\r\n") || std::strpbrk(value, "\r\n"))
    return false;
  if (update_.lock.Valid()) {
    SetProfileValue(&update_.text, section, key, value);
    return true;
  }
  if (!BeginProfileUpdate(fileName)) return false;
  SetProfileValue(&update_.text, section, key, value);
  return EndProfileUpdate(true);
}

const std::string* PosixPlatform::ProfileText(const char* fileName) {
  if (update_.lock.Valid()) return &update_.text;
  // The reads of one run share one copy of the file while the file stays the same one.
  if (!SettleRun()) return nullptr;
  std::string path = ProfileFilePath(fileName);
  std::string name;
  Descriptor folder = path.empty() ? Descriptor() : WalkToEntry(path, kFollowLast, &name);
  struct stat info;
  Descriptor fd = folder.Valid() ? OpenPlainFileAt(folder.Get(), name, &info) : Descriptor();
  if (!fd.Valid()) return nullptr;
  if (read_.valid && read_.path == path && SameFile(info, read_.file)) return &read_.text;
  read_.sectionKnown = false;
  read_.valid = ReadOpenFile(fd.Get(), info, &read_.text);
  read_.path = path;
  read_.file = info;
  return read_.valid ? &read_.text : nullptr;
}

std::uint32_t PosixPlatform::ReadProfileValue(const char* section, const char* key,
                                              const char* defaultValue, char* buffer,
                                              std::uint32_t size, const char* fileName) {
  if (size == 0) return 0;
  std::string value;
  const std::string* text = ProfileText(fileName);
  bool found = false;
  if (text == &read_.text) {
    // The reads of one record ask for one section: it is looked for once.
    if (!read_.sectionKnown || read_.sectionName != section) {
      read_.sectionFound = FindProfileSection(*text, section, &read_.section);
      read_.sectionName = section;
      read_.sectionKnown = true;
    }
    found = read_.sectionFound && FindProfileValue(*text, read_.section, key, &value);
  } else if (text != nullptr) {
    found = FindProfileValue(*text, section, key, &value);
  }
  if (!found) {
    value = defaultValue != nullptr ? defaultValue : "";
    std::size_t last = value.find_last_not_of(' ');
    value.erase(last == std::string::npos ? 0 : last + 1);
  }
  std::size_t length = value.size() < size - 1 ? value.size() : size - 1;
  std::memcpy(buffer, value.data(), length);
  buffer[length] = '\0';
  return static_cast<std::uint32_t>(length);
}

}  // namespace korvu
