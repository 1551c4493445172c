#pragma once
// What the benchmarks measure alike: wall time since a moment, the process's peak memory, and
// how busy the machine was (the load average printed beside each figure, so that a figure taken
// while other work ran is read as such).
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// Peak resident memory in MB, as the kernel counts it (VmHWM, in kB).
inline double PeakMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    return 0;
}

// The one-minute load average, as the kernel gives it; -1 when it cannot be read.
inline double LoadAverage() {
    std::ifstream loadavg("/proc/loadavg");
    double minute = -1;
    if (!(loadavg >> minute))
        return -1;
    return minute;
}

} // namespace bench
