// The Linux profile file: korvu.ini in a temporary configuration folder, read and written for real.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/posix/native_platform.h"

namespace korvu {
namespace {

class ProfileFileTest : public testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/korvu-profile-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    root_ = folder;
    setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
    path_ = root_ + "/korvu/korvu.ini";
  }
  void TearDown() override {
    unsetenv("XDG_CONFIG_HOME");
    std::string command = "rm -rf '" + root_ + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }

  std::string File() const {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  void SetFile(const std::string& text) {
    ASSERT_EQ(std::system(("mkdir -p '" + root_ + "/korvu'").c_str()), 0);
    std::ofstream(path_, std::ios::binary) << text;
  }
  std::string Read(const char* section, const char* key, const char* fallback = "dflt") {
    char buffer[20];
    platform_.ReadProfileValue(section, key, fallback, buffer, sizeof buffer, "korvu.ini");
    return buffer;
  }
  bool Write(const char* section, const char* key, const char* value) {
    return platform_.WriteProfileValue(section, key, value, "korvu.ini");
  }

  PosixPlatform platform_;
  std::string root_;
  /// Holds the lock of a file that holds one record, and starts a save of another in a child
  /// (with SIGALRM blocked, as a parent may leave it, when asked).
  void SaveWhileLocked(bool blockAlarm, int* holder, pid_t* child) {
    SetFile("[old]\nMAC=1\n");
    *holder = open((path_ + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(*holder, 0);
    ASSERT_EQ(flock(*holder, LOCK_EX), 0);
    *child = fork();
    ASSERT_GE(*child, 0);
    if (*child == 0) {
      close(*holder);  // the lock belongs to the description, which the child would share
      sigset_t alarm;
      sigemptyset(&alarm);
      sigaddset(&alarm, SIGALRM);
      if (blockAlarm) sigprocmask(SIG_BLOCK, &alarm, nullptr);
      PosixPlatform platform;
      bool saved = platform.WriteProfileValue("late", "MAC", "2", "korvu.ini");
      // The wait's timer must not outlive it: its signal would end a later pause.
      itimerval left = {};
      getitimer(ITIMER_REAL, &left);
      bool cleared = left.it_value.tv_sec == 0 && left.it_value.tv_usec == 0;
      _exit(!saved ? 1 : cleared ? 0 : 2);
    }
  }

  std::string path_;
};

TEST_F(ProfileFileTest, FirstSaveCreatesFolderAndSection) {
  EXPECT_TRUE(Write("kidspc", "MAC", "001A2B3C4D5E"));
  EXPECT_TRUE(Write("kidspc", "MASK", "255.255.255.0"));
  EXPECT_TRUE(Write("kidspc", "IP", "192.168.1.20"));
  EXPECT_TRUE(Write("other", "MAC", "AABBCCDDEEFF"));
  EXPECT_EQ(File(),
            "[kidspc]\nMAC=001A2B3C4D5E\nMASK=255.255.255.0\nIP=192.168.1.20\n"
            "[other]\nMAC=AABBCCDDEEFF\n");
}

TEST_F(ProfileFileTest, ANewSectionStartsOnALineOfItsOwn) {
  SetFile("[pc]\nMAC=1");  // no line end at the end
  EXPECT_TRUE(Write("new", "MAC", "2"));
  EXPECT_EQ(File(), "[pc]\nMAC=1\n[new]\nMAC=2\n");
}

TEST_F(ProfileFileTest, WriteReplacesInPlaceInAnyCapitalisation) {
  SetFile(
      "; my computers\n\n[KidsPC]\nMac=001A2B3C4D5E\nMASK=255.255.255.0\n\n[other]\nIP=1.2.3.4\n");
  EXPECT_TRUE(Write("kidspc", "MAC", "0A0B0C0D0E0F"));
  EXPECT_TRUE(Write("KIDSPC", "IP", "10.0.0.7"));
  EXPECT_EQ(File(),
            "; my computers\n\n[KidsPC]\nMac=0A0B0C0D0E0F\nMASK=255.255.255.0\nIP=10.0.0.7\n"
            "\n[other]\nIP=1.2.3.4\n");
  EXPECT_EQ(Read("kIdSpC", "mac"), "0A0B0C0D0E0F");
}

TEST_F(ProfileFileTest, ReadsDefaultsAndCutsLongValues) {
  EXPECT_EQ(Read("pc", "MAC"), "dflt");  // no file
  SetFile("[pc]\nIP=1234567890123456789012345\nMASK=\nQ=\"quoted\"\n;MAC=001A2B3C4D5E\n");
  EXPECT_EQ(Read("pc", "IP"), "1234567890123456789");
  EXPECT_EQ(Read("pc", "MASK"), "");
  EXPECT_EQ(Read("pc", "Q"), "quoted");
  EXPECT_EQ(Read("pc", "MAC"), "dflt");
  EXPECT_EQ(Read("none", "IP", "trailing  "), "trailing");
  EXPECT_EQ(Read("pc", "MAC", "1234567890123456789012345"), "1234567890123456789");
}

TEST_F(ProfileFileTest, ReadsAndKeepsAWindowsFile) {
  SetFile(
      "\xEF\xBB\xBF[kidspc]\r\n  MAC  =  001A2B3C4D5E  \r\nMASK = 255.255.0.0\r\n"
      "[ spaced ]\r\nIP=10.0.0.9\r\n");
  EXPECT_EQ(Read("kidspc", "MAC"), "001A2B3C4D5E");
  EXPECT_EQ(Read("kidspc", "MASK"), "255.255.0.0");
  EXPECT_EQ(Read("spaced", "IP"), "10.0.0.9");
  EXPECT_TRUE(Write("kidspc", "IP", "10.0.0.7"));
  EXPECT_TRUE(Write("new", "MAC", "AABBCCDDEEFF"));
  EXPECT_EQ(File(),
            "\xEF\xBB\xBF[kidspc]\r\n  MAC  =  001A2B3C4D5E  \r\nMASK = 255.255.0.0\r\n"
            "IP=10.0.0.7\r\n[ spaced ]\r\nIP=10.0.0.9\r\n[new]\r\nMAC=AABBCCDDEEFF\r\n");
}

TEST_F(ProfileFileTest, RefusesLineBreaksAndUnwritableFolders) {
  EXPECT_FALSE(Write("pc\r\n[x", "MAC", "1"));
  EXPECT_FALSE(Write("pc", "MAC", "a\nINJ=evil"));
  EXPECT_EQ(File(), "");
  SetFile("[pc]\nMAC=1\n");
  ASSERT_EQ(std::system(("chmod 0500 '" + root_ + "/korvu'").c_str()), 0);
  if (geteuid() != 0) {
    EXPECT_FALSE(Write("pc", "MAC", "2"));
  }
  ASSERT_EQ(std::system(("chmod 0700 '" + root_ + "/korvu'").c_str()), 0);
  setenv("XDG_CONFIG_HOME", "/proc/no-such-folder", 1);
  EXPECT_FALSE(Write("pc", "MAC", "2"));
}

TEST_F(ProfileFileTest, HomeConfigWhenXdgConfigHomeIsEmpty) {
  setenv("XDG_CONFIG_HOME", "", 1);
  const char* home = getenv("HOME");
  std::string saved = home ? home : "";
  setenv("HOME", root_.c_str(), 1);
  EXPECT_EQ(ProfileFilePath("korvu.ini"), root_ + "/.config/korvu/korvu.ini");
  EXPECT_EQ(ProfileFilePath("./here.ini"), "./here.ini");
  setenv("HOME", saved.c_str(), 1);
}

TEST_F(ProfileFileTest, AnUpdateLandsWholeOrNotAtAll) {
  SetFile("[old]\nMAC=1\n");
  ASSERT_TRUE(platform_.BeginProfileUpdate("korvu.ini"));
  EXPECT_FALSE(platform_.BeginProfileUpdate("korvu.ini"));  // one at a time
  EXPECT_TRUE(Write("new", "MAC", "2"));
  EXPECT_TRUE(Write("new", "IP", "3"));
  EXPECT_EQ(Read("new", "IP"), "3");  // the update reads what it wrote
  EXPECT_EQ(File(), "[old]\nMAC=1\n");
  EXPECT_TRUE(platform_.EndProfileUpdate(true));
  EXPECT_EQ(File(), "[old]\nMAC=1\n[new]\nMAC=2\nIP=3\n");

  ASSERT_TRUE(platform_.BeginProfileUpdate("korvu.ini"));
  EXPECT_TRUE(Write("new", "MAC", "4"));
  EXPECT_TRUE(platform_.EndProfileUpdate(false));
  EXPECT_EQ(File(), "[old]\nMAC=1\n[new]\nMAC=2\nIP=3\n");
  EXPECT_FALSE(platform_.EndProfileUpdate(true));  // none open
}

TEST_F(ProfileFileTest, ARewriteKeepsModeAndLeavesOnlyItsFixedTemporaryName) {
  SetFile("[pc]\nMAC=1\n");
  ASSERT_EQ(chmod(path_.c_str(), 0640), 0);
  std::ofstream(path_ + ".tmp") << "left by a killed save";
  EXPECT_TRUE(Write("pc", "MAC", "2"));
  struct stat info;
  ASSERT_EQ(stat(path_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(access((path_ + ".tmp").c_str(), F_OK), -1);
  EXPECT_EQ(File(), "[pc]\nMAC=2\n");
}

TEST_F(ProfileFileTest, ALinkIsFollowedAndStaysALink) {
  ASSERT_EQ(std::system(("mkdir -p '" + root_ + "/korvu' '" + root_ + "/dotfiles'").c_str()), 0);
  std::string target = root_ + "/dotfiles/korvu.ini";
  ASSERT_EQ(symlink("../dotfiles/korvu.ini", path_.c_str()), 0);  // dangling at first
  EXPECT_TRUE(Write("pc", "MAC", "1"));
  EXPECT_TRUE(Write("pc", "IP", "2"));
  struct stat info;
  ASSERT_EQ(lstat(path_.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  std::ifstream in(target);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "[pc]\nMAC=1\nIP=2\n");
  EXPECT_EQ(Read("pc", "IP"), "2");
}

TEST_F(ProfileFileTest, AReadOnlyFileIsRefusedEvenForRoot) {
  SetFile("[pc]\nMAC=1\n");
  ASSERT_EQ(chmod(path_.c_str(), 0444), 0);
  EXPECT_FALSE(platform_.BeginProfileUpdate("korvu.ini"));
  EXPECT_FALSE(Write("pc", "MAC", "2"));
  EXPECT_EQ(File(), "[pc]\nMAC=1\n");
}

TEST_F(ProfileFileTest, ReadsOfOneRunSeeTheFileChangeBetweenThem) {
  SetFile("[pc]\nMAC=001A2B3C4D5E\nIP=10.0.0.7\n");
  EXPECT_EQ(Read("pc", "MAC"), "001A2B3C4D5E");
  SetFile("[pc]\nMAC=0A0B0C0D0E0F\nIP=10.0.0.7\n");  // same size, a new modification time
  struct timespec later[2] = {{0, UTIME_OMIT}, {2000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path_.c_str(), later, 0), 0);
  EXPECT_EQ(Read("pc", "MAC"), "0A0B0C0D0E0F");
  SetFile("[pc]\nIP=10.0.0.8\n[other]\nIP=10.0.0.9\n");
  EXPECT_EQ(Read("pc", "IP"), "10.0.0.8");
  EXPECT_EQ(Read("OTHER", "IP"), "10.0.0.9");  // another section of the same copy
  EXPECT_EQ(Read("pc", "MAC"), "dflt");
  EXPECT_EQ(Read("none", "IP"), "dflt");
  ASSERT_EQ(unlink(path_.c_str()), 0);
  EXPECT_EQ(Read("pc", "IP"), "dflt");
}

TEST_F(ProfileFileTest, LargeFilesAreFoundAtTheirEndAndEditedInPlace) {
  std::string text;
  for (int i = 0; i < 20000; ++i)
    text += "[pc" + std::to_string(i) + "]\r\nMAC=AABBCCDDEEFF\r\nNOTE=x [b] y\r\n";
  text += "; the last\r\n  [ Last ]  \r\nIP=10.0.0.9";  // no line end at all
  SetFile(text);
  EXPECT_EQ(Read("last", "IP"), "10.0.0.9");
  EXPECT_EQ(Read("pc19999", "NOTE"), "x [b] y");
  EXPECT_TRUE(Write("LAST", "MAC", "001A2B3C4D5E"));
  EXPECT_TRUE(Write("pc0", "IP", "10.0.0.1"));
  // Compared as a whole, without GoogleTest's diff of two large texts.
  EXPECT_TRUE(File() == "[pc0]\r\nMAC=AABBCCDDEEFF\r\nNOTE=x [b] y\r\nIP=10.0.0.1\r\n" +
                            text.substr(text.find("[pc1]")) + "\r\nMAC=001A2B3C4D5E\r\n");
}

// A save that would make the file larger than korvu reads fails and leaves it as it was; the
// records already there still read.
TEST_F(ProfileFileTest, NoSaveMakesAFileTooLargeToReadBack) {
  std::string text = "[pc]\nMAC=001A2B3C4D5E\n;";
  text.append(static_cast<std::size_t>(kMaxFileSize) - text.size() - 20, 'x');
  text += "\n";
  SetFile(text);
  EXPECT_FALSE(Write("new", "MAC", "0A0B0C0D0E0F"));  // 25 bytes more: past the bound
  EXPECT_TRUE(File() == text);
  EXPECT_EQ(Read("pc", "MAC"), "001A2B3C4D5E");
  EXPECT_TRUE(Write("pc", "IP", "100.100.100.100"));  // 19 bytes more: exactly the bound
  EXPECT_EQ(File().size(), static_cast<std::size_t>(kMaxFileSize));
  EXPECT_EQ(Read("pc", "IP"), "100.100.100.100");
}

TEST_F(ProfileFileTest, OnlyABracketThatBeginsALineBeginsASection) {
  SetFile("[a]\nK=[b]\n x[c]\n[d\n\t[ e ]\r[f]g]\nK=f\n\xEF\xBB\xBF[h]\nK=h\n;[i]\n[]\nK=empty\n");
  const std::pair<const char*, const char*> reads[] = {
      {"a", "[b]"}, {"b", "dflt"}, {"c", "dflt"}, {"d", "dflt"}, {"e", "dflt"},
      {"f]g", "f"}, {"h", "h"},    {"i", "dflt"}, {"", "empty"},
  };
  for (const auto& [section, value] : reads) EXPECT_EQ(Read(section, "K"), value) << section;
}

TEST_F(ProfileFileTest, ConcurrentSavesKeepEveryRecord) {
  constexpr int kWriters = 12;
  for (int i = 0; i < kWriters; ++i) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      PosixPlatform platform;
      std::string name = "pc" + std::to_string(i);
      bool ok = platform.WriteProfileValue(name.c_str(), "MAC", "001A2B3C4D5E", "korvu.ini") &&
                platform.WriteProfileValue(name.c_str(), "MASK", "255.255.255.0", "korvu.ini") &&
                platform.WriteProfileValue(name.c_str(), "IP", "10.0.0.7", "korvu.ini");
      _exit(ok ? 0 : 1);
    }
  }
  for (int i = 0; i < kWriters; ++i) {
    int status = 0;
    wait(&status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (int i = 0; i < kWriters; ++i) {
    std::string name = "pc" + std::to_string(i);
    EXPECT_EQ(Read(name.c_str(), "MAC"), "001A2B3C4D5E") << name;
    EXPECT_EQ(Read(name.c_str(), "MASK"), "255.255.255.0") << name;
    EXPECT_EQ(Read(name.c_str(), "IP"), "10.0.0.7") << name;
  }
}

// A save waits in the kernel's queue for the lock that another save holds (seen in /proc/locks
// as a blocked waiter), for seconds if need be, and reads the file only once it has the lock:
// what the holder wrote meanwhile is kept, and the wait's timer is gone.
TEST_F(ProfileFileTest, ASaveWaitsForTheLockAndReadsTheFileOnlyOnceItHasIt) {
  int holder = -1;
  pid_t child = 0;
  ASSERT_NO_FATAL_FAILURE(SaveWhileLocked(false, &holder, &child));
  std::string waiter = "-> FLOCK  ADVISORY  WRITE " + std::to_string(child) + " ";
  bool waiting = false;
  for (int i = 0; i < 500 && !waiting; ++i) {
    std::ifstream locks("/proc/locks");
    for (std::string line; !waiting && std::getline(locks, line);)
      waiting = line.find(waiter) != std::string::npos;
    if (!waiting) usleep(20000);
  }
  EXPECT_TRUE(waiting) << "the save never queued for the lock";
  SetFile("[old]\nMAC=1\n[held]\nMAC=3\n");  // what the holder saved meanwhile
  sleep(3);                                    // a holder that takes its time
  close(holder);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(File(), "[old]\nMAC=1\n[held]\nMAC=3\n[late]\nMAC=2\n");
}

// The wait for the lock ends after its ten seconds even when the parent blocked SIGALRM, whose
// timer ends it: the save is refused while the holder still holds the lock.
TEST_F(ProfileFileTest, TheLockWaitEndsWhateverSignalMaskItInherits) {
  int holder = -1;
  pid_t child = 0;
  ASSERT_NO_FATAL_FAILURE(SaveWhileLocked(true, &holder, &child));
  // Held for far longer than the wait; let go only if the save is still waiting by then.
  int status = 0;
  pid_t ended = 0;
  for (int i = 0; i < 600 && ended == 0; ++i) {
    ended = waitpid(child, &status, WNOHANG);
    if (ended == 0) usleep(50000);
  }
  close(holder);
  EXPECT_NE(ended, 0) << "the save still waited after 30 s";
  if (ended == 0) {
    ASSERT_EQ(waitpid(child, &status, 0), child);
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
  EXPECT_EQ(File(), "[old]\nMAC=1\n");
}

}  // namespace
}  // namespace korvu
