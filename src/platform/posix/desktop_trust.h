// Trust for a launcher on the desktops that ask for it: GNOME's desktop icons want the GVFS
// metadata key metadata::trusted, XFCE's metadata::xfce-exe-checksum with the launcher's
// SHA-256; both set through the system's own gio.
#pragma once

#include <string>

namespace korvu {

/// Sets both keys on the launcher at path, whose bytes are text, with /usr/bin/gio on the
/// user's session bus. Only for a run that is not root (root acting for a user does not reach
/// into that user's session), only where gio is installed and a session bus is named
/// (DBUS_SESSION_BUS_ADDRESS), each gio bounded in time and given no descriptor of korvu's
/// but the standard ones, which lead nowhere. Silent whatever happens.
void TrustLauncher(const std::string& path, const std::string& text);

}  // namespace korvu
