// The run's file-system identity: root's until a path walk meets a user's component, then that
// user's for good, taken on with setgroups, setfsgid and setfsuid.
#include "platform/posix/file_identity.h"

#include <grp.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

namespace korvu {

namespace {

/// The groups a user belongs to, their primary group first; the component's group alone for
/// an owner without an entry in the password database.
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

bool ActAsOwnerOf(const struct stat& component) {
  if (geteuid() != 0) return true;
  // setfsuid with an id that cannot be one changes nothing and tells the current one.
  if (static_cast<uid_t>(setfsuid(static_cast<uid_t>(-1))) != 0) return true;
  if (component.st_uid == 0 || !MapsIntoNamespace(component.st_uid)) return true;
  gid_t gid = 0;
  std::vector<gid_t> groups = GroupsOf(component.st_uid, component.st_gid, &gid);
  if (setgroups(groups.size(), groups.data()) != 0) return false;
  // The group first: once the user is taken on, root's right to change it is gone.
  setfsgid(gid);
  setfsuid(component.st_uid);
  return static_cast<gid_t>(setfsgid(static_cast<gid_t>(-1))) == gid &&
         static_cast<uid_t>(setfsuid(static_cast<uid_t>(-1))) == component.st_uid;
}

}  // namespace korvu
