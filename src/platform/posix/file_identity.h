// Whose rights a root run uses in the files: the logged-in user's from the first file step
// when a user logged in; else root's until a path walk meets a user's component, then that
// user's for good (setfsuid, setfsgid and the user's groups), so that nothing a user planted
// leads root further than that user, and nothing of root's is believed where others may
// change it.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

namespace korvu {

/// Shown every component that a path walk meets (a folder or a link), and every file whose
/// text names a path, before it is used. A root run whose login uid is a user other than root
/// takes on that user (their uid, primary group and groups) at the first call, whatever the
/// component. Otherwise, while korvu runs as root and still acts as root, a component owned
/// by a user other than root makes every later file step of the run act as that user (the
/// component's group when the user has no entry in the password database). Once lowered, the
/// identity never changes again. An owner that does not map into korvu's user namespace
/// (shown as the overflow user) is nobody to act as and changes nothing; nor does any
/// component for a run that is not root. False when the identity could not be taken on:
/// nothing more may be done in the files then.
bool ActAsOwnerOf(const struct stat& component);

/// True while korvu runs as root and still acts as root in the files.
bool ActingAsRoot();

/// True for a folder whose entries a group or others may rename or replace: a group or other
/// write bit without the sticky bit.
bool OthersMayChange(const struct stat& folder);

/// Whether root, still acting as root, may believe the entry it found in the folder: not when
/// the entry is root's and the folder is one that others may change, since anyone who may
/// write there could have put it there (a hard link to a file of root's, a folder of root's
/// renamed in). Always true once the identity is a user's.
bool TrustedEntry(const struct stat& folder, const struct stat& entry);

/// Whether uid maps into korvu's user namespace (always, outside of one).
bool MapsIntoNamespace(uid_t uid);

}  // namespace korvu
