// Root acting for a user in that user's folders: the identity that file-system access takes
// (setfsuid and setfsgid), so that a link or folder the user planted cannot lead root's writes
// anywhere that user could not write.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace korvu {

/// The folder that holds path: "." for a bare name, "/" for a name at the root.
std::string FolderOf(const std::string& path);

/// Whom file operations in a folder act as.
struct FileIdentity {
  bool other = false;  // false: korvu's own identity, nothing to change
  uid_t uid = 0;
  gid_t gid = 0;
  std::vector<gid_t> groups;
};

/// When korvu runs as root: the user who owns the folder, or the nearest existing folder above
/// it that a user other than root owns (links in the last component not followed); else
/// korvu's own identity.
FileIdentity FolderIdentity(const std::string& folder);

/// Takes on the identity for file-system access while it lives and gives it back at the end.
class ActingAs {
 public:
  explicit ActingAs(const FileIdentity& identity);
  ~ActingAs();
  ActingAs(const ActingAs&) = delete;
  ActingAs& operator=(const ActingAs&) = delete;

  /// False when the identity could not be taken on: nothing may be written then.
  bool Ok() const { return ok_; }

 private:
  bool ok_ = true;
  bool switched_ = false;
  uid_t oldUid_ = 0;
  gid_t oldGid_ = 0;
  std::vector<gid_t> oldGroups_;
};

}  // namespace korvu
