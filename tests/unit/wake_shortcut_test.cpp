// The wake-up shortcut: its five strings, the calls to the shell-link object and each failure.
#include "shortcut/wake_shortcut.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "front/run.h"

namespace korvu {
namespace {

using Calls = std::vector<std::string>;

// The call sequence of a successful run, with the fake's desktop at D:\Desktop and its program at
// C:\Tools\korvu.exe. Both folders are read before OLE starts, and all five setters run before the
// save. The link path is widened into 260 units for Save, and the interfaces are released in
// reverse order of getting them.
Calls ShortcutCalls(const std::string& name) {
  std::string link = "D:\\Desktop\\Wake up " + name + ".lnk";
  return {"SHGetSpecialFolderPathA CSIDL_DESKTOP",
          "GetModuleFileNameA 260",
          "OleInitialize",
          "CoCreateInstance CLSID_ShellLink IID_IShellLinkA",
          "SetPath C:\\Tools\\korvu.exe",
          "SetArguments -w \"" + name + "\"",
          "SetDescription Wake up " + name,
          "SetWorkingDirectory C:\\Tools\\",
          "SetIconLocation (null) 0",
          "QueryInterface IShellLinkA IID_IPersistFile",
          "MultiByteToWideChar " + link + " 260",
          "Save IPersistFile " + link + " TRUE",
          "Release IPersistFile",
          "Release IShellLinkA"};
}

TEST(WakeShortcutTest, KidspcGetsItsFiveStringsInOrder) {
  FakePlatform fake;
  PlaceWakeShortcut(fake, "kidspc");
  EXPECT_EQ(fake.calls, ShortcutCalls("kidspc"));
  // A success records one saved link and prints nothing.
  EXPECT_EQ(fake.savedFiles, Calls{"D:\\Desktop\\Wake up kidspc.lnk"});
  EXPECT_EQ(fake.output, "");
}

TEST(WakeShortcutTest, NamesKeptWhole) {
  for (const std::string& name :
       std::vector<std::string>{"kids pc", "50% off", std::string(91, 'n')}) {
    FakePlatform fake;
    PlaceWakeShortcut(fake, name.c_str());
    EXPECT_EQ(fake.calls, ShortcutCalls(name)) << name;
  }
}

// In a double-byte code page the second byte of a character may be 0x5C or 0x7C (code page
// 932's 十 is 8F 5C, ポ is 83 7C); it is part of the character, and the name keeps its shortcut.
// Without a lead byte before it, the same byte is the character it looks like.
TEST(WakeShortcutTest, SecondBytesOfDoubleByteCharactersAreNoSeparators) {
  for (const std::string& name :
       std::vector<std::string>{"\x8F\\", "\x83|\x81\x5B", "\x95\\\x8E\xA6", "pc\x83"}) {
    FakePlatform fake;
    fake.leadBytes = "\x81\x83\x8E\x8F\x95";
    PlaceWakeShortcut(fake, name.c_str());
    EXPECT_EQ(fake.calls, ShortcutCalls(name)) << name;
  }
}

TEST(WakeShortcutTest, WorkingDirectoryIsDriveAndDirectory) {
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\korvu.exe", "SetWorkingDirectory C:\\"},
      {"\\\\srv\\share\\korvu.exe", "SetWorkingDirectory \\\\srv\\share\\"},
      {"/usr/local/bin/korvu", "SetWorkingDirectory /usr/local/bin/"},
  };
  for (const auto& c : cases) {
    FakePlatform fake;
    fake.modulePath = c.first;
    PlaceWakeShortcut(fake, "pc");
    // Index 7 is SetWorkingDirectory in ShortcutCalls' order.
    EXPECT_EQ(fake.calls.at(7), c.second);
  }
}

// Each case ends with nothing saved and nothing printed; the calls show how far it got. Characters
// Windows refuses in file names stop it before any call. That includes a backslash or bar
// following a whole double-byte character (83 5C, then 5C).
TEST(WakeShortcutTest, NoShortcutWhereItWouldGoWrong) {
  struct Case {
    const char* title;
    std::string name;
    std::function<void(FakePlatform&)> setUp;
    Calls calls;
  };
  // The link path is 3 + 160 + 9 + 91 + 4 = 267 characters, over 259, and the long module path of
  // 263 overfills the 260 buffer. The other module path is 259 characters and fits, but its folder
  // of 258 with the trailing backslash is refused after OleInitialize.
  const Case cases[] = {
      {"backslash", "a\\b", nullptr, {}},
      {"slash", "a/b", nullptr, {}},
      {"colon", "a:b", nullptr, {}},
      {"star", "a*b", nullptr, {}},
      {"question mark", "a?b", nullptr, {}},
      {"quote", "a\"b", nullptr, {}},
      {"less-than", "a<b", nullptr, {}},
      {"greater-than", "a>b", nullptr, {}},
      {"bar", "a|b", nullptr, {}},
      {"a backslash after a double-byte character whose second byte is one (83 5C 5C)",
       "\x83\\\\x", [](FakePlatform& f) { f.leadBytes = "\x83"; }, {}},
      {"a bar after a double-byte character (83 7C 7C)", "\x83||",
       [](FakePlatform& f) { f.leadBytes = "\x83"; }, {}},
      {"name longer than the description",
       std::string(92, 'n'),
       nullptr,
       {"SHGetSpecialFolderPathA CSIDL_DESKTOP"}},
      {"link path longer than 259",
       std::string(91, 'n'),
       [](FakePlatform& f) { f.desktopFolder = "D:\\" + std::string(160, 'd'); },
       {"SHGetSpecialFolderPathA CSIDL_DESKTOP"}},
      {"no desktop folder",
       "pc",
       [](FakePlatform& f) { f.Fail("SHGetSpecialFolderPathA"); },
       {"SHGetSpecialFolderPathA CSIDL_DESKTOP"}},
      {"no module path",
       "pc",
       [](FakePlatform& f) { f.Fail("GetModuleFileNameA"); },
       {"SHGetSpecialFolderPathA CSIDL_DESKTOP", "GetModuleFileNameA 260"}},
      {"program folder longer than the working directory can hold",
       "pc",
       [](FakePlatform& f) { f.modulePath = "C:\\" + std::string(254, 'p') + "\\k"; },
       {"SHGetSpecialFolderPathA CSIDL_DESKTOP", "GetModuleFileNameA 260", "OleInitialize"}},
      {"module path too long",
       "pc",
       [](FakePlatform& f) { f.modulePath = "C:\\" + std::string(260, 'p'); },
       {"SHGetSpecialFolderPathA CSIDL_DESKTOP", "GetModuleFileNameA 260"}},
  };
  for (const Case& c : cases) {
    FakePlatform fake;
    if (c.setUp) c.setUp(fake);
    PlaceWakeShortcut(fake, c.name.c_str());
    EXPECT_EQ(fake.calls, c.calls) << c.title;
    EXPECT_TRUE(fake.savedFiles.empty()) << c.title;
    EXPECT_EQ(fake.output, "") << c.title;
  }
}

// CreateShortcut returns the failing call's status and releases each interface got so far, the
// persist-file one first. A failed CoCreateInstance leaves nothing to release.
TEST(WakeShortcutTest, EachFailureOfTheShellLinkReleasesWhatItGot) {
  const Calls create = {"CoCreateInstance CLSID_ShellLink IID_IShellLinkA"};
  const Calls setters = {"SetPath C:\\Tools\\korvu.exe", "SetArguments -w \"pc\"",
                         "SetDescription Wake up pc", "SetWorkingDirectory C:\\Tools\\",
                         "SetIconLocation (null) 0"};
  const Calls query = {"QueryInterface IShellLinkA IID_IPersistFile"};
  const Calls save = {"MultiByteToWideChar D:\\Desktop\\Wake up pc.lnk 260",
                      "Save IPersistFile D:\\Desktop\\Wake up pc.lnk TRUE"};
  // Concatenates the lists in the order given.
  auto join = [](std::initializer_list<Calls> parts) {
    Calls all;
    for (const Calls& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  };
  struct Case {
    const char* failing;
    Status status;
    Calls calls;
  };
  // With SetPath failing, the save still runs and the status is 0.
  const Case cases[] = {
      {"CoCreateInstance", static_cast<Status>(0x80040154u), create},
      {"QueryInterface", static_cast<Status>(0x80004002u),
       join({create, setters, query, {"Release IShellLinkA"}})},
      {"Save", static_cast<Status>(0x80070005u),
       join({create, setters, query, save, {"Release IPersistFile", "Release IShellLinkA"}})},
      {"SetPath", 0,
       join({create, setters, query, save, {"Release IPersistFile", "Release IShellLinkA"}})},
  };
  for (const Case& c : cases) {
    FakePlatform fake;
    fake.Fail(c.failing);
    EXPECT_EQ(CreateShortcut(fake, "C:\\Tools\\korvu.exe", "-w \"pc\"",
                             "D:\\Desktop\\Wake up pc.lnk", "Wake up pc", "C:\\Tools\\"),
              c.status)
        << c.failing;
    EXPECT_EQ(fake.calls, c.calls) << c.failing;
    EXPECT_EQ(fake.output, "") << c.failing;
  }
}

NeighbourRow KidspcRow() {
  NeighbourRow row{};
  row.addr = Address(10, 0, 0, 7);
  row.physAddrLen = 6;
  row.physAddr[1] = 0x1A;
  return row;
}

TEST(WakeShortcutTest, PlacedOnlyAfterASuccessfulSave) {
  struct Case {
    const char* title;
    std::vector<const char*> arguments;
    std::function<void(FakePlatform&)> setUp;
    std::vector<std::string> saved;
  };
  const Case cases[] = {
      {"saved", {"-l", "10.0.0.7", "-i", "-s", "pc"}, nullptr, {"D:\\Desktop\\Wake up pc.lnk"}},
      {"without -i", {"-l", "10.0.0.7", "-s", "pc"}, nullptr, {}},
      {"-i alone", {"-i"}, nullptr, {}},
      {"nothing found", {"-l", "10.0.0.8", "-s", "pc", "-i"}, nullptr, {}},
      {"save failed",
       {"-l", "10.0.0.7", "-s", "pc", "-i"},
       [](FakePlatform& f) { f.Fail("WritePrivateProfileStringA", 3); },
       {}},
  };
  for (const Case& c : cases) {
    FakePlatform fake;
    fake.neighbours.push_back(KidspcRow());
    if (c.setUp) c.setUp(fake);
    std::vector<const char*> argv = {"korvu"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    RunKorvu(fake, static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(fake.savedFiles, c.saved) << c.title;
  }
}

// A slash stops only the shortcut: the MAC is still written under the name's section and the usual
// line printed, with no message about the link.
TEST(WakeShortcutTest, BadNameIsStillSavedButGetsNoShortcut) {
  FakePlatform fake;
  fake.neighbours.push_back(KidspcRow());
  const char* argv[] = {"korvu", "-l", "10.0.0.7", "-s", "kids/pc", "-i"};
  RunKorvu(fake, 6, argv);
  EXPECT_EQ(fake.ProfileValue("korvu.ini", "kids/pc", "MAC"), "001A00000000");
  EXPECT_TRUE(fake.savedFiles.empty());
  EXPECT_EQ(fake.output, "MAC Address for 10.0.0.7 : 001A00000000\n");
}

}  // namespace
}  // namespace korvu
