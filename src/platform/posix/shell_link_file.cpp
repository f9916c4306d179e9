// The two files of a wake-up shortcut on Linux: a shell link (.lnk) in the published binary
// format, and a freedesktop launcher (.desktop) that a Linux desktop can open.
#include "platform/posix/shell_link_file.h"

#include <cstring>

namespace korvu {

namespace {

// LinkFlags
constexpr std::uint32_t kHasLinkInfo = 0x02;
constexpr std::uint32_t kHasName = 0x04;
constexpr std::uint32_t kHasWorkingDir = 0x10;
constexpr std::uint32_t kHasArguments = 0x20;
constexpr std::uint32_t kHasIconLocation = 0x40;
constexpr std::uint32_t kIsUnicode = 0x80;

// The fixed header is 76 bytes: size, class ID, flags, attributes, three 8-byte times, file size,
// icon index, show command, hot key and 10 reserved bytes, which ShellLinkBytes writes in that
// order.
constexpr std::uint32_t kHeaderSize = 0x4C;
// The LinkInfo header is seven 32-bit fields, 28 bytes, and the volume ID follows straight after
// it, so the same value also serves as VolumeIDOffset.
constexpr std::uint32_t kLinkInfoHeaderSize = 0x1C;
constexpr std::uint32_t kVolumeIdSize = 0x11;  // fixed part and an empty label
constexpr std::uint32_t kDriveFixed = 3;
constexpr std::uint32_t kShowNormal = 1;

const std::uint8_t kLinkClsid[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                     0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void Put16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

/// A StringData entry: a count of UTF-16 code units, then the units, no NUL.
void PutString(std::vector<std::uint8_t>& out, const std::string& text) {
  std::u16string wide;
  // Text that is not valid UTF-8 becomes an empty entry with count 0 instead of failing the whole
  // link.
  if (!Utf8ToUtf16(text, &wide)) wide.clear();
  // The count is 16 bits, so longer text keeps only its first 65535 units.
  if (wide.size() > 0xFFFF) wide.resize(0xFFFF);
  Put16(out, static_cast<std::uint16_t>(wide.size()));
  for (char16_t unit : wide) Put16(out, static_cast<std::uint16_t>(unit));
}

// Blanks, quotes, backslash and shell operator characters; any one of them makes ExecArgument
// quote the whole argument.
bool Reserved(char c) { return std::strchr(" \t\n\"'\\><~|&;$*?#()`", c) != nullptr; }

/// One argument of an Exec line, before the string escapes of the whole value.
std::string ExecArgument(const std::string& argument) {
  // An empty argument is quoted too, so it still stands as one argument ("") instead of vanishing.
  bool quote = argument.empty();
  for (char c : argument) quote = quote || Reserved(c);
  std::string out;
  for (char c : argument) {
    // A percent sign is doubled whether quoted or not, so the launcher never reads it as a field
    // code: 50% becomes 50%%.
    if (c == '%') {
      out += "%%";
      continue;
    }
    // Inside quotes only these four characters take a backslash: a\b becomes "a\\b" here, and
    // EscapeString later doubles each backslash again.
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
    out += c;
  }
  return quote ? "\"" + out + "\"" : out;
}

/// The escapes of a string value: backslash, tab, carriage return and line feed.
std::string EscapeString(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

bool Utf8ToUtf16(const std::string& text, std::u16string* wide) {
  std::u16string& out = *wide;
  out.clear();
  std::size_t i = 0;
  while (i < text.size()) {
    unsigned char lead = static_cast<unsigned char>(text[i]);
    // The sequence length comes from the high bits of the lead byte, and a continuation byte or
    // 0xF8 and above gives 0. For example, C3 A9 has lead >> 5 == 6, so its length is 2 and its
    // code is (0x03 << 6) | 0x29 = 0xE9.
    std::size_t length = lead < 0x80         ? 1
                         : lead >> 5 == 0x6  ? 2
                         : lead >> 4 == 0xE  ? 3
                         : lead >> 3 == 0x1E ? 4
                                             : 0;
    std::uint32_t code = length == 1   ? lead
                         : length == 2 ? lead & 0x1F
                         : length == 3 ? lead & 0x0F
                                       : lead & 0x07;
    bool valid = length != 0 && i + length <= text.size();
    for (std::size_t j = 1; valid && j < length; ++j) {
      unsigned char next = static_cast<unsigned char>(text[i + j]);
      valid = (next & 0xC0) == 0x80;
      code = (code << 6) | (next & 0x3F);
    }
    // This table is indexed by length. An overlong form such as C0 80 decodes to 0, which is below
    // 0x80, so it is rejected, as are codes above 0x10FFFF and surrogate codes.
    static const std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    valid = valid && code >= kSmallest[length] && code <= 0x10FFFF &&
            !(code >= 0xD800 && code <= 0xDFFF);
    if (!valid) {
      out.clear();
      return false;
    }
    // Codes above the 16-bit range become a pair: U+1F600 minus 0x10000 is 0xF600, which gives
    // D83D and DE00.
    if (code >= 0x10000) {
      code -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (code >> 10));
      out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    } else {
      out += static_cast<char16_t>(code);
    }
    i += length;
  }
  return true;
}

bool IsLauncherText(const std::string& text) {
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return false;
  }
  std::u16string wide;
  return Utf8ToUtf16(text, &wide);
}

std::string Utf16ToUtf8(const std::u16string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint32_t code = text[i];
    // Only a high unit followed by a low unit is joined; a lone surrogate unit is written out as
    // its own three-byte sequence.
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (text[++i] - 0xDC00);
    }
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return out;
}

std::vector<std::uint8_t> ShellLinkBytes(const ShellLinkSettings& settings) {
  // Name, working directory and arguments are always flagged, so their three strings are always
  // written, even when empty. The icon string comes only with its flag, and the strings after
  // LinkInfo must keep this order.
  std::uint32_t flags = kHasLinkInfo | kHasName | kHasWorkingDir | kHasArguments | kIsUnicode;
  if (settings.hasIconPath) flags |= kHasIconLocation;

  std::vector<std::uint8_t> out;
  Put32(out, kHeaderSize);
  out.insert(out.end(), kLinkClsid, kLinkClsid + 16);
  Put32(out, flags);
  Put32(out, 0);                 // file attributes
  out.insert(out.end(), 24, 0);  // creation, access and write time: not set
  Put32(out, 0);                 // file size
  Put32(out, static_cast<std::uint32_t>(settings.iconIndex));
  Put32(out, kShowNormal);
  Put16(out, 0);                 // no hot key
  out.insert(out.end(), 10, 0);  // reserved

  // LinkInfo: a volume with an empty label, the target as local base path, no suffix.
  std::uint32_t pathOffset = kLinkInfoHeaderSize + kVolumeIdSize;
  // For the 8-byte path C:\a.exe, the path starts at 28 + 17 = 45 and its NUL sits at 53. The
  // suffix offset is therefore 54, and LinkInfoSize is 55, which counts the suffix's single NUL.
  std::uint32_t suffixOffset = pathOffset + static_cast<std::uint32_t>(settings.path.size()) + 1;
  Put32(out, suffixOffset + 1);  // LinkInfoSize
  Put32(out, kLinkInfoHeaderSize);
  Put32(out, 1);                    // VolumeIDAndLocalBasePath
  Put32(out, kLinkInfoHeaderSize);  // VolumeIDOffset
  Put32(out, pathOffset);
  Put32(out, 0);  // no network share
  Put32(out, suffixOffset);
  Put32(out, kVolumeIdSize);
  Put32(out, kDriveFixed);
  Put32(out, 0);     // serial number
  Put32(out, 0x10);  // label offset
  out.push_back(0);  // empty label
  // The path bytes are copied as they are, not converted, and their count must stay equal to the
  // size that suffixOffset was computed from.
  out.insert(out.end(), settings.path.begin(), settings.path.end());
  out.push_back(0);
  out.push_back(0);  // empty common path suffix

  PutString(out, settings.description);
  PutString(out, settings.workingDirectory);
  PutString(out, settings.arguments);
  if (settings.hasIconPath) PutString(out, settings.iconPath);
  Put32(out, 0);  // terminal block
  return out;
}

std::vector<std::string> SplitArguments(const std::string& commandLine) {
  std::vector<std::string> arguments;
  std::string current;
  // started lets a pair of quotes with nothing between them yield one empty argument, while a run
  // of blanks yields none.
  bool inQuotes = false, started = false;
  for (char c : commandLine) {
    if (c == '"') {
      inQuotes = !inQuotes;
      started = true;
    } else if ((c == ' ' || c == '\t') && !inQuotes) {
      if (started) arguments.push_back(current);
      current.clear();
      started = false;
    } else {
      current += c;
      started = true;
    }
  }
  if (started) arguments.push_back(current);
  return arguments;
}

std::string NameInWakeUp(const std::string& text) {
  static const std::string kWakeUp = "Wake up ";
  // Only an exact, case-sensitive prefix is removed: "Wake up Office" gives "Office", but "wake up
  // Office" stays whole.
  return text.compare(0, kWakeUp.size(), kWakeUp) == 0 ? text.substr(kWakeUp.size()) : text;
}

std::string DesktopEntryText(const ShellLinkSettings& settings) {
  std::string exec = ExecArgument(settings.path);
  // The program path is always quoted; ExecArgument already quoted it when it held a reserved
  // character, so it is not wrapped twice.
  if (exec.front() != '"') exec = "\"" + exec + "\"";
  // Arguments are split the Windows way and then quoted one by one, so -w "My PC" arrives as the
  // two arguments -w and My PC.
  for (const std::string& argument : SplitArguments(settings.arguments))
    exec += " " + ExecArgument(argument);
  std::string name = EscapeString(settings.description);
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=" +
         name +
         "\n"
         "Comment=Sends the Wake-on-LAN call that switches " +
         EscapeString(NameInWakeUp(settings.description)) +
         " on\n"
         "Icon=computer\n"
         "Exec=" +
         EscapeString(exec) +
         "\n"
         "Path=" +
         EscapeString(settings.workingDirectory) +
         "\n"
         "Terminal=true\n";
}

std::string DesktopFileId(const std::string& recordName) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string id = "korvu-wake-";
  // Each byte is tested on its own, so every byte of a multi-byte UTF-8 character gets encoded;
  // "My PC" gives korvu-wake-My_20PC.desktop.
  for (unsigned char byte : recordName) {
    bool kept = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                (byte >= '0' && byte <= '9') || byte == '-';
    if (kept) {
      id += static_cast<char>(byte);
    } else {
      id += '_';
      id += kHex[byte >> 4];
      id += kHex[byte & 15];
    }
  }
  id += ".desktop";
  // The launcher is written to the ID with ".tmp" after it first, which must fit too.
  return id.size() + 4 <= kMaxFileName ? id : "";
}

}  // namespace korvu
