// Whose run it is: the root shell's own environment, the caller that sudo, pkexec or doas
// names (every source present agreeing), the real user of a setuid run; and what a run gives up
// before its first step.
#include "platform/posix/run_owner.h"

#include <pwd.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/posix/capabilities.h"
#include "platform/posix/file_identity.h"
#include "platform/posix/login_user.h"

namespace korvu {

namespace {

/// The group, and user, a kNobody run becomes: nobody's, with no rights of anyone's.
constexpr uid_t kNobodyUser = 65534;

/// The user id a variable names: a plain decimal number of a user that exists.
bool UserIdFromText(const char* text, uid_t* uid) {
  std::size_t length = std::strlen(text);
  if (length == 0 || length > 10 || std::strspn(text, "0123456789") != length) return false;
  unsigned long long value = std::strtoull(text, nullptr, 10);
  if (value >= static_cast<uid_t>(-1)) return false;
  *uid = static_cast<uid_t>(value);
  return getpwuid(*uid) != nullptr;
}

bool UserIdFromName(const char* name, uid_t* uid) {
  const passwd* entry = name[0] != '\0' ? getpwnam(name) : nullptr;
  if (entry == nullptr) return false;
  *uid = entry->pw_uid;
  return true;
}

/// The sources of the caller that a run carries.
enum class Callers { kNone, kOne, kConflict };

/// What is known of the caller so far, given one more source: whether it named a user, and
/// which.
Callers Witness(Callers soFar, uid_t* caller, bool named, uid_t uid) {
  if (!named || soFar == Callers::kConflict) return Callers::kConflict;
  if (soFar == Callers::kOne && uid != *caller) return Callers::kConflict;
  *caller = uid;
  return Callers::kOne;
}

/// The caller the variables name (SUDO_UID, PKEXEC_UID, DOAS_USER), the login uid witnessing.
Callers CallerOf(const RunFacts& facts, uid_t* caller) {
  Callers callers = Callers::kNone;
  uid_t uid = 0;
  bool named = false;
  if (facts.sudoUid != nullptr) {
    named = UserIdFromText(facts.sudoUid, &uid);
    callers = Witness(callers, caller, named, uid);
  }
  if (facts.pkexecUid != nullptr) {
    named = UserIdFromText(facts.pkexecUid, &uid);
    callers = Witness(callers, caller, named, uid);
  }
  if (facts.doasUser != nullptr) {
    named = UserIdFromName(facts.doasUser, &uid);
    callers = Witness(callers, caller, named, uid);
  }
  // The login uid alone names nobody: an unset one may be written by anyone.
  if (callers != Callers::kNone && facts.loginSet) {
    named = getpwuid(facts.loginUid) != nullptr;
    callers = Witness(callers, caller, named, facts.loginUid);
  }
  return callers;
}

/// Whether a variable leaves a folder at its default: unset, not an absolute path (which korvu
/// ignores), or that very default as text.
bool AtDefault(const char* value, const std::string& fallback) {
  return value == nullptr || value[0] != '/' || fallback == value;
}

/// Whether the environment is root's own: HOME root's home, the XDG folders their defaults.
bool RootEnvironment(const RunFacts& facts) {
  const passwd* root = getpwuid(0);
  if (root == nullptr || root->pw_dir == nullptr || root->pw_dir[0] != '/') return false;
  std::string home = root->pw_dir;
  bool homeIsRoots = facts.home == nullptr || facts.home[0] == '\0' || home == facts.home;
  return homeIsRoots && AtDefault(facts.configHome, home + "/.config") &&
         AtDefault(facts.dataHome, home + "/.local/share") &&
         AtDefault(facts.desktopDir, home + "/Desktop");
}

RunFacts FactsOfThisProcess() {
  RunFacts facts;
  facts.realUid = getuid();
  facts.effectiveUid = geteuid();
  facts.secure = getauxval(AT_SECURE) != 0;
  facts.home = std::getenv("HOME");
  facts.configHome = std::getenv("XDG_CONFIG_HOME");
  facts.dataHome = std::getenv("XDG_DATA_HOME");
  facts.desktopDir = std::getenv("XDG_DESKTOP_DIR");
  facts.sudoUid = std::getenv("SUDO_UID");
  facts.pkexecUid = std::getenv("PKEXEC_UID");
  facts.doasUser = std::getenv("DOAS_USER");
  facts.loginSet = LoginUid(&facts.loginUid);
  return facts;
}

}  // namespace

RunOwner DecideRunOwner(const RunFacts& facts) {
  uid_t caller = 0;
  if (facts.effectiveUid != 0) {
    // A setuid run is made for its effective user by its real one. Otherwise the variables may
    // say so (sudo -u); they can only take the environment away, so even a run with a file
    // capability reads them.
    if (facts.realUid != facts.effectiveUid) return {RunKind::kOtherUser, 0};
    Callers callers = CallerOf(facts, &caller);
    bool other =
        callers == Callers::kConflict || (callers == Callers::kOne && caller != facts.effectiveUid);
    return {other ? RunKind::kOtherUser : RunKind::kOwn, 0};
  }
  if (facts.secure || facts.realUid != 0) {
    if (facts.realUid == 0) return {RunKind::kRoot, 0};
    return {RunKind::kCaller, facts.realUid};
  }
  // Without a variable there is no caller, and the password database need not be read.
  bool named = facts.sudoUid != nullptr || facts.pkexecUid != nullptr || facts.doasUser != nullptr;
  if (!named || RootEnvironment(facts)) return {RunKind::kRoot, 0};
  switch (CallerOf(facts, &caller)) {
    case Callers::kNone:
      return {RunKind::kRoot, 0};
    case Callers::kConflict:
      return {RunKind::kNobody, kNobodyUser};
    case Callers::kOne:
      break;
  }
  if (caller == 0) return {RunKind::kRoot, 0};
  return {RunKind::kCaller, caller};
}

namespace {

/// The decision once made: whose run it is does not change with what the run itself does.
RunOwner decided = {RunKind::kRoot, 0};
bool isDecided = false;

}  // namespace

const RunOwner& DecideThisRun() {
  decided = DecideRunOwner(FactsOfThisProcess());
  isDecided = true;
  return decided;
}

const RunOwner& ThisRun() { return isDecided ? decided : DecideThisRun(); }

bool SettleRun() {
  DropCapabilities();
  const RunOwner& run = ThisRun();
  switch (run.kind) {
    case RunKind::kCaller:
      return geteuid() != 0 || BecomeUser(run.caller);
    case RunKind::kNobody:
      if (geteuid() == 0) BecomeUser(kNobodyUser);
      return false;
    default:
      return true;
  }
}

}  // namespace korvu
