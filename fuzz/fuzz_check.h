// Invariant checks for the fuzz programs: a broken one stops the run like a crash.
#pragma once

#include <cstdio>
#include <cstdlib>

// Unlike assert, this stays active when NDEBUG is defined, and it evaluates the condition exactly
// once, so calls with effects such as WritePlist may stand inside it. The do-while shell makes it
// one statement, usable under an if without braces.
#define FUZZ_CHECK(cond)                                                                                               \
    do {                                                                                                               \
        if (!(cond)) {                                                                                                 \
            std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #cond);                          \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (0)
