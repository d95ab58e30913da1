// Cartographer and Atlas command files at the size of a whole game's script: a 4 MiB image
// with 20,000 32-bit pointers (GBA, at $08000000) to 20,000 strings, dumped by one
// Cartographer block with "#ATLAS PTRS: Yes", and that dump (20,000 strings, 20,000 #W32
// lines) run back in by Atlas. bench/script_peers.sh builds the same image byte for byte and
// times abcde on it. Peak memory is measured in a forked child, from the file's bytes to the
// result, against the ROM's size plus twice the script's.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "atlas/cartographer_dump.h"
#include "core/text_codec.h"
#include "peak_memory.h"

namespace tessary {
namespace {

constexpr std::size_t kImageSize = 4 * 1024 * 1024;
constexpr std::size_t kPointers = 20000;
constexpr std::size_t kTableAt = 0x100000;
constexpr std::size_t kTextAt = 0x200000;

// Filler, then the strings ("WORD WORD..." and an end byte) and their pointers; the words
// follow from each string's number so that a script in another language makes the same image.
std::vector<std::uint8_t> makeImage() {
    std::vector<std::uint8_t> rom(kImageSize);
    for (std::size_t i = 0; i < rom.size(); ++i) rom[i] = static_cast<std::uint8_t>(i * 131 + (i >> 9));
    const char* const words[] = {"HELLO", "WORLD", "SWORD", "KING", "MAGIC", "POTION", "THE", "OF"};
    std::size_t at = kTextAt;
    for (std::size_t n = 0; n < kPointers; ++n) {
        const std::uint32_t pointer = static_cast<std::uint32_t>(0x08000000 + at);
        for (std::size_t b = 0; b < 4; ++b) rom[kTableAt + 4 * n + b] = static_cast<std::uint8_t>(pointer >> (8 * b));
        const std::size_t count = 2 + n % 3;
        for (std::size_t w = 0; w < count; ++w) {
            if (w > 0) rom[at++] = ' ';
            for (const char* c = words[(n * 7 + w * 3) % 8]; *c; ++c) rom[at++] = static_cast<std::uint8_t>(*c);
        }
        rom[at++] = 0xFF;
    }
    return rom;
}

const std::vector<std::uint8_t>& image() {
    static const std::vector<std::uint8_t> rom = makeImage();
    return rom;
}

std::string tableText() {
    std::string text;
    const char* const hex = "0123456789ABCDEF";
    for (int code = 0x41; code <= 0x5A; ++code)
        text += {hex[code >> 4], hex[code & 15], '=', static_cast<char>(code), '\n'};
    return text + "20= \n/FF={end}\n";
}

TableLoader gameTable() {
    return [](const std::string&) -> std::variant<CharTable, std::string> {
        return CharTable::fromFileBytes(tableText());
    };
}

const std::string kCommands =
    "#GAME NAME: bench\n#BLOCK NAME: All\n#TYPE: NORMAL\n#METHOD: POINTER_RELATIVE\n#POINTER ENDIAN: LITTLE\n"
    "#POINTER TABLE START: $100000\n#POINTER TABLE STOP: $11387F\n#POINTER SIZE: $04\n#POINTER SPACE: $00\n"
    "#ATLAS PTRS: Yes\n#BASE POINTER: $-8000000\n#TABLE: game.tbl\n#COMMENTS: No\n#END BLOCK\n";

std::optional<std::string> dumpOf(const std::vector<std::uint8_t>& rom, const std::string& commandBytes) {
    CartographerDump dump = dumpCartographer(rom, "commands.txt", decodeText(commandBytes).text, gameTable(), false,
                                             [](const std::string& name) { return name; });
    if (!dump.errors.empty() || dump.scripts.size() != 1) return std::nullopt;
    return std::move(dump.scripts[0]);
}

const std::string& dumpScript() {
    static const std::string script = dumpOf(image(), kCommands).value_or(std::string());
    return script;
}

// The Atlas run as the command line makes it: from the script's bytes, over the ROM.
bool insert(std::vector<std::uint8_t>& rom, const std::string& scriptBytes) {
    const AtlasResult result = runAtlas(rom, "dump.txt", std::string_view(scriptBytes), gameTable());
    return result.errors.empty() && result.bounds.empty();
}

void BM_CartographerDump20000(benchmark::State& state) {
    const auto& rom = image();
    std::size_t size = 0;
    for (auto _ : state) {
        const auto script = dumpOf(rom, kCommands);
        if (!script) {
            state.SkipWithError("the dump failed");
            return;
        }
        size = script->size();
        benchmark::DoNotOptimize(script);
    }
    state.SetLabel("script_bytes=" + std::to_string(size));
}
BENCHMARK(BM_CartographerDump20000)->Unit(benchmark::kMillisecond);

void BM_AtlasInsert20000(benchmark::State& state) {
    const std::string& script = dumpScript();
    std::vector<std::uint8_t> rom = image();
    for (auto _ : state) {
        if (!insert(rom, script)) {
            state.SkipWithError("the insert failed");
            return;
        }
        benchmark::ClobberMemory();
    }
    if (rom != image()) state.SkipWithError("the insert did not give back the image");
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(script.size()));
}
BENCHMARK(BM_AtlasInsert20000)->Unit(benchmark::kMillisecond);

// ----- peak memory, in a forked child whose peak is first set back to its present size

// The operation starts from copies of its input files' bytes, as the command line reads them,
// so the ROM and the script count once each; the goal is the ROM's size and twice the script's.
void reportPeak(benchmark::State& state, const std::function<bool()>& operation, std::size_t scriptBytes) {
    constexpr double kMiB = 1024 * 1024;
    bench::reportPeak(state, operation, static_cast<double>(kImageSize) / kMiB,
                      static_cast<long>(kImageSize / (1024 * 1024)),
                      static_cast<double>(kImageSize + 2 * scriptBytes) / kMiB);
}

void BM_AtlasInsert20000PeakMemory(benchmark::State& state) {
    const std::string& script = dumpScript();
    reportPeak(
        state,
        [&] {
            std::vector<std::uint8_t> rom = image();
            // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy is counted
            const std::string bytes = script;
            return insert(rom, bytes);
        },
        script.size());
}
BENCHMARK(BM_AtlasInsert20000PeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CartographerDump20000PeakMemory(benchmark::State& state) {
    const std::size_t scriptBytes = dumpScript().size();
    reportPeak(
        state,
        [&] {
            // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy is counted
            const std::vector<std::uint8_t> rom = image();
            const std::string commands = kCommands;
            const auto script = dumpOf(rom, commands);
            return script.has_value();
        },
        scriptBytes);
}
BENCHMARK(BM_CartographerDump20000PeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tessary
