// Whose run it is, decided from the ids, the loader's secure mode, HOME and XDG_*, and the
// callers that sudo, pkexec, doas and the login uid name.
#include "platform/posix/run_owner.h"

#include <gtest/gtest.h>
#include <pwd.h>

#include <string>

namespace korvu {
namespace {

// One row of the decision table: a label printed on failure, the facts fed in, and the expected
// kind and caller uid. The caller is 0 wherever no caller is expected and 65534 in every kNobody
// row.
struct Case {
  const char* what;
  RunFacts facts;
  RunKind kind;
  uid_t caller;
};

/// Root's run with the given HOME, and what makes it so.
RunFacts Root(const char* home) {
  // Only home is set. Every case below relies on the other defaults describing a run by root
  // itself with no caller variables, so each case names just what it adds.
  RunFacts facts;
  facts.home = home;
  return facts;
}

TEST(RunOwnerTest, DecidesFromWhatMadeTheRunRoot) {
  // Root's home comes from the passwd database rather than a fixed path. The assertion stops the
  // test when uid 0 has no entry, because the pointer is dereferenced next.
  const passwd* root = getpwuid(0);
  ASSERT_NE(root, nullptr);
  const std::string rootHome = root->pw_dir;
  const std::string rootDesktop = rootHome + "/Desktop", rootConfig = rootHome + "/.config";
  // Both spellings name root's home directory with different text. For a home of /root, doubled is
  // //root and dotted is /root/., and the table expects each to count as another environment.
  const std::string doubled = "/" + rootHome, dotted = rootHome + "/.";
  const char* user = "/home/user";
  // A typed null pointer, so Root(none) models HOME being unset.
  const char* none = nullptr;
  // Takes the facts by value, applies the change and returns the copy, so every row starts from a
  // fresh Root result and no row shares state with another.
  auto with = [](RunFacts facts, auto change) {
    change(facts);
    return facts;
  };
  // These are the expected caller uids. SUDO_UID "1" expects kDaemon, and so does DOAS_USER
  // "daemon", so that row relies on the passwd database resolving the name daemon to uid 1.
  const uid_t kDaemon = 1, kBin = 2;
  const Case cases[] = {
      // Root's own environment: root's records, whoever called.
      {"sudo -i", with(Root(rootHome.c_str()), [](RunFacts& f) { f.sudoUid = "1"; }),
       RunKind::kRoot, 0},
      {"HOME unset", with(Root(none), [](RunFacts& f) { f.sudoUid = "1"; }), RunKind::kRoot, 0},
      {"XDG_* at their defaults",
       with(Root(rootHome.c_str()),
            [&](RunFacts& f) {
              f.sudoUid = "1";
              f.configHome = rootConfig.c_str();
              f.desktopDir = rootDesktop.c_str();
              f.dataHome = "relative";  // ignored as it is by the folders
            }),
       RunKind::kRoot, 0},
      {"pkexec", with(Root(rootHome.c_str()), [](RunFacts& f) { f.pkexecUid = "1"; }),
       RunKind::kRoot, 0},
      // HOME is compared as text: another spelling is another environment.
      {"HOME //root", with(Root(doubled.c_str()), [](RunFacts& f) { f.sudoUid = "1"; }),
       RunKind::kCaller, kDaemon},
      {"HOME /root/.", with(Root(dotted.c_str()), [](RunFacts& f) { f.sudoUid = "1"; }),
       RunKind::kCaller, kDaemon},
      {"root's HOME, XDG_DESKTOP_DIR elsewhere",
       with(Root(rootHome.c_str()),
            [](RunFacts& f) {
              f.sudoUid = "1";
              // Root's own HOME with the desktop folder outside it is enough to treat the
              // environment as the caller's.
              f.desktopDir = "/etc/bash_completion.d";
            }),
       RunKind::kCaller, kDaemon},
      // No caller, or root: root's own run. The login uid alone names nobody.
      {"no source", Root(user), RunKind::kRoot, 0},
      {"the login uid alone",
       with(Root(user), [](RunFacts& f) { f.loginSet = true, f.loginUid = 1; }), RunKind::kRoot, 0},
      {"SUDO_UID 0", with(Root(user), [](RunFacts& f) { f.sudoUid = "0"; }), RunKind::kRoot, 0},
      // A caller: the sources present agree.
      {"sudo -E", with(Root(user), [](RunFacts& f) { f.sudoUid = "1"; }), RunKind::kCaller,
       kDaemon},
      {"sudo -E, the login uid the same",
       with(Root(user), [](RunFacts& f) { f.sudoUid = "1", f.loginSet = true, f.loginUid = 1; }),
       RunKind::kCaller, kDaemon},
      {"PKEXEC_UID", with(Root(user), [](RunFacts& f) { f.pkexecUid = "2"; }), RunKind::kCaller,
       kBin},
      {"DOAS_USER", with(Root(user), [](RunFacts& f) { f.doasUser = "daemon"; }), RunKind::kCaller,
       kDaemon},
      // Sources that disagree or make no sense: nobody's run.
      {"the login uid root's",
       with(Root(user), [](RunFacts& f) { f.sudoUid = "1", f.loginSet = true, f.loginUid = 0; }),
       RunKind::kNobody, 65534},
      {"the login uid another's",
       with(Root(user), [](RunFacts& f) { f.sudoUid = "1", f.loginSet = true, f.loginUid = 2; }),
       RunKind::kNobody, 65534},
      {"SUDO_UID 0 kept by doas",
       with(Root(user), [](RunFacts& f) { f.sudoUid = "0", f.doasUser = "daemon"; }),
       RunKind::kNobody, 65534},
      {"SUDO_UID and PKEXEC_UID apart",
       with(Root(user), [](RunFacts& f) { f.sudoUid = "1", f.pkexecUid = "2"; }), RunKind::kNobody,
       65534},
      {"DOAS_USER unknown", with(Root(user), [](RunFacts& f) { f.doasUser = "no such user"; }),
       RunKind::kNobody, 65534},
  };
  // Both kind and caller are checked for every row, with the label streamed into each failure
  // message.
  for (const Case& c : cases) {
    RunOwner run = DecideRunOwner(c.facts);
    EXPECT_EQ(run.kind, c.kind) << c.what;
    EXPECT_EQ(run.caller, c.caller) << c.what;
  }
}

// HOME is not root's here, so SUDO_UID alone decides. Empty text, signs, spaces, trailing letters
// and every listed large number, down to 4000000, must all yield kNobody.
TEST(RunOwnerTest, AMalformedSudoUidIsNoCaller) {
  for (const char* text :
       {"", "1x", " 1", "+1", "-1", "01a", "4000000000", "4294967295", "99999999999", "4000000"}) {
    RunFacts facts = Root("/home/user");
    facts.sudoUid = text;
    EXPECT_EQ(DecideRunOwner(facts).kind, RunKind::kNobody) << '"' << text << '"';
  }
}

// Covers runs whose real or effective uid is not 0, or where the loader's secure mode is on.
TEST(RunOwnerTest, ASetuidRunIsItsRealUsersAndARunNotRootItsOwn) {
  // real and effective are the process ids, secure is the loader's secure mode, and a null sudoUid
  // means SUDO_UID is unset. The expected caller is 0 in every row except the setuid-root one.
  struct NotRoot {
    const char* what;
    uid_t real, effective;
    bool secure;
    const char* sudoUid;
    RunKind kind;
    uid_t caller;
  };
  const NotRoot cases[] = {
      // setuid root: the real user, whatever the environment says (root's HOME included).
      {"setuid root, SUDO_UID 0", 1, 0, true, "0", RunKind::kCaller, 1},
      {"root's own, with a file capability", 0, 0, true, "1", RunKind::kRoot, 0},
      {"a user's own", 1, 1, false, nullptr, RunKind::kOwn, 0},
      {"a user's own, sudo -u self", 1, 1, false, "1", RunKind::kOwn, 0},
      {"sudo -u another", 2, 2, false, "1", RunKind::kOtherUser, 0},
      {"sudo -u another, SUDO_UID malformed", 2, 2, false, "x", RunKind::kOtherUser, 0},
      {"sudo -u another, korvu with a file capability", 2, 2, true, "1", RunKind::kOtherUser, 0},
      {"a user's own, with a file capability", 2, 2, true, nullptr, RunKind::kOwn, 0},
      {"setuid another", 1, 2, false, nullptr, RunKind::kOtherUser, 0},
  };
  for (const NotRoot& c : cases) {
    // Root's HOME is kept in every row, so the expected results show the ids and secure mode
    // outweighing an environment that looks like root's.
    RunFacts facts = Root(getpwuid(0)->pw_dir);
    facts.realUid = c.real;
    facts.effectiveUid = c.effective;
    facts.secure = c.secure;
    facts.sudoUid = c.sudoUid;
    RunOwner run = DecideRunOwner(facts);
    EXPECT_EQ(run.kind, c.kind) << c.what;
    EXPECT_EQ(run.caller, c.caller) << c.what;
  }
}

}  // namespace
}  // namespace korvu
