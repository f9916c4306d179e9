// Walking a path from the top, one component at a time, by folder descriptors: the one way
// the Linux backend reaches a user's files.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <string>

namespace korvu {

/// A descriptor that closes itself.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { Reset(); }
  Descriptor(Descriptor&& other) noexcept : fd_(other.Release()) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  int Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Reset(int fd = -1);

 private:
  int fd_;
};

/// Options of a walk.
enum WalkOption : unsigned {
  kMakeFolders = 1,  // make each missing folder (0700) and walk on into it
  kFollowLast = 2,   // a link at the last component is followed too
};

/// Walks path from "/" (a relative path from the working folder's path) one component at a
/// time: each is opened with O_PATH|O_NOFOLLOW beside the folder descriptor held so far and
/// shown to ActAsOwnerOf before it is used; a link, followed only as MayFollowLink allows, is
/// read from its own descriptor and its text walked on from the folder that holds it (or from
/// "/"), at most 40 links in all. A missing folder is made only where root, acting as root,
/// does not stand in a folder that others may change. Returns
/// the O_PATH descriptor of the folder that holds the last component, whose name goes to
/// *name (it need not exist); with kFollowLast, of the folder that holds the link's target.
/// An invalid descriptor, with errno set, when a component is missing (and not to be made),
/// not a folder, not to be entered by the identity in force, or when the path has no last
/// name. Nothing is looked up by its path again afterwards: later steps use the descriptor.
Descriptor WalkToEntry(const std::string& path, unsigned options, std::string* name);

/// Opens the plain file name in the folder (O_RDONLY, or O_RDWR as access says), without
/// opening anything else: the entry is taken with O_PATH (no FIFO waits, no device's open
/// runs), its type checked, and only a plain file is opened, through that same descriptor.
/// info then says what fstat said. Invalid with errno ENOENT for a missing entry and for
/// anything that is not a plain file (a link included); with the open's errno otherwise.
Descriptor OpenPlainFileAt(int folder, const std::string& name, struct stat* info,
                           int access = O_RDONLY);

}  // namespace korvu
