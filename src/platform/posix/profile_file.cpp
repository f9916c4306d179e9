// The profile file on Linux: korvu.ini in the user's configuration folder. An update reads the
// file once under a lock file beside it, edits it in memory and replaces it whole through a
// temporary file and a rename, keeping its mode and owner; a link to it is followed. Root
// does all of it as the folder's owner; only plain files of a bounded size are read.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "platform/posix/capabilities.h"
#include "platform/posix/native_platform.h"
#include "platform/posix/profile_text.h"

namespace korvu {

namespace {

constexpr int kMaxLinks = 40;
constexpr char kTemporarySuffix[] = ".tmp";
constexpr char kLockSuffix[] = ".lock";

/// Creates the folder and any missing parents.
bool MakeFolders(const std::string& folder) {
  struct stat info;
  if (stat(folder.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
  std::string parent = FolderOf(folder);
  if (parent != folder && !MakeFolders(parent)) return false;
  return mkdir(folder.c_str(), 0777) == 0 || errno == EEXIST;
}

/// The file that path names once symbolic links are followed; it need not exist yet.
bool FollowLinks(std::string path, std::string* target) {
  for (int i = 0; i < kMaxLinks; ++i) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
      *target = path;
      return true;
    }
    char link[PATH_MAX];
    ssize_t length = readlink(path.c_str(), link, sizeof link);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof link) return false;
    std::string next(link, static_cast<std::size_t>(length));
    path = next[0] == '/' ? next : FolderOf(path) + "/" + next;
  }
  return false;
}

/// Room left behind a file's text for the few bytes that a save adds, so that its edits
/// need no second copy of the text.
constexpr std::size_t kEditRoom = 4096;

/// Reads the rest of an open plain file into text, sized from what fstat says; false for a
/// file larger than kMaxFileSize, or one that grows past it while it is read.
bool ReadOpenFile(int fd, const struct stat& info, std::string* text) {
  text->clear();
  if (!S_ISREG(info.st_mode) || info.st_size < 0 || info.st_size > kMaxFileSize) return false;
  text->reserve(static_cast<std::size_t>(info.st_size) + kEditRoom);
  constexpr std::size_t kChunk = 65536;
  for (;;) {
    std::size_t had = text->size();
    if (had > static_cast<std::size_t>(kMaxFileSize)) return false;
    text->resize(had + kChunk);
    ssize_t got = read(fd, &(*text)[had], kChunk);
    text->resize(had + (got > 0 ? static_cast<std::size_t>(got) : 0));
    if (got == 0) return true;
    if (got < 0 && errno != EINTR) return false;
  }
}

/// Opens a file for reading without waiting on a FIFO or a device, and keeps it only when it
/// is a plain file; info then says what fstat said. -1 with errno ENOENT when there is no
/// such file; any other file reads as a missing one (errno ENOENT too).
int OpenPlainFile(const std::string& path, struct stat* info) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  if (fstat(fd, info) != 0 || !S_ISREG(info->st_mode)) {
    close(fd);
    errno = ENOENT;
    return -1;
  }
  return fd;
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

/// Replaces the file by text so that a reader sees either the old or the new file whole. The
/// temporary file has one fixed name beside the file, so an interrupted rewrite leaves at most
/// that one behind, and the next rewrite takes its place.
bool ReplaceFile(const std::string& path, const std::string& text, bool exists,
                 const struct stat& old) {
  std::string temporary = path + kTemporarySuffix;
  unlink(temporary.c_str());
  int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  mode_t mode = exists ? (old.st_mode & 07777) : (0666 & ~CurrentUmask());
  bool written = (!exists || KeepOwner(fd, old)) && fchmod(fd, mode) == 0 && WriteAll(fd, text) &&
                 fsync(fd) == 0;
  written = close(fd) == 0 && written;
  if (!written || rename(temporary.c_str(), path.c_str()) != 0) {
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

/// Takes the lock that serialises every rewrite of the file, so that saves running at the
/// same time each see the file the one before them left: a lock file beside it that only its
/// owner can open (mode 0600), so no other user can hold it.
int LockFile(const std::string& path) {
  std::string name = path + kLockSuffix;
  int lock = open(name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                  0600);
  if (lock < 0) return -1;
  struct stat info;
  if (fstat(lock, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(lock);
    return -1;
  }
  while (flock(lock, LOCK_EX) != 0) {
    if (errno != EINTR) {
      close(lock);
      return -1;
    }
  }
  return lock;
}

/// A file that the profile functions would refuse to write: not a plain file, without any
/// write bit (the read-only attribute, which holds for root too), or not writable by the user.
bool ReadOnly(const std::string& path, const struct stat& info) {
  return !S_ISREG(info.st_mode) || info.st_size > kMaxFileSize || (info.st_mode & 0222) == 0 ||
         faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0;
}

/// Makes the folder's data and the rename in it last.
bool SyncFolder(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool synced = fsync(fd) == 0;
  close(fd);
  return synced;
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::string* text) {
  text->clear();
  struct stat info;
  int fd = OpenPlainFile(path, &info);
  if (fd < 0) return errno == ENOENT;
  bool read = ReadOpenFile(fd, info, text);
  close(fd);
  return read;
}

std::string ProfileFilePath(const char* fileName) {
  if (std::strchr(fileName, '/') != nullptr) return fileName;
  std::string config = ConfigFolder();
  if (config.empty()) return "";
  return config + "/korvu/" + fileName;
}

bool PosixPlatform::BeginProfileUpdate(const char* fileName) {
  DropCapabilities();
  if (update_.lock >= 0) return false;
  std::string path = ProfileFilePath(fileName);
  if (path.empty()) return false;
  ProfileUpdate update;
  update.identity = FolderIdentity(FolderOf(path));
  ActingAs owner(update.identity);
  std::string target;
  if (!owner.Ok() || !MakeFolders(FolderOf(path)) || !FollowLinks(path, &target) ||
      !MakeFolders(FolderOf(target))) {
    return false;
  }
  // Nothing is made beside a device, a FIFO or a folder that stands at the name.
  struct stat before;
  if (stat(target.c_str(), &before) == 0 && !S_ISREG(before.st_mode)) return false;
  int lock = LockFile(target);
  if (lock < 0) return false;
  update.lock = lock;
  update.path = target;
  update.exists = stat(target.c_str(), &update.old) == 0;
  if ((!update.exists && errno != ENOENT) || (update.exists && ReadOnly(target, update.old)) ||
      !ReadWholeFile(target, &update.text)) {
    close(lock);
    return false;
  }
  update_ = std::move(update);
  return true;
}

bool PosixPlatform::EndProfileUpdate(bool commit) {
  if (update_.lock < 0) return false;
  bool saved = true;
  if (commit) {
    ActingAs owner(update_.identity);
    saved = owner.Ok() && ReplaceFile(update_.path, update_.text, update_.exists, update_.old) &&
            SyncFolder(FolderOf(update_.path));
  }
  close(update_.lock);
  update_ = ProfileUpdate();
  return saved;
}

bool PosixPlatform::WriteProfileValue(const char* section, const char* key, const char* value,
                                      const char* fileName) {
  if (std::strpbrk(section, "\r\n") || std::strpbrk(key, "\r\n") || std::strpbrk(value, "\r\n"))
    return false;
  if (update_.lock >= 0) {
    SetProfileValue(&update_.text, section, key, value);
    return true;
  }
  if (!BeginProfileUpdate(fileName)) return false;
  SetProfileValue(&update_.text, section, key, value);
  return EndProfileUpdate(true);
}

const std::string* PosixPlatform::ProfileText(const char* fileName) {
  if (update_.lock >= 0) return &update_.text;
  // The reads of one run share one copy of the file while the file stays the same one.
  DropCapabilities();
  std::string path = ProfileFilePath(fileName);
  struct stat info;
  if (path.empty() || stat(path.c_str(), &info) != 0) return nullptr;
  if (read_.valid && read_.path == path && SameFile(info, read_.file)) return &read_.text;
  int fd = OpenPlainFile(path, &info);
  read_.sectionKnown = false;
  read_.valid = fd >= 0 && ReadOpenFile(fd, info, &read_.text);
  read_.path = path;
  read_.file = info;
  if (fd >= 0) close(fd);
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
