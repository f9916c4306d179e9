// What every fuzz target shares: a property that fails stops the run where it failed.
#pragma once

#include <cstdio>

/// Reports the broken property and traps, so that libFuzzer keeps the input that broke it.
#define FUZZ_CHECK(condition)                                                                \
  do {                                                                                       \
    if (!(condition)) {                                                                      \
      std::fprintf(stderr, "property failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
      __builtin_trap();                                                                      \
    }                                                                                        \
  } while (0)
