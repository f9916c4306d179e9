// Standard output and the clock on Linux.
#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/native.h"
#include "platform/posix/capabilities.h"
#include "platform/posix/native_platform.h"
#include "platform/posix/run_owner.h"

namespace korvu {

void PosixPlatform::Print(const char* text) {
  std::fputs(text, stdout);
  // The flush makes the text appear at once, even when stdout is a pipe or a file and so fully
  // buffered.
  std::fflush(stdout);
}

// The effective capabilities are lowered before anything else runs.
PosixPlatform::PosixPlatform() { LowerCapabilities(); }

// Closes an echo socket that was opened but never taken by OpenEchoHandle.
PosixPlatform::~PosixPlatform() { CloseUnusedEchoSocket(); }

void PosixPlatform::Sleep(std::uint32_t milliseconds) {
  SettleRun();
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::unique_ptr<Platform> MakeNativePlatform() { return std::make_unique<PosixPlatform>(); }

}  // namespace korvu
