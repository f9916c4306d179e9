// Fuzz target: any command line over any results of the fake platform runs to the end with
// exit status 0, writes nothing to the error stream and never saves a record without a MAC.
#include <fuzzer/FuzzedDataProvider.h>
#include <stdio.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "check.h"
#include "fake_platform.h"
#include "front/run.h"

namespace {

// Option words appear with both '-' and '/' and in both cases. They are mixed with host names, an
// address, a mask, an empty word and a lone '-'.
const char* const kWords[] = {"-l", "-s",     "-w",       "-m", "-i", "-?",          "/L", "-S",
                              "/w", "kidspc", "10.0.0.7", "pc", "",   "255.255.0.0", "-"};
// These are the names handed to fake.Fail at 659. A run asks for at most four such failures.
const char* const kCalls[] = {"WSAStartup",
                              "gethostbyname",
                              "socket",
                              "setsockopt",
                              "sendto",
                              "LoadLibraryA icmp.dll",
                              "GetProcAddress IcmpSendEcho",
                              "IcmpCreateFile",
                              "GlobalAlloc",
                              "LoadLibraryA Iphlpapi.dll",
                              "GetProcAddress GetIpNetTable",
                              "GetIpNetTable",
                              "SHGetSpecialFolderPathA",
                              "GetModuleFileNameA",
                              "CoCreateInstance",
                              "QueryInterface",
                              "Save",
                              "WritePrivateProfileStringA",
                              "BeginProfileUpdate",
                              "EndProfileUpdate"};
// "pc" and "PC" differ only in case, so case-variant section names reach the profile code.
const char* const kSections[] = {"pc", "kidspc", "PC"};
const char* const kKeys[] = {"MAC", "MASK", "IP"};

// The index is drawn within 0..N-1, so every pick stays inside the array.
template <typename T, std::size_t N>
const T& Pick(FuzzedDataProvider& input, const T (&items)[N]) {
  return items[input.ConsumeIntegralInRange<std::size_t>(0, N - 1)];
}

// Arguments and profile texts travel as C strings, so anything after a NUL could never reach the
// program.
std::string Text(FuzzedDataProvider& input, std::size_t most) {
  std::string text = input.ConsumeRandomLengthString(most);
  return text.substr(0, text.find('\0'));
}

// The provider is read in this fixed order. Reordering these steps changes what every stored
// corpus input means.
void Script(FuzzedDataProvider& input, korvu::FakePlatform& fake) {
  if (input.ConsumeBool()) fake.socketVersion = input.ConsumeIntegral<std::uint16_t>();
  fake.hosts["kidspc"] = korvu::Address(10, 0, 0, 7);
  if (input.ConsumeBool()) fake.hosts[Text(input, 20)] = input.ConsumeIntegral<std::uint32_t>();
  for (int rows = input.ConsumeIntegralInRange(0, 3); rows > 0; --rows) {
    korvu::NeighbourRow row{};
    row.addr =
        input.ConsumeBool() ? korvu::Address(10, 0, 0, 7) : input.ConsumeIntegral<std::uint32_t>();
    // Lengths run from 0 to 8, covering rows with no address bytes and the 8-byte maximum. The
    // bytes may be all zero.
    row.physAddrLen = input.ConsumeIntegralInRange<std::uint32_t>(0, 8);
    for (std::uint8_t& byte : row.physAddr) byte = input.ConsumeIntegral<std::uint8_t>();
    fake.neighbours.push_back(row);
  }
  if (input.ConsumeBool()) fake.tableResult = input.ConsumeIntegral<std::uint32_t>();
  for (int values = input.ConsumeIntegralInRange(0, 4); values > 0; --values) {
    std::string section = input.ConsumeBool() ? Pick(input, kSections) : Text(input, 20);
    fake.SetProfileValue("korvu.ini", section, Pick(input, kKeys), Text(input, 30));
  }
  for (int faults = input.ConsumeIntegralInRange(0, 4); faults > 0; --faults)
    fake.Fail(Pick(input, kCalls), input.ConsumeIntegralInRange(0, 3));
  // Lengths up to 200 and 300 bytes let folder and module paths pass kMaxPath (260) once combined.
  if (input.ConsumeBool()) fake.desktopFolder = Text(input, 200);
  if (input.ConsumeBool()) fake.modulePath = Text(input, 300);
  if (input.ConsumeBool()) fake.leadBytes = Text(input, 4);
}

/// The value of a logged write of MAC: what stands after the last "] MAC=".
bool WritesEmptyMac(const std::string& call) {
  // A logged write reads "WritePrivateProfileStringA [pc] MAC= korvu.ini". It is empty when "]
  // MAC=" ends exactly where the 10-byte " korvu.ini" tail begins.
  const std::string prefix = "WritePrivateProfileStringA [", suffix = " korvu.ini";
  if (call.compare(0, prefix.size(), prefix) != 0) return false;
  std::size_t mac = call.rfind("] MAC=");
  return mac != std::string::npos && mac + 6 == call.size() - suffix.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  // argv[0] is "korvu", followed by zero to eight drawn arguments.
  std::vector<std::string> arguments = {"korvu"};
  for (int count = input.ConsumeIntegralInRange(0, 8); count > 0; --count)
    arguments.push_back(input.ConsumeBool() ? std::string(Pick(input, kWords)) : Text(input, 220));
  korvu::FakePlatform fake;
  Script(input, fake);
  std::vector<const char*> argv;
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());

  // One static temporary file serves every run. Since nothing may ever be written to it, its
  // offset stays 0, and both the stdio position and the shared descriptor offset are checked.
  static FILE* errors = tmpfile();
  int saved = dup(2);
  dup2(fileno(errors), 2);
  int status = korvu::RunKorvu(fake, static_cast<int>(argv.size()), argv.data());
  // Standard error is restored before the checks, so a failing FUZZ_CHECK reports on the real
  // stream.
  dup2(saved, 2);
  close(saved);
  FUZZ_CHECK(ftell(errors) == 0 && lseek(fileno(errors), 0, SEEK_CUR) == 0);

  FUZZ_CHECK(status == 0);
  // Every path through RunKorvu must end by shutting the socket library down.
  FUZZ_CHECK(fake.calls.back() == "WSACleanup");
  // Every write stands inside one update, and an update with writes is always closed.
  bool updating = false;
  int writes = 0;
  for (const std::string& call : fake.calls) {
    FUZZ_CHECK(!WritesEmptyMac(call));
    if (call == "BeginProfileUpdate korvu.ini") {
      // A new update may begin only when the previous one is closed or took no writes.
      FUZZ_CHECK(!updating || writes == 0);
      updating = true;
      writes = 0;
    } else if (call.compare(0, 26, "WritePrivateProfileStringA") == 0) {
      FUZZ_CHECK(updating);
      ++writes;
    } else if (call.compare(0, 16, "EndProfileUpdate") == 0) {
      // Every closed update must hold exactly three writes.
      FUZZ_CHECK(updating && writes == 3);
      updating = false;
    } else {
      // Any other call ends an update. That is allowed only before its first write.
      FUZZ_CHECK(!updating || writes == 0);  // only a refused update stays open
      updating = false;
    }
  }
  // The run may end inside an update only if that update wrote nothing.
  FUZZ_CHECK(!updating || writes == 0);
  return 0;
}
