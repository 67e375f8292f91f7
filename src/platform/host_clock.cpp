/*
 * Reads the host's clocks: a steady microsecond count and the local date and time.
 */
#include "platform/host_clock.h"

#include <ctime>

namespace platform {

uint64_t hostMonotonicMicros() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

DateTime hostLocalTime() {
    time_t t = ::time(nullptr);
    tm local{};
    ::localtime_r(&t, &local);
    DateTime d;
    // tm counts years from 1900 and months from 0: 125 and 0 mean January 2025.
    d.year = local.tm_year + 1900;
    d.month = local.tm_mon + 1;
    d.day = local.tm_mday;
    d.hour = local.tm_hour;
    d.minute = local.tm_min;
    d.second = local.tm_sec;
    return d;
}

}  // namespace platform
