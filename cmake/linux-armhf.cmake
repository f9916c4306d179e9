# Cross-building for 32-bit ARM Linux with hardware floating point (Raspberry Pi OS and
# Debian armhf) with Debian's cross toolchain; programs built here run under qemu.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabihf)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# The C library comes from the machine's multiarch packages (libc6:arm64, libc6:armhf); qemu's
# -L prefix is not used: under it a forked child hangs (qemu 7.2).
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-arm-static)
