// The kernel's IPv4 neighbour table as /proc/net/arp prints it: the way to read it where
// rtnetlink cannot be used (qemu's user-mode emulator refuses the neighbour dump).
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace korvu {

/// Appends the rows of /proc/net/arp's text to rows, in the file's order: the address, the
/// hardware address only for a row whose address is valid (ATF_COM; a failed row may still
/// show an old one), static for a permanent row, dynamic for another valid one, else invalid.
/// Lines that are not rows are skipped.
void ParseProcArp(const std::string& text, std::vector<NeighbourRow>* rows);

}  // namespace korvu
