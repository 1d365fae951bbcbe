// Shared set-up of the fuzz targets: the agent's printed lines go to /dev/null.
#ifndef FUZZ_COMMON_H
#define FUZZ_COMMON_H

#include <cstdio>

inline void SilenceStdout() {
    if (!std::freopen("/dev/null", "w", stdout)) std::perror("freopen");
}

#endif
