// The run's identity in the files: the caller's, or root's until a path walk meets a user's
// component, then that user's for good, taken on with setgroups, setresgid and setresuid.
#include "platform/posix/file_identity.h"

#include <grp.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/posix/run_owner.h"

namespace korvu {

namespace {

/// The group of a user who has no entry in the password database: nobody's, with no rights.
constexpr gid_t kNoGroup = 65534;

/// The groups a user belongs to, their primary group first; none for a user without an entry
/// in the password database, whose group is then kNoGroup.
std::vector<gid_t> GroupsOf(uid_t uid, gid_t* primary) {
  const passwd* user = getpwuid(uid);
  if (user == nullptr) {
    *primary = kNoGroup;
    return {};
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

}  // namespace

bool BecomeUser(uid_t uid) {
  gid_t gid = 0;
  std::vector<gid_t> groups = GroupsOf(uid, &gid);
  // The groups and the gid first: once the uid is the user's, root's right to change them is
  // gone.
  if (setgroups(groups.size(), groups.data()) != 0 || setresgid(gid, gid, gid) != 0 ||
      setresuid(uid, uid, uid) != 0)
    return false;
  uid_t ruid = 0, euid = 0, suid = 0;
  gid_t rgid = 0, egid = 0, sgid = 0;
  return getresuid(&ruid, &euid, &suid) == 0 && getresgid(&rgid, &egid, &sgid) == 0 &&
         ruid == uid && euid == uid && suid == uid && rgid == gid && egid == gid && sgid == gid;
}

uid_t ActingUid() {
  // setfsuid with an id that cannot be one changes nothing and tells the one in force.
  return static_cast<uid_t>(setfsuid(static_cast<uid_t>(-1)));
}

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

bool ActingAsRoot() { return geteuid() == 0 && ActingUid() == 0; }

bool OthersMayChange(const struct stat& folder) {
  return (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (folder.st_mode & S_ISVTX) == 0;
}

bool MayFollowLink(const struct stat& folder, const struct stat& link) {
  return (folder.st_mode & (S_IWGRP | S_IWOTH)) == 0 || link.st_uid == folder.st_uid ||
         link.st_uid == ActingUid();
}

bool TrustedEntry(const struct stat& folder, const struct stat& entry) {
  return entry.st_uid != 0 || !OthersMayChange(folder) || !ActingAsRoot();
}

bool ActAsOwnerOf(const struct stat& component) {
  if (!SettleRun()) {
    errno = EPERM;
    return false;
  }
  if (!ActingAsRoot()) return true;
  if (component.st_uid == 0 || !MapsIntoNamespace(component.st_uid)) return true;
  return BecomeUser(component.st_uid);
}

}  // namespace korvu
