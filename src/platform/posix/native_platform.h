// The Linux platform: BSD sockets, an ICMP echo socket, the kernel's neighbour table over
// rtnetlink, and korvu.ini under the user's configuration folder.
#pragma once

#include <sys/stat.h>

#include <map>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "platform/posix/path_walk.h"
#include "platform/posix/profile_text.h"

namespace korvu {

struct ShellLinkSettings;

class PosixPlatform final : public Platform {
 public:
  /// Lowers the capabilities the file may carry: none is effective until a raw echo socket is
  /// opened, and every step but that one first gives up the rest for good (SettleRun), root
  /// itself too in a run on behalf of a caller, whose run is decided then.
  PosixPlatform();
  ~PosixPlatform() override;

  void Print(const char* text) override;
  void Sleep(std::uint32_t milliseconds) override;

  int StartSockets(std::uint16_t requestedVersion, std::uint16_t* version) override;
  void StopSockets() override;
  std::uint32_t ParseAddress(const char* text) override;
  bool ResolveHostName(const char* name, std::uint32_t* address) override;
  const char* FormatAddress(std::uint32_t address) override;
  SocketId OpenDatagramSocket() override;
  bool AllowBroadcast(SocketId socket) override;
  bool SendDatagram(SocketId socket, const std::uint8_t* data, std::size_t size,
                    std::uint32_t address, std::uint16_t port) override;
  void CloseSocket(SocketId socket) override;

  bool LoadEchoLibrary() override;
  bool FindEchoFunction(const char* name) override;
  EchoHandle OpenEchoHandle() override;
  void* AllocateReplyBuffer(std::size_t size) override;
  void SendEcho(EchoHandle handle, std::uint32_t address, const std::uint8_t* data,
                std::uint16_t size, void* reply, std::uint32_t replySize,
                std::uint32_t timeoutMilliseconds) override;
  void CloseEchoHandle(EchoHandle handle) override;
  void FreeEchoLibrary() override;
  void FreeReplyBuffer(void* reply) override;

  bool LoadTableLibrary() override;
  bool FindTableFunction(const char* name) override;
  std::uint32_t ReadNeighbourTable(void* buffer, std::uint32_t* size, bool sorted) override;
  void FreeTableLibrary() override;

  char PathSeparator() override;
  bool IsLeadByte(unsigned char byte) override;
  bool GetDesktopFolder(char* buffer) override;
  bool GetModulePath(char* buffer, std::uint32_t size) override;
  void InitializeCom() override;
  Status CreateInstance(const Guid& classId, const Guid& interfaceId, InterfaceId* object) override;
  void SetLinkPath(InterfaceId link, const char* path) override;
  void SetLinkArguments(InterfaceId link, const char* arguments) override;
  void SetLinkDescription(InterfaceId link, const char* description) override;
  void SetLinkWorkingDirectory(InterfaceId link, const char* folder) override;
  void SetLinkIconLocation(InterfaceId link, const char* path, int index) override;
  Status QueryInterface(InterfaceId object, const Guid& interfaceId, InterfaceId* other) override;
  void ConvertToWide(const char* text, std::uint16_t* wide, int size) override;
  Status SaveToFile(InterfaceId persistFile, const std::uint16_t* fileName, bool remember) override;
  void Release(InterfaceId object) override;

  bool BeginProfileUpdate(const char* fileName) override;
  bool EndProfileUpdate(bool commit) override;
  bool WriteProfileValue(const char* section, const char* key, const char* value,
                         const char* fileName) override;
  std::uint32_t ReadProfileValue(const char* section, const char* key, const char* defaultValue,
                                 char* buffer, std::uint32_t size, const char* fileName) override;

 private:
  // The profile update that is open: the lock file (invalid when none is open), the folder and
  // name of the file with links followed, its text as edited so far, and what it was before.
  struct ProfileUpdate {
    Descriptor lock;
    Descriptor folder;
    std::string name;
    std::string text;
    bool exists = false;
    struct stat old = {};
  };
  ProfileUpdate update_;

  // The profile file as the last read found it, kept for the reads that follow while the file
  // on disk is still the same one (same identity, size and modification time).
  struct ProfileRead {
    bool valid = false;
    std::string path;
    struct stat file = {};
    std::string text;
    // The section that the last read looked for, and where it stands in the text.
    bool sectionKnown = false;
    std::string sectionName;
    bool sectionFound = false;
    ProfileSection section = {};
  };
  ProfileRead read_;
  /// The text that reads of the profile file see, or null when there is no file to read.
  const std::string* ProfileText(const char* fileName);

  // The shell-link objects: each interface handed out names the settings of its object.
  struct Interface {
    std::shared_ptr<ShellLinkSettings> settings;
    bool persistFile;
  };
  ShellLinkSettings& Link(InterfaceId link);
  std::map<InterfaceId, Interface> interfaces_;
  InterfaceId lastInterface_ = 0;

  // The echo handle that is a raw ICMP socket (it sees the IP header and every ICMP packet),
  // as opposed to a ping socket.
  EchoHandle rawEchoHandle_ = kInvalidEchoHandle;
  // The echo socket opened ahead of OpenEchoHandle, which hands it out.
  EchoHandle openedEcho_ = kInvalidEchoHandle;
  /// Opens the echo socket, a ping socket or else a raw one (raising the capability for that
  /// one call), and gives up every capability; does nothing when one is open already.
  void OpenEchoSocket();
  /// Closes an echo socket that was opened and never handed out (a name that did not
  /// resolve).
  void CloseUnusedEchoSocket();
};

/// The user's home folder: $HOME, or the password database's entry for the user (the caller,
/// for a caller's run) when HOME is unset or empty, and always for a run made for another user
/// than its caller; empty when there is neither.
std::string HomeFolder();

/// The user's configuration folder: $XDG_CONFIG_HOME when it is an absolute path, else the
/// home folder's .config; empty without a home.
std::string ConfigFolder();

/// The user's data folder: $XDG_DATA_HOME when it is an absolute path, else the home folder's
/// .local/share; empty without a home.
std::string DataFolder();

/// The largest file korvu reads: far above any real record file (100,000 records take 6.6 MB).
constexpr long long kMaxFileSize = 64LL * 1024 * 1024;

/// Reads the whole file into text, reached by the path walk (links followed); a missing file,
/// and anything that is not a plain file (a FIFO, a device, a folder), reads as empty without
/// being opened. Returns false on any other error and for a file larger than maxSize. When
/// info is given, *info says what fstat said of what stands at the name (zeros when nothing
/// could be looked at).
bool ReadWholeFile(const std::string& path, std::string* text, long long maxSize = kMaxFileSize,
                   struct stat* info = nullptr);

/// Where a profile file of that name lives: a name without a folder goes into the korvu
/// folder of the configuration folder, empty when there is none; a name with a folder stays
/// as it is.
std::string ProfileFilePath(const char* fileName);

}  // namespace korvu
