// The files of a shortcut on Linux: the shell link's bytes and the launcher's text.
#include "platform/posix/shell_link_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvu {
namespace {

// Drops blanks and newlines so the listing can be grouped freely, then reads each pair of digits
// in base 16: "4c00 01" gives 4C 00 01. An odd last digit is ignored.
std::vector<std::uint8_t> FromHex(const std::string& hex) {
  std::vector<std::uint8_t> bytes;
  std::string digits;
  for (char c : hex)
    if (c != ' ' && c != '\n') digits += c;
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  return bytes;
}

// Writes each byte as two hex digits followed by "00", which is little-endian UTF-16 for ASCII:
// "W" (0x57) becomes "5700".
std::string Utf16Hex(const std::string& ascii) {
  static const char* digits = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : ascii) hex += std::string{digits[c >> 4], digits[c & 15]} + "00";
  return hex;
}

// The expected bytes below depend on these four strings and their lengths.
ShellLinkSettings Kidspc() {
  ShellLinkSettings settings;
  settings.path = "C:\\Tools\\korvu.exe";
  settings.arguments = "-w \"kidspc\"";
  settings.description = "Wake up kidspc";
  settings.workingDirectory = "C:\\Tools\\";
  return settings;
}

TEST(ShellLinkFileTest, MinimalLinkForKidspc) {
  std::string hex =
      std::string() +
      // header: size, class identifier, flags (link info, name, working dir, arguments,
      // unicode), attributes, three times, size, icon index, show normal, hot key, reserved
      "4c000000 0114020000000000c000000000000046 b6000000 00000000"
      "000000000000000000000000000000000000000000000000 00000000 00000000 01000000"
      "0000 0000 00000000 00000000"
      // link info with a fixed volume, empty label, local base path and empty suffix
      "41000000 1c000000 01000000 1c000000 2d000000 00000000 40000000"
      "11000000 03000000 00000000 10000000 00"
      "433a5c546f6f6c735c6b6f7276752e65786500"
      "00" +
      // description, working directory, arguments: counted UTF-16 without NUL
      "0e00" + Utf16Hex("Wake up kidspc") + "0900" + Utf16Hex("C:\\Tools\\") + "0b00" +
      Utf16Hex("-w \"kidspc\"") + "00000000";
  std::vector<std::uint8_t> expected = FromHex(hex);
  // Checks the listing's own size before comparing: a 76-byte header, 65 bytes of link info, then
  // 2 + 2×14, 2 + 2×9 and 2 + 2×11 for the three counted strings, and 4 for the closing zero
  // block, 219 in all.
  ASSERT_EQ(expected.size(), 219u);
  EXPECT_EQ(ShellLinkBytes(Kidspc()), expected);
}

TEST(ShellLinkFileTest, IconLocationOnlyWhenAPathIsSet) {
  ShellLinkSettings settings = Kidspc();
  settings.hasIconPath = true;
  settings.iconPath = "i";
  settings.iconIndex = 2;
  std::vector<std::uint8_t> bytes = ShellLinkBytes(settings);
  // The flags byte at 0x14 goes from B6 to F6, gaining 0x40, and the icon index sits at 0x38. The
  // one-character path "i" adds a 2-byte count and one 2-byte character, so 4 bytes more.
  EXPECT_EQ(bytes[0x14], 0xF6);
  EXPECT_EQ(bytes[0x38], 2);
  EXPECT_EQ(bytes.size(), 219u + 4);
}

TEST(ShellLinkFileTest, Utf8BecomesUtf16) {
  std::u16string wide;
  EXPECT_TRUE(Utf8ToUtf16("K\xC3\xB6rvu \xE2\x82\xAC \xF0\x9F\x98\x80", &wide));
  EXPECT_EQ(wide, u"K\u00F6rvu \u20AC \U0001F600");
  // Each input breaks a different UTF-8 rule: an impossible byte, a Latin-1 é, a lead byte cut
  // off, an overlong NUL and an encoded surrogate half. wide still holds the text from the call
  // above, so the empty check shows that a failure clears it.
  for (const char* bad : {"bad\xFF", "caf\xE9", "\xC3", "\xC0\x80", "\xED\xA0\x80"}) {
    EXPECT_FALSE(Utf8ToUtf16(bad, &wide)) << bad;
    EXPECT_EQ(wide, u"") << bad;
  }
  EXPECT_EQ(Utf16ToUtf8(u"K\u00F6rvu \U0001F600"), "K\xC3\xB6rvu \xF0\x9F\x98\x80");
}

TEST(ShellLinkFileTest, LauncherTextIsUtf8WithoutControlCharacters) {
  // Only valid UTF-8 without control characters passes; tab, ESC and DEL count as control
  // characters.
  const std::pair<const char*, bool> cases[] = {
      {"caf\xC3\xA9 \xE2\x82\xAC", true},
      {"caf\xE9", false},
      {"esc\x1B[1m", false},
      {"del\x7F", false},
      {"tab\t", false},
      {"\x01", false},
      {"it's 50% \"on\"", true},
  };
  for (const auto& [text, accepted] : cases) EXPECT_EQ(IsLauncherText(text), accepted) << text;
}

TEST(ShellLinkFileTest, LauncherQuotesEachArgumentWhole) {
  struct Case {
    const char* name;
    const char* exec;
  };
  // The program path is always quoted. kidspc and 50%off stay bare, while a blank, $, ` or '
  // brings quotes. Inside the quotes, $ and ` get a backslash, which string escaping doubles, so
  // a$b is written a\\$b. Outside quotes, % becomes %%.
  const Case cases[] = {
      {"kidspc", "Exec=\"/opt/korvu/korvu\" -w kidspc"},
      {"kids pc", "Exec=\"/opt/korvu/korvu\" -w \"kids pc\""},
      {"a$b", "Exec=\"/opt/korvu/korvu\" -w \"a\\\\$b\""},
      {"a`b;c", "Exec=\"/opt/korvu/korvu\" -w \"a\\\\`b;c\""},
      {"50%off", "Exec=\"/opt/korvu/korvu\" -w 50%%off"},
      {"it's", "Exec=\"/opt/korvu/korvu\" -w \"it's\""},
  };
  for (const Case& c : cases) {
    ShellLinkSettings settings;
    settings.path = "/opt/korvu/korvu";
    // The arguments hold the name in quotes, but Exec splits them again, so -w "kidspc" comes out
    // as -w kidspc.
    settings.arguments = std::string("-w \"") + c.name + "\"";
    settings.description = std::string("Wake up ") + c.name;
    settings.workingDirectory = "/opt/korvu/";
    std::string text = DesktopEntryText(settings);
    EXPECT_EQ(text, std::string("[Desktop Entry]\nType=Application\nName=Wake up ") + c.name +
                        "\nComment=Sends the Wake-on-LAN call that switches " + c.name +
                        " on\nIcon=computer\n" + c.exec + "\nPath=/opt/korvu/\nTerminal=true\n")
        << c.name;
  }
}

TEST(ShellLinkFileTest, ProgramPathWithBlanksAndBackslashes) {
  ShellLinkSettings settings;
  settings.path = "/home/me/my tools\\x/korvu";
  settings.arguments = "-w \"pc\"";
  settings.description = "Wake up pc";
  settings.workingDirectory = "/home/me/my tools\\x/";
  std::string text = DesktopEntryText(settings);
  // In Exec the backslash is escaped for the quoted argument, and that again for the string.
  EXPECT_NE(text.find("Exec=\"/home/me/my tools\\\\\\\\x/korvu\" -w pc\n"), std::string::npos)
      << text;
  // Path is no quoted argument, so its one backslash is doubled only once.
  EXPECT_NE(text.find("Path=/home/me/my tools\\\\x/\n"), std::string::npos) << text;
}

TEST(ShellLinkFileTest, SplitArguments) {
  // Blanks outside quotes separate arguments and the quotes are dropped. A run of blanks gives no
  // empty argument, but a quoted "" does.
  EXPECT_EQ(SplitArguments("-w \"kids pc\""), (std::vector<std::string>{"-w", "kids pc"}));
  EXPECT_EQ(SplitArguments("  -w  \"\" x"), (std::vector<std::string>{"-w", "", "x"}));
}

TEST(ShellLinkFileTest, DesktopFileIdHoldsEveryNameApart) {
  std::string dots;
  for (int i = 0; i < 77; ++i) dots += "_2E";
  struct Case {
    std::string name;
    std::string id;
  };
  // Letters, digits and hyphens stay; a blank, a dot, an underscore and each byte of é become _
  // plus two upper-case hex digits. The 11-byte prefix and 8-byte suffix make 77 dots 11 + 231 + 8
  // = 250 bytes and 78 dots 253. 253 plus ".tmp" passes 255, so the id is empty.
  const Case cases[] = {
      {"kidspc", "korvu-wake-kidspc.desktop"},
      {"Office-PC2", "korvu-wake-Office-PC2.desktop"},
      {"kids pc", "korvu-wake-kids_20pc.desktop"},
      {"kids_20pc", "korvu-wake-kids_5F20pc.desktop"},  // the escape itself is escaped
      {"kids.pc", "korvu-wake-kids_2Epc.desktop"},
      {"caf\xc3\xa9", "korvu-wake-caf_C3_A9.desktop"},
      {std::string(77, '.'), "korvu-wake-" + dots + ".desktop"},  // 250 bytes, 254 with ".tmp"
      {std::string(78, '.'), ""},  // 253 bytes: its temporary file's name would not fit
  };
  for (const Case& c : cases) EXPECT_EQ(DesktopFileId(c.name), c.id) << c.name;
}

}  // namespace
}  // namespace korvu
