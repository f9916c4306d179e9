// Rows of /proc/net/arp: "IP address  HW type  Flags  HW address  Mask  Device".
#include "platform/posix/proc_arp.h"

#include <arpa/inet.h>
#include <net/if.h>

#include <cstdio>
#include <cstring>

namespace korvu {

namespace {

constexpr unsigned kComplete = 0x2;   // ATF_COM
constexpr unsigned kPermanent = 0x4;  // ATF_PERM
constexpr std::uint32_t kTypeInvalid = 2;
constexpr std::uint32_t kTypeDynamic = 3;
constexpr std::uint32_t kTypeStatic = 4;

bool RowOf(const std::string& line, NeighbourRow* row) {
  char address[16], hardware[18], device[IF_NAMESIZE];
  unsigned type = 0, flags = 0;
  // The mask column is skipped. The widths keep each field inside its buffer. The header line
  // fails at "0x", so it is dropped.
  if (std::sscanf(line.c_str(), "%15s 0x%x 0x%x %17s %*s %15s", address, &type, &flags, hardware,
                  device) != 5) {
    return false;
  }
  *row = NeighbourRow{};
  // A row whose address is not dotted IPv4 is dropped.
  if (inet_pton(AF_INET, address, &row->addr) != 1) return false;
  if (flags & kComplete) {
    unsigned byte[6];
    if (std::sscanf(hardware, "%2x:%2x:%2x:%2x:%2x:%2x", &byte[0], &byte[1], &byte[2], &byte[3],
                    &byte[4], &byte[5]) == 6) {
      for (int i = 0; i < 6; ++i) row->physAddr[i] = static_cast<std::uint8_t>(byte[i]);
      row->physAddrLen = 6;
    }
  }
  // This is 0 when the device no longer exists.
  row->index = if_nametoindex(device);
  // For example, flags 0x6 give static, 0x2 gives dynamic and 0x0 gives invalid.
  row->type = (flags & kPermanent) ? kTypeStatic : (flags & kComplete) ? kTypeDynamic : kTypeInvalid;
  return true;
}

}  // namespace

void ParseProcArp(const std::string& text, std::vector<NeighbourRow>* rows) {
  // A last line without a newline is still parsed.
  for (std::size_t begin = 0, end; begin < text.size(); begin = end + 1) {
    end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    NeighbourRow row;
    if (RowOf(text.substr(begin, end - begin), &row)) rows->push_back(row);
  }
}

}  // namespace korvu
