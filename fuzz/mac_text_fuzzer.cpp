// Fuzz target: the MAC text parser accepts exactly the written forms of a MAC address and
// reads the bytes they spell.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "check.h"
#include "wake/mac_text.h"

namespace {

int Nibble(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

/// 001A2B3C4D5E, 00:1A:2B:3C:4D:5E or 00-1A-2B-3C-4D-5E, digits in either case.
bool Expected(const std::string& text, std::uint8_t mac[6]) {
  std::size_t step = text.size() == 12 ? 2 : text.size() == 17 ? 3 : 0;
  if (step == 0) return false;
  for (std::size_t i = 0; i < 6; ++i) {
    int high = Nibble(text[i * step]), low = Nibble(text[i * step + 1]);
    if (high < 0 || low < 0) return false;
    if (step == 3 && i < 5 && text[i * step + 2] != ':' && text[i * step + 2] != '-') return false;
    if (step == 3 && i < 5 && text[i * step + 2] != text[2]) return false;
    mac[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  text = text.substr(0, text.find('\0'));  // the program's MAC texts are C strings
  std::uint8_t expected[6] = {}, got[6] = {0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5};
  std::uint8_t untouched[6];
  std::memcpy(untouched, got, 6);
  bool accepted = korvu::ParseMacText(text.c_str(), got);
  FUZZ_CHECK(accepted == Expected(text, expected));
  if (!accepted) {
    FUZZ_CHECK(std::memcmp(got, untouched, 6) == 0);
    return 0;
  }
  FUZZ_CHECK(std::memcmp(got, expected, 6) == 0);
  // What the lookup writes back for these bytes reads as the same address.
  char written[13];
  for (int i = 0; i < 6; ++i) std::snprintf(written + 2 * i, 3, "%02X", got[i]);
  std::uint8_t again[6];
  FUZZ_CHECK(korvu::ParseMacText(written, again) && std::memcmp(again, got, 6) == 0);
  return 0;
}
