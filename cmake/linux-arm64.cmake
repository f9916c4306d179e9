# Cross-building for 64-bit ARM Linux (a Raspberry Pi 3, 4 or 5 with a 64-bit system) with
# Debian's cross toolchain; programs built here run under qemu's user-mode emulator.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# The C library comes from the machine's multiarch packages (libc6:arm64, libc6:armhf); qemu's
# -L prefix is not used: under it a forked child hangs (qemu 7.2).
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-aarch64-static)
