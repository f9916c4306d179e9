// Reading the neighbour table as /proc/net/arp prints it.
#include "platform/posix/proc_arp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace korvu {
namespace {

// The four octets are copied in order into the integer's bytes. The first octet is therefore at
// the lowest address on any host, which is how the rows store addresses.
std::uint32_t Address(int a, int b, int c, int d) {
  const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b),
                                 static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(d)};
  std::uint32_t address;
  std::memcpy(&address, bytes, 4);
  return address;
}

// The flags column decides the row. 0x2 gives type 3 with its address, 0x6 gives type 4, and 0x0
// gives type 2 with no address, even when one is printed. The header and the malformed line yield
// no row, and the last line is read without a final line feed.
TEST(ProcArpTest, RowsTheirAddressesAndTypes) {
  const std::string text =
      "IP address       HW type     Flags       HW address            Mask     Device\n"
      "10.99.0.78       0x1         0x0         00:00:00:00:00:00     *        nosuchdev0\n"
      "10.99.0.50       0x1         0x6         02:aa:bb:cc:dd:ee     *        nosuchdev0\n"
      "10.99.0.2        0x1         0x2         02:11:22:33:44:55     *        lo\n"
      "10.99.0.3        0x1         0x0         02:66:77:88:99:aa     *        lo\n"
      "not a row at all\n"
      "10.99.0.4        0x1         0x2         02:11:22:33:44:56     *        lo";
  std::vector<NeighbourRow> rows;
  ParseProcArp(text, &rows);
  // Seven lines give five rows: the header and "not a row at all" are skipped.
  ASSERT_EQ(rows.size(), 5u);
  const struct {
    std::uint32_t addr;
    std::uint32_t type;
    std::vector<std::uint8_t> mac;
  } expected[] = {
      {Address(10, 99, 0, 78), 2, {}},                                  // incomplete
      {Address(10, 99, 0, 50), 4, {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE}},  // permanent
      {Address(10, 99, 0, 2), 3, {0x02, 0x11, 0x22, 0x33, 0x44, 0x55}},   // reachable
      {Address(10, 99, 0, 3), 2, {}},  // failed: the old address it still shows is not taken
      {Address(10, 99, 0, 4), 3, {0x02, 0x11, 0x22, 0x33, 0x44, 0x56}},  // no final line feed
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].addr, expected[i].addr) << i;
    EXPECT_EQ(rows[i].type, expected[i].type) << i;
    EXPECT_EQ(std::vector<std::uint8_t>(rows[i].physAddr, rows[i].physAddr + rows[i].physAddrLen),
              expected[i].mac)
        << i;
  }
  // An unknown device name leaves the interface index at 0, while "lo" resolves to a non-zero
  // index.
  EXPECT_EQ(rows[0].index, 0u);  // an interface that does not exist here
  EXPECT_NE(rows[2].index, 0u);
}

}  // namespace
}  // namespace korvu
