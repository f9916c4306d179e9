// The run's file-system identity: the login user's, or root's until a path walk meets a user's
// component, then that user's for good, taken on with setgroups, setfsgid and setfsuid.
#include "platform/posix/file_identity.h"

#include <grp.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "platform/posix/login_user.h"

namespace korvu {

namespace {

/// The group of a user who has no entry in the password database: nobody's, with no rights.
constexpr gid_t kNoGroup = 65534;

/// The groups a user belongs to, their primary group first; the fallback group alone for a
/// user without an entry in the password database.
std::vector<gid_t> GroupsOf(uid_t uid, gid_t fallback, gid_t* primary) {
  const passwd* user = getpwuid(uid);
  if (user == nullptr) {
    *primary = fallback;
    return {fallback};
  }
  *primary = user->pw_gid;
  int count = 64;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  if (getgrouplist(user->pw_name, user->pw_gid, groups.data(), &count) < 0 && count > 0) {
    groups.assign(static_cast<std::size_t>(count), 0);
    if (getgrouplist(user->pw_name, user->pw_gid, groups.data(), &count) < 0) count = 0;
  }
  groups.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
  if (groups.empty()) groups.assign(1, user->pw_gid);
  return groups;
}

/// The file-system uid in force: setfsuid with an id that cannot be one changes nothing and
/// tells the current one.
uid_t FileSystemUid() { return static_cast<uid_t>(setfsuid(static_cast<uid_t>(-1))); }

/// Takes on the user for every later file step; false when it did not fully take.
bool TakeOn(uid_t uid, gid_t fallbackGroup) {
  gid_t gid = 0;
  std::vector<gid_t> groups = GroupsOf(uid, fallbackGroup, &gid);
  if (setgroups(groups.size(), groups.data()) != 0) return false;
  // The group first: once the user is taken on, root's right to change it is gone.
  setfsgid(gid);
  setfsuid(uid);
  return static_cast<gid_t>(setfsgid(static_cast<gid_t>(-1))) == gid && FileSystemUid() == uid;
}

}  // namespace

bool MapsIntoNamespace(uid_t uid) {
  std::FILE* map = std::fopen("/proc/self/uid_map", "re");
  if (map == nullptr) return true;
  unsigned long inside = 0, outside = 0, count = 0;
  bool maps = false;
  while (!maps && std::fscanf(map, "%lu %lu %lu", &inside, &outside, &count) == 3)
    maps = uid >= inside && uid - inside < count;
  std::fclose(map);
  return maps;
}

bool ActingAsRoot() { return geteuid() == 0 && FileSystemUid() == 0; }

bool OthersMayChange(const struct stat& folder) {
  return (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (folder.st_mode & S_ISVTX) == 0;
}

bool TrustedEntry(const struct stat& folder, const struct stat& entry) {
  return entry.st_uid != 0 || !OthersMayChange(folder) || !ActingAsRoot();
}

bool ActAsOwnerOf(const struct stat& component) {
  if (!ActingAsRoot()) return true;
  uid_t login = 0;
  if (LoginUser(&login)) return TakeOn(login, kNoGroup);
  if (component.st_uid == 0 || !MapsIntoNamespace(component.st_uid)) return true;
  return TakeOn(component.st_uid, component.st_gid);
}

}  // namespace korvu
