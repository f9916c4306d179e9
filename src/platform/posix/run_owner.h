// Whose run it is: decided once, from what made korvu root (sudo's, pkexec's or doas's caller,
// or the real user of a setuid korvu) and whether the environment is root's own, never from the
// environment's paths alone.
#pragma once

#include <sys/types.h>

namespace korvu {

enum class RunKind {
  kOwn,        // not root: the user's own run, in the user's own environment
  kOtherUser,  // not root, started for a user other than its caller (sudo -u): that user's
               // password entry gives HOME, and no XDG_* variable is read
  kRoot,       // root's own: root's own environment, or no caller, or root as the caller
  kCaller,     // root on behalf of a user, who is taken on for good before anything is done
  kNobody,     // root, with sources of the caller that disagree or make no sense: no file step
};

struct RunOwner {
  RunKind kind;
  uid_t caller;  // the user a kCaller run becomes
};

/// What a run starts with and what decides whose it is. A variable is null when unset.
struct RunFacts {
  uid_t realUid = 0;
  uid_t effectiveUid = 0;
  bool secure = false;  // the loader's AT_SECURE: setuid, or a file capability
  const char* home = nullptr;
  const char* configHome = nullptr;  // XDG_CONFIG_HOME
  const char* dataHome = nullptr;    // XDG_DATA_HOME
  const char* desktopDir = nullptr;  // XDG_DESKTOP_DIR
  const char* sudoUid = nullptr;     // SUDO_UID
  const char* pkexecUid = nullptr;   // PKEXEC_UID
  const char* doasUser = nullptr;    // DOAS_USER
  bool loginSet = false;
  uid_t loginUid = 0;
};

/// Decides whose run it is, looking users up in the password database:
/// - a setuid root run (real and effective uid differ, or secure) is its real user's; no
///   variable is read;
/// - a root run whose HOME is root's home in the password database, as text (or unset), and
///   whose XDG_CONFIG_HOME, XDG_DATA_HOME and XDG_DESKTOP_DIR are unset, not absolute, or
///   their defaults under that home, is root's own, whoever called;
/// - any other root run takes its caller from SUDO_UID, PKEXEC_UID and DOAS_USER, with the
///   login uid as a witness where it is set: every one present must name the same user that
///   exists (a plain decimal uid; a name for DOAS_USER), else the run is kNobody's. With no
///   variable present there is no caller; no caller, or root, makes it root's own run;
/// - a run that is not root is its own, unless it is setuid or one of those variables names
///   someone other than the effective user, or disagrees (sudo -u): then kOtherUser.
RunOwner DecideRunOwner(const RunFacts& facts);

/// Decides this process's run from its ids, auxiliary vector, environment and login uid, as
/// they are now (nothing before the first step changes them). Returns the decision, which
/// ThisRun then gives.
const RunOwner& DecideThisRun();

/// This process's run as last decided (decided now when it has not been yet).
const RunOwner& ThisRun();

/// Gives up what the run no longer needs, before any step but the opening of an echo socket: a
/// file's capabilities, and for a caller's run root itself (the caller is taken on for good),
/// for a kNobody run too (user and group 65534). True when the run may go on to its file
/// steps; false for a kNobody run and when the caller could not be taken on.
bool SettleRun();

}  // namespace korvu
