// Root's file-system identity in a user's folders: the folder's owner, taken on with setfsuid,
// setfsgid and that user's groups, and given back afterwards.
#include "platform/posix/file_identity.h"

#include <grp.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvu {

std::string FolderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

FileIdentity FolderIdentity(const std::string& folder) {
  FileIdentity identity;
  if (geteuid() != 0) return identity;
  // Any folder on the way that a user owns is one that user could have linked elsewhere.
  std::string path = folder;
  struct stat info;
  for (;;) {
    if (lstat(path.c_str(), &info) == 0 && info.st_uid != 0) break;
    std::string parent = FolderOf(path);
    if (parent == path) return identity;
    path = parent;
  }
  identity.other = true;
  identity.uid = info.st_uid;
  identity.gid = info.st_gid;
  identity.groups.assign(1, info.st_gid);
  const passwd* user = getpwuid(info.st_uid);
  if (user != nullptr) {
    identity.gid = user->pw_gid;
    int count = 64;
    identity.groups.assign(static_cast<std::size_t>(count), 0);
    if (getgrouplist(user->pw_name, user->pw_gid, identity.groups.data(), &count) < 0 &&
        count > 0) {
      identity.groups.assign(static_cast<std::size_t>(count), 0);
      if (getgrouplist(user->pw_name, user->pw_gid, identity.groups.data(), &count) < 0) count = 0;
    }
    identity.groups.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
    if (identity.groups.empty()) identity.groups.assign(1, user->pw_gid);
  }
  return identity;
}

ActingAs::ActingAs(const FileIdentity& identity) {
  if (!identity.other) return;
  int count = getgroups(0, nullptr);
  oldGroups_.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
  if (count < 0 || getgroups(count, oldGroups_.data()) != count ||
      setgroups(identity.groups.size(), identity.groups.data()) != 0) {
    ok_ = false;
    return;
  }
  switched_ = true;
  // The group first: once the user is taken on, root's right to change it is gone.
  oldGid_ = static_cast<gid_t>(setfsgid(identity.gid));
  oldUid_ = static_cast<uid_t>(setfsuid(identity.uid));
  // Each call returns the identity before it: asking again tells whether the change held.
  ok_ = static_cast<gid_t>(setfsgid(identity.gid)) == identity.gid &&
        static_cast<uid_t>(setfsuid(identity.uid)) == identity.uid;
}

ActingAs::~ActingAs() {
  if (!switched_) return;
  setfsuid(oldUid_);
  setfsgid(oldGid_);
  setgroups(oldGroups_.size(), oldGroups_.data());
}

}  // namespace korvu
