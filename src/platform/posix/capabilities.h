// The capability korvu may carry on Linux (CAP_NET_RAW, granted to the file) and how little of
// it the program holds: nothing but for the one call that opens a raw ICMP socket.
#pragma once

namespace korvu {

/// Clears the effective set at start, keeping the permitted set for a raw echo socket later.
/// Does nothing for root, whose rights come from its user, not from the file.
void LowerCapabilities();

/// Raises CAP_NET_RAW from the permitted set into the effective set; false when it is not
/// permitted (no file capability, or a bounding set without it).
bool RaiseNetRaw();

/// Clears the permitted, effective and inheritable sets for good; nothing can be raised again.
/// Does nothing for root. Once they are clear it costs one capget.
void DropCapabilities();

}  // namespace korvu
