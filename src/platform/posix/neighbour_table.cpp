// The neighbour table on Linux: the kernel's IPv4 neighbours, read by an rtnetlink dump, or
// from /proc/net/arp where the dump is refused.
#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/posix/native_platform.h"
#include "platform/posix/proc_arp.h"

namespace korvu {

namespace {

// Row types as the Windows table names them.
constexpr std::uint32_t kTypeOther = 1;
constexpr std::uint32_t kTypeInvalid = 2;
constexpr std::uint32_t kTypeDynamic = 3;
constexpr std::uint32_t kTypeStatic = 4;

std::uint32_t RowType(std::uint16_t state) {
  if (state & NUD_PERMANENT) return kTypeStatic;
  if (state & NUD_NOARP) return kTypeOther;
  if (state & (NUD_REACHABLE | NUD_STALE | NUD_DELAY | NUD_PROBE)) return kTypeDynamic;
  return kTypeInvalid;
}

/// One neighbour message of the dump as a row; false for a message that is no IPv4 row.
bool RowOf(const nlmsghdr* message, NeighbourRow* row) {
  if (message->nlmsg_len < NLMSG_LENGTH(sizeof(ndmsg))) return false;
  const auto* neighbour = static_cast<const ndmsg*>(NLMSG_DATA(message));
  if (neighbour->ndm_family != AF_INET) return false;
  *row = NeighbourRow{};
  bool hasAddress = false;
  int left = static_cast<int>(message->nlmsg_len - NLMSG_LENGTH(sizeof(ndmsg)));
  for (const rtattr* attribute = reinterpret_cast<const rtattr*>(
           reinterpret_cast<const char*>(neighbour) + NLMSG_ALIGN(sizeof(ndmsg)));
       RTA_OK(attribute, left); attribute = RTA_NEXT(attribute, left)) {
    std::size_t length = RTA_PAYLOAD(attribute);
    if (attribute->rta_type == NDA_DST && length == 4) {
      std::memcpy(&row->addr, RTA_DATA(attribute), 4);
      hasAddress = true;
    } else if (attribute->rta_type == NDA_LLADDR) {
      length = std::min(length, sizeof row->physAddr);
      std::memcpy(row->physAddr, RTA_DATA(attribute), length);
      row->physAddrLen = static_cast<std::uint32_t>(length);
    }
  }
  row->index = static_cast<std::uint32_t>(neighbour->ndm_ifindex);
  row->type = RowType(neighbour->ndm_state);
  return hasAddress;
}

/// Asks the kernel for its IPv4 neighbours over rtnetlink and reads the whole dump.
bool DumpNeighbours(std::vector<NeighbourRow>* rows) {
  int netlink = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
  if (netlink < 0) return false;
  struct {
    nlmsghdr header;
    ndmsg neighbour;
  } request = {};
  request.header.nlmsg_len = NLMSG_LENGTH(sizeof(ndmsg));
  request.header.nlmsg_type = RTM_GETNEIGH;
  request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  request.header.nlmsg_seq = static_cast<std::uint32_t>(time(nullptr));
  request.neighbour.ndm_family = AF_INET;
  // No destination: a netlink socket sends to the kernel by default.
  bool done = false, failed = send(netlink, &request, request.header.nlmsg_len, 0) < 0;
  alignas(nlmsghdr) char buffer[32768];
  while (!done && !failed) {
    ssize_t got = recv(netlink, buffer, sizeof buffer, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    // Each reply holds whole messages, one after the other at aligned offsets.
    std::size_t size = static_cast<std::size_t>(got);
    for (std::size_t offset = 0; offset + sizeof(nlmsghdr) <= size && !done && !failed;) {
      const auto* message = reinterpret_cast<const nlmsghdr*>(buffer + offset);
      if (message->nlmsg_len < sizeof(nlmsghdr) || message->nlmsg_len > size - offset) break;
      offset += NLMSG_ALIGN(message->nlmsg_len);
      if (message->nlmsg_seq != request.header.nlmsg_seq) continue;
      if (message->nlmsg_type == NLMSG_DONE) done = true;
      if (message->nlmsg_type == NLMSG_ERROR) failed = true;
      NeighbourRow row;
      if (message->nlmsg_type == RTM_NEWNEIGH && RowOf(message, &row)) rows->push_back(row);
    }
  }
  close(netlink);
  return done && !failed;
}

}  // namespace

bool PosixPlatform::LoadTableLibrary() { return true; }

bool PosixPlatform::FindTableFunction(const char*) { return true; }

std::uint32_t PosixPlatform::ReadNeighbourTable(void* buffer, std::uint32_t* size, bool sorted) {
  std::vector<NeighbourRow> rows;
  if (!DumpNeighbours(&rows)) {
    // qemu's user-mode emulator carries no neighbour request over rtnetlink (EOPNOTSUPP); the
    // kernel prints the same table under /proc.
    std::string text;
    rows.clear();
    if (!ReadWholeFile("/proc/net/arp", &text) || text.empty()) return kTableUnavailable;
    ParseProcArp(text, &rows);
  }
  if (sorted) {
    std::sort(rows.begin(), rows.end(),
              [](const NeighbourRow& a, const NeighbourRow& b) { return a.addr < b.addr; });
  }
  std::uint32_t needed =
      kNeighbourTableHeaderSize + static_cast<std::uint32_t>(rows.size() * sizeof(NeighbourRow));
  if (*size < needed) {
    *size = needed;
    return kTableBufferTooSmall;
  }
  std::uint32_t count = static_cast<std::uint32_t>(rows.size());
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  std::memcpy(bytes, &count, sizeof count);
  if (!rows.empty())
    std::memcpy(bytes + kNeighbourTableHeaderSize, rows.data(), rows.size() * sizeof(NeighbourRow));
  return kTableNoError;
}

void PosixPlatform::FreeTableLibrary() {}

}  // namespace korvu
