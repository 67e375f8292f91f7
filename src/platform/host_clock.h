// The host's clocks, as the real machines read them.
#pragma once

#include <cstdint>

#include "platform/machine.h"

namespace platform {
// CLOCK_MONOTONIC in microseconds.
uint64_t hostMonotonicMicros();
// The local date and time.
DateTime hostLocalTime();
}  // namespace platform
