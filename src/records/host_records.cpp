// Host records: MAC, MASK and IP of a computer, kept under a name in korvu.ini.
#include "records/host_records.h"

#include "common/text.h"

namespace korvu {

namespace {
// This is the buffer size in bytes, including the terminating NUL, so a value keeps at most 19
// characters; the default mask needs 13.
constexpr std::uint32_t kValueSize = 20;
}

bool SaveHostRecord(Platform& platform, const char* name, const char* macText, const char* maskText,
                    const char* hostText) {
  if (HasLineBreak(name) || HasLineBreak(macText) || HasLineBreak(maskText) ||
      HasLineBreak(hostText)) {
    return false;
  }
  if (!platform.BeginProfileUpdate(kHostRecordFile)) return false;
  // Each later write is called before saved is tested, so all three writes are attempted even
  // after one of them fails.
  bool saved = platform.WriteProfileValue(name, "MAC", macText, kHostRecordFile);
  saved = platform.WriteProfileValue(name, "MASK", maskText, kHostRecordFile) && saved;
  saved = platform.WriteProfileValue(name, "IP", hostText, kHostRecordFile) && saved;
  return platform.EndProfileUpdate(saved) && saved;
}

void LoadHostRecord(Platform& platform, const char* name, char* macText, char* maskText,
                    char* hostText) {
  platform.ReadProfileValue(name, "MAC", "", macText, kValueSize, kHostRecordFile);
  platform.ReadProfileValue(name, "MASK", kDefaultMask, maskText, kValueSize, kHostRecordFile);
  platform.ReadProfileValue(name, "IP", "", hostText, kValueSize, kHostRecordFile);
  // The default above only covers a missing key; a key that is present but empty reads as "" and
  // is replaced here.
  if (maskText[0] == '\0') CopyText(maskText, kValueSize, kDefaultMask);
}

}  // namespace korvu
