// Root acting for a user: the file-system identity of the run (setfsuid, setfsgid and the
// user's groups), lowered once to the first owner other than root that a path walk meets and
// never raised again, so that nothing a user planted leads root further than that user.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

namespace korvu {

/// Shown every component that a path walk meets (a folder or a link) before it is used. When
/// korvu runs as root and still acts as root, a component owned by a user other than root
/// makes every later file step of the run act as that user: their uid, primary group and
/// groups (the component's group when the user has no entry). Once lowered, the identity
/// never changes again. An owner that does not map into korvu's user namespace (shown as the
/// overflow user) is nobody to act as and changes nothing; nor does any component for a run
/// that is not root. False when the identity could not be taken on: nothing more may be done
/// in the files then.
bool ActAsOwnerOf(const struct stat& component);

/// Whether uid maps into korvu's user namespace (always, outside of one).
bool MapsIntoNamespace(uid_t uid);

}  // namespace korvu
