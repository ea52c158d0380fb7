#pragma once

#include <cstdio>
#include <cstdlib>

// A broken invariant is a finding: report it and stop so libFuzzer keeps the input.
inline void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}
