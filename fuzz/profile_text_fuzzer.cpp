// Fuzz target: editing arbitrary profile text sets the value and disturbs nothing else.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "check.h"
#include "platform/posix/profile_text.h"

namespace {

/// Lines with their line ends, as the file holds them.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t stop = text.find_first_of("\r\n", start);
    if (stop == std::string::npos)
      stop = text.size();
    else if (text[stop] == '\r' && stop + 1 < text.size() && text[stop + 1] == '\n')
      stop += 2;
    else
      stop += 1;
    lines.push_back(text.substr(start, stop - start));
    start = stop;
  }
  return lines;
}

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

std::string Strip(const std::string& text) {
  std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

/// The section name of a header line, naively: between the first '[' and the last ']'.
bool Header(std::string line, std::string* name) {
  if (line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
  line = Strip(line.substr(0, line.find_first_of("\r\n")));
  std::size_t close = line.rfind(']');
  if (line.empty() || line[0] != '[' || close == std::string::npos) return false;
  *name = Strip(line.substr(1, close - 1));
  return true;
}

/// Index range [first, last) of the lines of the first section named like section.
bool SectionLines(const std::vector<std::string>& lines, const std::string& section,
                  std::size_t* first, std::size_t* last) {
  std::string name;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!Header(lines[i], &name) || Lower(name) != Lower(section)) continue;
    std::size_t j = i + 1;
    while (j < lines.size() && !Header(lines[j], &name)) ++j;
    *first = i;
    *last = j;
    return true;
  }
  return false;
}

bool Usable(const std::string& text, bool value) {
  if (text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) return false;
  if (Strip(text) != text) return false;
  if (!value) return !text.empty();
  return !(text.size() >= 2 && (text[0] == '"' || text[0] == '\'') && text.back() == text[0]);
}

struct Read {
  bool found;
  std::string value;
  bool operator==(const Read& other) const { return found == other.found && value == other.value; }
};

Read Lookup(const std::string& text, const std::string& section, const std::string& key) {
  Read read{false, ""};
  read.found = korvu::FindProfileValue(text, section, key, &read.value);
  return read;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  static const char* const kKeys[] = {"MAC", "MASK", "IP"};
  std::string section = input.ConsumeRandomLengthString(40);
  std::string key = kKeys[input.ConsumeIntegralInRange<int>(0, 2)];
  std::string value = input.ConsumeRandomLengthString(30);
  std::string text = input.ConsumeRemainingBytesAsString();
  if (!Usable(section, false) || !Usable(value, true)) return 0;

  std::string edited = text;
  korvu::SetProfileValue(&edited, section, key, value);
  FUZZ_CHECK(Lookup(edited, section, key) == (Read{true, value}));

  // Every other section and key that could be read before reads the same.
  std::vector<std::string> names, keys = {"MAC", "MASK", "IP"};
  for (const std::string& line : Lines(text)) {
    std::string name;
    if (Header(line, &name)) names.push_back(name);
    std::size_t equals = line.find('=');
    if (equals != std::string::npos) keys.push_back(Strip(line.substr(0, equals)));
    if (names.size() > 40 || keys.size() > 40) break;
  }
  names.push_back(section);
  for (const std::string& name : names) {
    for (const std::string& other : keys) {
      if (Lower(name) == Lower(section) && Lower(other) == Lower(key)) continue;
      FUZZ_CHECK(Lookup(text, name, other) == Lookup(edited, name, other));
    }
  }

  // Lines outside the edited section are kept byte for byte.
  std::vector<std::string> before = Lines(text), after = Lines(edited);
  std::size_t first, last, newFirst, newLast;
  FUZZ_CHECK(SectionLines(after, section, &newFirst, &newLast));
  if (!SectionLines(before, section, &first, &last)) {
    // A new section goes at the end, after the old text (given a line end if it had none).
    FUZZ_CHECK(edited.compare(0, text.size(), text) == 0);
    FUZZ_CHECK(newLast == after.size() && newFirst + 2 == newLast);
    return 0;
  }
  FUZZ_CHECK(first == newFirst);
  FUZZ_CHECK(before.size() - last == after.size() - newLast);
  for (std::size_t i = 0; i < first; ++i) FUZZ_CHECK(before[i] == after[i]);
  for (std::size_t i = last; i < before.size(); ++i)
    FUZZ_CHECK(before[i] == after[i - last + newLast]);
  return 0;
}
