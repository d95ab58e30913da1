// Finding every pointer to an offset in a 64 MiB image of random bytes, next to memmem
// looking for 4 bytes that are not there. Each (mapping, width, byte order) is one pass over
// the image, so its bytes processed count every pass: set against memmem's, that is the
// throughput of one pass.
#include <benchmark/benchmark.h>
#include <string.h>  // memmem

#include <cstdint>
#include <random>
#include <vector>

#include "pointers/pointer_table.h"

namespace tessary {
namespace {

constexpr std::size_t kSize = 64 * 1024 * 1024;
// NES 2 x 2, Game Boy 2, SNES 2 x 3, GBA 1, Linear 4, Relative 2.
constexpr std::int64_t kPasses = 4 + 2 + 6 + 1 + 4 + 2;

const std::vector<std::uint8_t>& image() {
    static const std::vector<std::uint8_t> bytes = [] {
        std::vector<std::uint8_t> made(kSize);
        std::mt19937 random(7);
        for (auto& byte : made) byte = static_cast<std::uint8_t>(random());
        return made;
    }();
    return bytes;
}

void BM_FindPointersTo(benchmark::State& state) {
    const auto& file = image();
    std::size_t found = 0;
    for (auto _ : state) {
        const auto places = findPointersTo(file, kSize - 0x1234);
        found = places.size();
        benchmark::DoNotOptimize(places);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kPasses * static_cast<std::int64_t>(kSize));
    state.SetLabel("found=" + std::to_string(found));
}
BENCHMARK(BM_FindPointersTo)->Unit(benchmark::kMillisecond);

void BM_MemmemBaseline(benchmark::State& state) {
    const auto& file = image();
    std::vector<std::uint8_t> needle = {0x12, 0x34, 0x56, 0x78};
    while (memmem(file.data(), file.size(), needle.data(), needle.size())) ++needle[0];
    for (auto _ : state) {
        const void* hit = memmem(file.data(), file.size(), needle.data(), needle.size());
        benchmark::DoNotOptimize(hit);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kSize));
}
BENCHMARK(BM_MemmemBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tessary
