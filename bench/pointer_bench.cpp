// Finding every pointer to an offset in a 64 MiB image of random bytes, next to memmem
// looking for 4 bytes that are not there. Each (mapping, width, byte order) is one pass over
// the image, so its bytes processed count every pass: set against memmem's, that is the
// throughput of one pass.
#include <benchmark/benchmark.h>
#include <string.h>  // memmem

#include <cstdint>
#include <random>
#include <vector>

#include "core/char_table.h"
#include "core/page_view.h"
#include "pointers/pointer_script.h"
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

// ----- a pointer table of 20,000 pointers, as the Pointer Tables window lists it

constexpr std::size_t kPointers = 20000;
constexpr std::size_t kVisibleRows = 30;  // rows the list shows at its usual size, and more

struct ListedTable {
    std::vector<std::uint8_t> file = std::vector<std::uint8_t>(1024 * 1024);
    PointerTableDefinition definition;
    CharTable table = CharTable::fromFileBytes(
        "41=A\n42=B\n43=C\n44=D\n45=E\n46=F\n47=G\n48=H\n49=I\n4A=J\n4B=K\n4C=L\n4D=M\n4E=N\n4F=O\n"
        "50=P\n51=Q\n52=R\n53=S\n54=T\n55=U\n56=V\n57=W\n58=X\n59=Y\n5A=Z\n20= \n/=FF\n");

    // GBA pointers at 0x100 to strings of 12 to 27 letters one after another, every tenth
    // pointer sharing its string with the one before.
    ListedTable() {
        definition.first = 0x100;
        definition.count = kPointers;
        definition.width = 4;
        definition.mapping = PointerMapping::Gba;
        std::mt19937 random(11);
        std::uint64_t at = 0x100 + 4 * kPointers;
        std::uint64_t target = at;
        for (std::size_t n = 0; n < kPointers; ++n) {
            if (n % 10 != 9) {
                target = at;
                const std::size_t length = 12 + random() % 16;
                for (std::size_t i = 0; i < length; ++i) file[at++] = static_cast<std::uint8_t>(0x41 + random() % 26);
                file[at++] = 0xFF;
            }
            const auto value = static_cast<std::uint32_t>(0x08000000 + target);
            for (std::size_t b = 0; b < 4; ++b) file[0x100 + 4 * n + b] = static_cast<std::uint8_t>(value >> (8 * b));
        }
    }
};

const ListedTable& listedTable() {
    static const ListedTable listed;
    return listed;
}

// What the list does to show its first rows after Read Table: each visible row's cells read
// their pointer (two roles for each of the five columns, as the view asks) and the string's
// first characters. Nothing else of the table is read before they show.
constexpr int kCellReads = 5 * 2;

void BM_PointerListFill(benchmark::State& state) {
    const ListedTable& listed = listedTable();
    for (auto _ : state) {
        for (std::size_t row = 0; row < kVisibleRows; ++row) {
            PointerEntry entry;
            for (int read = 0; read < kCellReads; ++read) {
                entry = pointerAt(listed.file, listed.definition, row);
                benchmark::DoNotOptimize(entry);
            }
            const auto preview = stringPreview(listed.file, *entry.target, &listed.table);
            benchmark::DoNotOptimize(preview);
        }
    }
    state.SetLabel(std::to_string(kPointers) + " pointers, " + std::to_string(kVisibleRows) + " rows shown");
}
BENCHMARK(BM_PointerListFill)->Unit(benchmark::kMicrosecond);

// The pass that follows the first rows: every pointer read, for the shared marks and counts.
void BM_PointerListSharedPass(benchmark::State& state) {
    const ListedTable& listed = listedTable();
    for (auto _ : state) {
        const std::vector<PointerEntry> entries = readPointerTable(listed.file, listed.definition);
        benchmark::DoNotOptimize(entries);
    }
    state.SetLabel(std::to_string(kPointers) + " pointers");
}
BENCHMARK(BM_PointerListSharedPass)->Unit(benchmark::kMicrosecond);

// The yardstick: one page of both panes through the same table.
void BM_PointerListPageRedraw(benchmark::State& state) {
    const ListedTable& listed = listedTable();
    long long offset = 0x100 + 4 * kPointers;
    for (auto _ : state) {
        PageTexts page = buildPage(listed.file, offset, &listed.table);
        benchmark::DoNotOptimize(page);
    }
}
BENCHMARK(BM_PointerListPageRedraw)->Unit(benchmark::kMicrosecond);

// Dump by Pointers over the whole table (the script is about 400 KB).
void BM_DumpByPointers(benchmark::State& state) {
    const ListedTable& listed = listedTable();
    std::size_t size = 0;
    for (auto _ : state) {
        const auto script =
            dumpByPointers(listed.file, listed.definition, listed.table, {"bench.gba", {"t.tbl"}, false});
        size = std::get<std::string>(script).size();
        benchmark::DoNotOptimize(script);
    }
    state.SetLabel("script " + std::to_string(size) + " bytes");
}
BENCHMARK(BM_DumpByPointers)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tessary
