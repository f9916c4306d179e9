// Reading and editing the text of a profile (INI) file the way the Windows profile functions do.
// The text is scanned where it lies: a section is found by its '[' without splitting the file
// into lines, and an edit changes the text in place, so that a large file costs one pass.
#include "platform/posix/profile_text.h"

#include <cstring>

namespace korvu {

namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
constexpr std::size_t kMarkSize = 3;

/// One line of the text: [begin, end) is its body, next the start of the line after it.
struct Line {
  std::size_t begin;
  std::size_t end;
  std::size_t next;
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

Line LineAt(const std::string& text, std::size_t begin) {
  std::size_t end = begin;
  while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
  std::size_t next = end;
  if (next < text.size())
    next += (text[next] == '\r' && next + 1 < text.size() && text[next + 1] == '\n') ? 2 : 1;
  return {begin, end, next};
}

/// Where the line's content starts: after a byte order mark in front, if there is one.
std::size_t ContentBegin(const std::string& text, const Line& line) {
  bool marked = line.end - line.begin >= kMarkSize &&
                text.compare(line.begin, kMarkSize, kByteOrderMark) == 0;
  return marked ? line.begin + kMarkSize : line.begin;
}

/// [begin, end) less the blanks at both ends.
void Trim(const std::string& text, std::size_t* begin, std::size_t* end) {
  while (*begin < *end && IsBlank(text[*begin])) ++*begin;
  while (*end > *begin && IsBlank(text[*end - 1])) --*end;
}

std::string Trimmed(const std::string& text) {
  std::size_t begin = 0, end = text.size();
  Trim(text, &begin, &end);
  return text.substr(begin, end - begin);
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(const std::string& text, std::size_t begin, std::size_t end,
              const std::string& name) {
  if (end - begin != name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (Lower(text[begin + i]) != Lower(name[i])) return false;
  }
  return true;
}

/// True for a section header; [*begin, *end) is then the name between '[' and the last ']'.
bool IsSectionHeader(const std::string& text, const Line& line, std::size_t* begin,
                     std::size_t* end) {
  std::size_t first = ContentBegin(text, line), last = line.end;
  Trim(text, &first, &last);
  if (first == last || text[first] != '[') return false;
  std::size_t close = last;
  while (close > first && text[close - 1] != ']') --close;
  if (close == first) return false;  // the only bracket is the opening one
  *begin = first + 1;
  *end = close - 1;
  Trim(text, begin, end);
  return true;
}

/// True for a key line (not a comment); the key is [*keyBegin, *keyEnd), the value
/// [*valueBegin, *valueEnd), both without their blanks.
bool IsKeyLine(const std::string& text, const Line& line, std::size_t* keyBegin,
               std::size_t* keyEnd, std::size_t* valueBegin, std::size_t* valueEnd) {
  std::size_t content = ContentBegin(text, line);
  const void* found = std::memchr(text.data() + content, '=', line.end - content);
  if (found == nullptr) return false;
  std::size_t equals = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
  *keyBegin = content;
  *keyEnd = equals;
  Trim(text, keyBegin, keyEnd);
  if (*keyBegin == *keyEnd || text[*keyBegin] == ';' || text[*keyBegin] == '#') return false;
  *valueBegin = equals + 1;
  *valueEnd = line.end;
  Trim(text, valueBegin, valueEnd);
  return true;
}

/// The line that holds the byte at pos.
std::size_t LineStart(const std::string& text, std::size_t pos) {
  while (pos > 0 && text[pos - 1] != '\r' && text[pos - 1] != '\n') --pos;
  return pos;
}

/// The next section header at or after from (a line start), or false. Only lines whose first
/// character past blanks is '[' can be one, so the scan jumps from '[' to '['.
bool NextHeader(const std::string& text, std::size_t from, Line* header, std::size_t* nameBegin,
                std::size_t* nameEnd) {
  std::size_t pos = from;
  while (pos < text.size()) {
    const void* found = std::memchr(text.data() + pos, '[', text.size() - pos);
    if (found == nullptr) return false;
    std::size_t bracket = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
    std::size_t start = LineStart(text, bracket);
    if (start < from) start = from;  // from is a line start
    Line line = LineAt(text, start);
    if (IsSectionHeader(text, line, nameBegin, nameEnd)) {
      *header = line;
      return true;
    }
    pos = line.next;
  }
  return false;
}

/// The first section with that name: its header line, and *last the start of the next
/// header (or the end of the text).
bool FindSection(const std::string& text, const std::string& section, Line* header,
                 std::size_t* last) {
  std::size_t begin, end;
  std::size_t from = 0;
  while (NextHeader(text, from, header, &begin, &end)) {
    if (SameName(text, begin, end, section)) {
      Line next;
      *last = NextHeader(text, header->next, &next, &begin, &end) ? next.begin : text.size();
      return true;
    }
    from = header->next;
  }
  return false;
}

std::string Unquote(const std::string& value) {
  if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0]) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

/// The line end that the text uses: that of its first line, a line feed when it has none.
std::string LineEnd(const std::string& text) {
  Line first = LineAt(text, 0);
  return first.end == first.next ? "\n" : text.substr(first.end, first.next - first.end);
}

}  // namespace

bool FindProfileSection(const std::string& text, const std::string& section,
                        ProfileSection* found) {
  Line header;
  std::size_t last;
  if (!FindSection(text, Trimmed(section), &header, &last)) return false;
  *found = {header.next, last};
  return true;
}

bool FindProfileValue(const std::string& text, const std::string& section, const std::string& key,
                      std::string* value) {
  ProfileSection found;
  return FindProfileSection(text, section, &found) && FindProfileValue(text, found, key, value);
}

bool FindProfileValue(const std::string& text, const ProfileSection& section,
                      const std::string& key, std::string* value) {
  std::string name = Trimmed(key);
  std::size_t keyBegin, keyEnd, valueBegin, valueEnd;
  for (std::size_t pos = section.begin; pos < section.end;) {
    Line line = LineAt(text, pos);
    if (IsKeyLine(text, line, &keyBegin, &keyEnd, &valueBegin, &valueEnd) &&
        SameName(text, keyBegin, keyEnd, name)) {
      *value = Unquote(text.substr(valueBegin, valueEnd - valueBegin));
      return true;
    }
    pos = line.next;
  }
  return false;
}

void SetProfileValue(std::string* text, const std::string& section, const std::string& key,
                     const std::string& value) {
  std::string newline = LineEnd(*text);
  Line header;
  std::size_t last;
  if (!FindSection(*text, Trimmed(section), &header, &last)) {
    if (!text->empty() && text->back() != '\r' && text->back() != '\n') *text += newline;
    *text += "[" + section + "]" + newline + key + "=" + value + newline;
    return;
  }
  std::string name = Trimmed(key);
  std::size_t keyBegin, keyEnd, valueBegin, valueEnd;
  Line after = header;  // the line after which a new key goes: the section's last key line
  for (std::size_t pos = header.next; pos < last;) {
    Line line = LineAt(*text, pos);
    if (IsKeyLine(*text, line, &keyBegin, &keyEnd, &valueBegin, &valueEnd)) {
      if (SameName(*text, keyBegin, keyEnd, name)) {
        // The key keeps its own spelling; what stood around it on the line goes.
        std::string kept = text->substr(keyBegin, keyEnd - keyBegin);
        std::size_t content = ContentBegin(*text, line);
        text->replace(content, line.end - content, kept + "=" + value);
        return;
      }
      after = line;
    }
    pos = line.next;
  }
  std::string added = key + "=" + value + newline;
  if (after.end == after.next) {
    text->insert(after.end, newline + added);  // the text's last line, without a line end
  } else {
    text->insert(after.next, added);
  }
}

}  // namespace korvu
