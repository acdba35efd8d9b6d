// A broken invariant is a crash the fuzzer keeps, with the reason printed.
#pragma once

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(Cond)                                                                \
  do {                                                                                  \
    if (!(Cond)) {                                                                      \
      std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #Cond); \
      std::abort();                                                                     \
    }                                                                                   \
  } while (0)
