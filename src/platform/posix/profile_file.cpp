// The profile file on Linux: korvu.ini in the user's configuration folder. An update reads the
// file once under a lock on its folder, edits it in memory and replaces it whole through a
// temporary file and a rename, keeping its mode and owner; a link to it is followed.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "platform/posix/native_platform.h"
#include "platform/posix/profile_text.h"

namespace korvu {

namespace {

constexpr int kMaxLinks = 40;
constexpr char kTemporarySuffix[] = ".tmp";

std::string Folder(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

/// Creates the folder and any missing parents.
bool MakeFolders(const std::string& folder) {
  struct stat info;
  if (stat(folder.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
  std::string parent = Folder(folder);
  if (parent != folder && !MakeFolders(parent)) return false;
  return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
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
    path = next[0] == '/' ? next : Folder(path) + "/" + next;
  }
  return false;
}

/// Room left behind a file's text for the few bytes that a save adds, so that its edits
/// need no second copy of the text.
constexpr std::size_t kEditRoom = 4096;

/// Reads the rest of an open file into text, sized from what fstat says.
bool ReadOpenFile(int fd, const struct stat& info, std::string* text) {
  text->clear();
  text->reserve(static_cast<std::size_t>(info.st_size) + kEditRoom);
  char chunk[65536];
  ssize_t got;
  while ((got = read(fd, chunk, sizeof chunk)) != 0) {
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text->append(chunk, static_cast<std::size_t>(got));
  }
  return true;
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
  mode_t mode = exists ? (old.st_mode & 07777) : 0644;
  bool written = (!exists || KeepOwner(fd, old)) && fchmod(fd, mode) == 0 && WriteAll(fd, text) &&
                 fsync(fd) == 0;
  written = close(fd) == 0 && written;
  if (!written || rename(temporary.c_str(), path.c_str()) != 0) {
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

/// Takes the lock on the folder that serialises every rewrite of the files in it, so that
/// saves running at the same time each see the file the one before them left.
int LockFolder(const std::string& folder) {
  int lock = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (lock < 0) return -1;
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
  return !S_ISREG(info.st_mode) || (info.st_mode & 0222) == 0 || access(path.c_str(), W_OK) != 0;
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::string* text) {
  text->clear();
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT;
  struct stat info;
  bool read = fstat(fd, &info) == 0 && ReadOpenFile(fd, info, text);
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
  if (update_.lock >= 0) return false;
  std::string path = ProfileFilePath(fileName);
  std::string target;
  if (path.empty() || !MakeFolders(Folder(path)) || !FollowLinks(path, &target) ||
      !MakeFolders(Folder(target))) {
    return false;
  }
  int lock = LockFolder(Folder(target));
  if (lock < 0) return false;
  ProfileUpdate update;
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
  bool saved = !commit || (ReplaceFile(update_.path, update_.text, update_.exists, update_.old) &&
                           fsync(update_.lock) == 0);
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
  std::string path = ProfileFilePath(fileName);
  struct stat info;
  if (path.empty() || stat(path.c_str(), &info) != 0) return nullptr;
  if (read_.valid && read_.path == path && SameFile(info, read_.file)) return &read_.text;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  read_.sectionKnown = false;
  read_.valid = fd >= 0 && fstat(fd, &info) == 0 && ReadOpenFile(fd, info, &read_.text);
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
