// Peak memory of an operation, measured in a forked child from its peak resident size.
#pragma once

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <optional>
#include <string>

namespace tessary::bench {

inline long statusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word)
        if (word == field) {
            long kib = -1;
            status >> kib;
            return kib;
        }
    return -1;
}

// Sets the peak resident size (VmHWM) back to the present one.
inline bool resetPeak() {
    const int fd = ::open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool done = ::write(fd, "5", 1) == 1;
    ::close(fd);
    return done;
}

// Runs work in a forked child, which sends back one number; nothing when the child failed.
// The child first hands the free memory it inherited back to the system, so what the work
// allocates is new to it, as in a program just started, and shows in its resident size.
template <typename Value>
std::optional<Value> inChild(const std::function<std::optional<Value>()>& work) {
    int ends[2];
    if (::pipe(ends) != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        return std::nullopt;
    }
    if (child == 0) {
        ::close(ends[0]);
        ::malloc_trim(0);
        const std::optional<Value> value = work();
        const bool sent = value && ::write(ends[1], &*value, sizeof(Value)) == static_cast<ssize_t>(sizeof(Value));
        ::_exit(sent ? 0 : 1);
    }
    ::close(ends[1]);
    Value value{};
    const bool got = ::read(ends[0], &value, sizeof value) == static_cast<ssize_t>(sizeof value);
    ::close(ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return value;
}

// The growth of the peak resident size while operation runs (it returns false on failure),
// in KiB: the child's peak is reset first, so only what the operation holds at its height
// counts, however much the benchmark process held before the fork.
inline std::optional<long> peakGrowthKiB(const std::function<bool()>& operation) {
    return inChild<long>([&]() -> std::optional<long> {
        if (!resetPeak()) return std::nullopt;
        const long before = statusKiB("VmHWM:");
        if (!operation()) return std::nullopt;
        const long after = statusKiB("VmHWM:");
        if (before < 0 || after < 0) return std::nullopt;
        return after - before;
    });
}

// Measures a peak that must hold at least leastMiB (the bytes the operation keeps), so a
// measurement that missed the allocation fails instead of reporting too little.
// goalMiB, when given, goes into the label for bench.sh's "memory" rows with goal "label".
inline void reportPeak(benchmark::State& state, const std::function<bool()>& operation, double leastMiB, long fileMiB,
                       double goalMiB = -1) {
    double growthMiB = 0;
    for (auto _ : state) {
        const std::optional<long> growth = peakGrowthKiB(operation);
        if (!growth) {
            state.SkipWithError("the child process could not measure its peak memory");
            return;
        }
        growthMiB = static_cast<double>(*growth) / 1024.0;
    }
    if (growthMiB < leastMiB) {
        state.SkipWithError(("peak growth " + std::to_string(growthMiB) + " MiB is below the " +
                             std::to_string(leastMiB) + " MiB the operation holds: not measured")
                                .c_str());
        return;
    }
    // A label, not counters: the CSV report wants the same counters in every benchmark.
    state.SetLabel("peak_MiB=" + std::to_string(growthMiB) + " file_MiB=" + std::to_string(fileMiB) +
                   (goalMiB >= 0 ? " goal_MiB=" + std::to_string(goalMiB) : std::string()));
}

}  // namespace tessary::bench
