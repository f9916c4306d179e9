// The two files of a wake-up shortcut on Linux: a shell link (.lnk) in the published binary
// format, and a freedesktop launcher (.desktop) that a Linux desktop can open.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvu {

/// What a shell-link object holds; text in UTF-8.
struct ShellLinkSettings {
  std::string path;
  std::string arguments;
  std::string description;
  std::string workingDirectory;
  std::string iconPath;
  int iconIndex = 0;
  bool hasIconPath = false;
};

/// The bytes of a shell link file: header, LinkInfo with the target as local base path, and
/// the description, working directory, arguments (and icon location when set) as UTF-16.
std::vector<std::uint8_t> ShellLinkBytes(const ShellLinkSettings& settings);

/// Splits a command line the way a Windows program's start-up does for plain arguments:
/// at blanks outside double quotes, the quotes removed.
std::vector<std::string> SplitArguments(const std::string& commandLine);

/// The name in a text "Wake up NAME" (a shortcut's description or file name): NAME; the text
/// itself when it is not of that form.
std::string NameInWakeUp(const std::string& text);

/// A freedesktop launcher that runs the link's target with its arguments in its working
/// folder, each argument quoted and escaped so that it arrives whole, with an icon and a
/// comment that says what it does: that it switches the named computer on.
std::string DesktopEntryText(const ShellLinkSettings& settings);

/// The longest file name that Linux file systems hold, in bytes.
constexpr std::size_t kMaxFileName = 255;

/// The desktop-file ID of the launcher for a record name, for the applications folder:
/// "korvu-wake-", the name with every byte but ASCII letters, digits and "-" written as "_"
/// and two hexadecimal digits (so two names never share an ID), then ".desktop". Empty when
/// that, or its temporary file's name (".tmp" after it), is longer than a file name may be.
std::string DesktopFileId(const std::string& recordName);

/// UTF-8 text as UTF-16. Returns false, with *wide empty, for text that is not valid UTF-8:
/// no byte is guessed at, so two different texts never give the same UTF-16.
bool Utf8ToUtf16(const std::string& text, std::u16string* wide);
/// True for text that a launcher can hold as it is: valid UTF-8 without control characters.
bool IsLauncherText(const std::string& text);
std::string Utf16ToUtf8(const std::u16string& text);

}  // namespace korvu
