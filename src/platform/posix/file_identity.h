// Whose rights a run uses in the files: a caller's run is the caller's from its first step;
// root's own run is root's until a path walk meets a user's component, then that user's for
// good (groups, gid and uid, real, effective and saved), so that nothing a user planted leads
// root further than that user, and nothing of root's is believed where others may change it.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

namespace korvu {

/// Shown every component that a path walk meets (a folder or a link), and every file whose
/// text names a path, before it is used. The run is settled first (SettleRun): a caller's run
/// is then the caller's, and one whose caller is in doubt goes no further. In root's own run,
/// while korvu still acts as root, a component owned by a user other than root makes the run
/// that user for good (with group 65534 and no other group when the user has no entry in the
/// password database). An owner that does not map into korvu's user namespace (shown as the
/// overflow user) is nobody to act as and changes nothing; nor does any component for a run
/// that is not root. False, with errno set, when nothing more may be done in the files.
bool ActAsOwnerOf(const struct stat& component);

/// Takes on the user for good: their groups (none but 65534 for a user without an entry in
/// the password database), then real, effective and saved gid and uid, which clears every
/// capability. False when any of it did not take.
bool BecomeUser(uid_t uid);

/// The identity the kernel judges file steps by: the file-system uid.
uid_t ActingUid();

/// True while korvu runs as root and still acts as root in the files.
bool ActingAsRoot();

/// True for a folder whose entries a group or others may rename or replace: a group or other
/// write bit without the sticky bit.
bool OthersMayChange(const struct stat& folder);

/// Whether a link found in the folder may be followed by the identity acting now: always in a
/// folder that only its owner may write; else only a link of that owner's or of the identity
/// acting (the kernel's protected_symlinks rule, which a walk that reads links itself would
/// bypass, kept in every folder that a group or others may write, sticky or not).
bool MayFollowLink(const struct stat& folder, const struct stat& link);

/// Whether root, still acting as root, may believe the entry it found in the folder: not when
/// the entry is root's and the folder is one that others may change, since anyone who may
/// write there could have put it there (a hard link to a file of root's, a folder of root's
/// renamed in). Always true once the identity is a user's.
bool TrustedEntry(const struct stat& folder, const struct stat& entry);

/// Whether uid maps into korvu's user namespace (always, outside of one).
bool MapsIntoNamespace(uid_t uid);

}  // namespace korvu
