// Reading and editing the text of a profile (INI) file the way the Windows profile functions do.
#pragma once

#include <cstddef>
#include <string>

namespace korvu {

/// Where a section's lines stand in the text: from the line after its header to the next
/// header or the end of the text.
struct ProfileSection {
  std::size_t begin;
  std::size_t end;
};

/// Finds the first section of that name (matched without regard to case, blanks around it
/// ignored). Returns false when there is none.
bool FindProfileSection(const std::string& text, const std::string& section, ProfileSection* found);

/// Finds key in the section found (matched the same way, the first match winning) and sets
/// *value to its value, blanks around it and one pair of matching quotes removed. Returns
/// false when the key is missing.
bool FindProfileValue(const std::string& text, const ProfileSection& section,
                      const std::string& key, std::string* value);

/// Both steps at once: false when the section or the key is missing.
bool FindProfileValue(const std::string& text, const std::string& section, const std::string& key,
                      std::string* value);

/// Sets key=value in section of the text, in place: a present key's line is rewritten with its
/// own spelling; a new key goes after the section's last key; a new section goes at the end.
/// Every other line, comment, blank line and byte order mark stays as it was. New lines use the
/// line end that the text already uses, a line feed in an empty text.
void SetProfileValue(std::string* text, const std::string& section, const std::string& key,
                     const std::string& value);

}  // namespace korvu
