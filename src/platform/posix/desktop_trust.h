// Trust for a launcher on the desktops that ask for it: GNOME's desktop icons want the GVFS
// metadata key metadata::trusted, XFCE's metadata::xfce-exe-checksum with the launcher's
// SHA-256; both set through the system's own gio.
#pragma once

#include <string>

namespace korvu {

/// Sets both keys on the launcher name in the folder (a descriptor; path is the launcher's
/// full path, text its bytes), with /usr/bin/gio on the user's session bus. GVFS keeps the
/// keys by path, for whatever stands there later, so only where nobody but the user can
/// change what stands there: the folder and the launcher both the user's, neither with a
/// group or other write bit (a sticky folder of the user's may have them), and every folder
/// above the desktop up to "/" root's or the user's, none that others may change. Only for a
/// user's own run (a run that began as root, for whomever, does not reach into a session), only
/// where gio is installed and a session bus is named (DBUS_SESSION_BUS_ADDRESS); both gio
/// calls together are bounded in time, and each is given no descriptor of korvu's but the
/// standard ones, which lead nowhere. Silent whatever happens.
void TrustLauncher(int folder, const std::string& name, const std::string& path,
                   const std::string& text);

}  // namespace korvu
