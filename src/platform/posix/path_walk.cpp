// The path walk: from "/" by descriptors, links read and walked on with a bounded count,
// missing folders made on request, every component's owner shown to ActAsOwnerOf first and
// every entry judged against the folder that holds it.
#include "platform/posix/path_walk.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <deque>

#include "platform/posix/file_identity.h"

namespace korvu {

namespace {

constexpr int kMaxLinks = 40;

/// The components of a path, in order, without empty ones and ".".
std::deque<std::string> Components(const std::string& path) {
  std::deque<std::string> parts;
  for (std::size_t begin = 0, end; begin <= path.size(); begin = end + 1) {
    end = path.find('/', begin);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(begin, end - begin);
    if (!part.empty() && part != ".") parts.push_back(part);
  }
  return parts;
}

/// Whether the entry of the folder may be used: believed (TrustedEntry) and shown to
/// ActAsOwnerOf. errno is EPERM when not.
bool Admit(const struct stat& folder, const struct stat& entry) {
  errno = 0;
  if (TrustedEntry(folder, entry) && ActAsOwnerOf(entry)) return true;
  if (errno == 0) errno = EPERM;
  return false;
}

/// Whether the link in the folder may be followed (MayFollowLink); errno is EACCES, as the
/// kernel's own rule gives, when not.
bool MayFollow(const struct stat& folder, const struct stat& link) {
  if (MayFollowLink(folder, link)) return true;
  errno = EACCES;
  return false;
}

/// Opens a folder or a link in the folder at (described by atInfo), without following it,
/// and admits it; a link only when it may be followed.
Descriptor OpenComponent(int at, const struct stat& atInfo, const std::string& name,
                         struct stat* info) {
  Descriptor fd(openat(at, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.Valid()) return fd;
  if (fstat(fd.Get(), info) != 0 || (S_ISLNK(info->st_mode) && !MayFollow(atInfo, *info)) ||
      !Admit(atInfo, *info))
    return Descriptor();
  return fd;
}

/// "/", shown to ActAsOwnerOf like any other folder; info describes it.
Descriptor OpenTop(struct stat* info) {
  Descriptor fd(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!fd.Valid()) return fd;
  if (fstat(fd.Get(), info) != 0 || !Admit(*info, *info)) return Descriptor();
  return fd;
}

/// Puts the components of the link's text in front of those still to walk; false for a link
/// that cannot be read, and past the bound.
bool FollowLink(int link, int* links, std::deque<std::string>* parts, bool* absolute) {
  if (++*links > kMaxLinks) {
    errno = ELOOP;
    return false;
  }
  char text[PATH_MAX];
  ssize_t length = readlinkat(link, "", text, sizeof text);
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof text) {
    if (length >= 0) errno = ENAMETOOLONG;
    return false;
  }
  std::string target(text, static_cast<std::size_t>(length));
  std::deque<std::string> more = Components(target);
  parts->insert(parts->begin(), more.begin(), more.end());
  *absolute = target[0] == '/';
  return true;
}

}  // namespace

void Descriptor::Reset(int fd) {
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
}

Descriptor WalkToEntry(const std::string& path, unsigned options, std::string* name) {
  std::string whole = path;
  if (whole.empty()) {
    errno = ENOENT;
    return Descriptor();
  }
  if (whole[0] != '/') {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr) return Descriptor();
    whole = std::string(cwd) + "/" + whole;
  }
  std::deque<std::string> parts = Components(whole);
  struct stat atInfo;
  Descriptor at = OpenTop(&atInfo);
  int links = 0;
  while (at.Valid() && !parts.empty()) {
    std::string part = parts.front();
    parts.pop_front();
    bool last = parts.empty();
    struct stat info;
    bool absolute = false;
    if (last && part != "..") {
      if ((options & kFollowLast) != 0) {
        Descriptor entry(openat(at.Get(), part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (entry.Valid() && fstat(entry.Get(), &info) == 0 && S_ISLNK(info.st_mode)) {
          if (!MayFollow(atInfo, info) || !Admit(atInfo, info) ||
              !FollowLink(entry.Get(), &links, &parts, &absolute))
            return Descriptor();
          if (absolute) at = OpenTop(&atInfo);
          continue;
        }
      }
      // Root does not work in a folder that others may change: what it made or found there
      // could be swapped under it.
      if (ActingAsRoot() && OthersMayChange(atInfo)) {
        errno = EPERM;
        return Descriptor();
      }
      *name = part;
      return at;
    }
    Descriptor next = OpenComponent(at.Get(), atInfo, part, &info);
    if (!next.Valid() && errno == ENOENT && (options & kMakeFolders) != 0 && part != "..") {
      // The folder that would hold the new one is judged first: root makes nothing where
      // others may change it.
      if (ActingAsRoot() && OthersMayChange(atInfo)) {
        errno = EPERM;
        return Descriptor();
      }
      // A folder that someone else made first is opened and judged like any other.
      if (mkdirat(at.Get(), part.c_str(), 0700) != 0 && errno != EEXIST) return Descriptor();
      next = OpenComponent(at.Get(), atInfo, part, &info);
    }
    if (!next.Valid()) return next;
    if (S_ISLNK(info.st_mode)) {
      if (!FollowLink(next.Get(), &links, &parts, &absolute)) return Descriptor();
      if (absolute) at = OpenTop(&atInfo);
    } else if (S_ISDIR(info.st_mode)) {
      at = std::move(next);
      atInfo = info;
    } else {
      errno = ENOTDIR;
      return Descriptor();
    }
  }
  if (at.Valid()) errno = EISDIR;  // the path names no entry in a folder: "/" or ".."
  return Descriptor();
}

Descriptor OpenPlainFileAt(int folder, const std::string& name, struct stat* info, int access) {
  Descriptor entry(openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (!entry.Valid()) return entry;
  if (fstat(entry.Get(), info) != 0 || !S_ISREG(info->st_mode)) {
    errno = ENOENT;
    return Descriptor();
  }
  // Opened again through the descriptor, so what opens is the file that was checked.
  char self[32];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", entry.Get());
  Descriptor file(open(self, access | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file.Valid() && errno == ENOENT) {
    // Without /proc: by name, then the same file is made sure of.
    file.Reset(
        openat(folder, name.c_str(), access | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  }
  struct stat opened;
  if (file.Valid() && (fstat(file.Get(), &opened) != 0 || opened.st_dev != info->st_dev ||
                       opened.st_ino != info->st_ino)) {
    errno = ENOENT;
    return Descriptor();
  }
  if (file.Valid()) *info = opened;
  return file;
}

}  // namespace korvu
