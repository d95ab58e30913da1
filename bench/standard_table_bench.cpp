// A Japanese game's table in the standard form: 8,000 entries of two-byte Shift-JIS keys,
// stored in Shift-JIS: every character from 8140 on that writes back as its own code
// (punctuation, kana, kanji of both levels), then the user-defined area. Redrawing a page,
// inserting a 16 MiB script through it, and reading it, each against what the same work
// costs at its simplest.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "core/char_table.h"
#include "core/file_io.h"
#include "core/hex_format.h"
#include "core/page_view.h"
#include "core/text_codec.h"
#include "peak_memory.h"
#include "script/script_dump.h"
#include "script/script_insert.h"

namespace tessary {
namespace {

constexpr std::size_t kEntries = 8000;
constexpr std::size_t kScriptBytes = std::size_t{16} << 20;

struct StandardTable {
    std::string file;  // the table file's bytes, in Shift-JIS
    std::vector<std::vector<std::uint8_t>> keys;
    CharTable table;
    std::vector<std::uint8_t> document;  // 16 MiB of the table's keys
    std::string script;                  // its dump, as the file holds it
    std::string path;                    // the table file on disk

    // With switching, a third of the characters are half-width katakana that only the
    // logical table S1 holds, each reached through the switch 80 (`!80=[S1],1`).
    explicit StandardTable(bool switching = false) {
        std::u32string text = switching ? U"@main\r\n" : U"";
        const TextFormat shiftJis{TextEncoding::ShiftJis, false, LineEnd::CrLf};
        for (int lead = 0x81; lead <= 0xFC && keys.size() < kEntries; lead = lead == 0x9F ? 0xE0 : lead + 1) {
            for (int trail = 0x40; trail <= 0xFC && keys.size() < kEntries; ++trail) {
                const std::string code{static_cast<char>(lead), static_cast<char>(trail)};
                const auto decoded = decodeAs(code, TextEncoding::ShiftJis);
                if (!decoded || decoded->size() != 1 || encodeText(*decoded, shiftJis) != code) continue;
                static constexpr char32_t kDigits[] = U"0123456789ABCDEF";
                text += {kDigits[lead >> 4], kDigits[lead & 0xF], kDigits[trail >> 4], kDigits[trail & 0xF], U'='};
                text += *decoded;
                text += U"\r\n";
                keys.push_back({static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(trail)});
            }
        }
        text += U"/FF=<end>\r\n";
        if (switching) {
            text += U"!80=[S1],1\r\n@S1\r\n";
            for (char32_t k = 1; k < 0x40; ++k)
                text += hex2(static_cast<std::uint8_t>(k)) + U"=" + std::u32string(1, 0xFF60 + k) + U"\r\n";
        }
        file = *encodeText(text, shiftJis);
        table = CharTable::fromFileBytes(file);
        std::mt19937 random(8000);
        document.reserve(kScriptBytes);
        while (document.size() + 2 <= kScriptBytes) {
            if (switching && random() % 3 == 0) {
                document.insert(document.end(), {0x80, static_cast<std::uint8_t>(1 + random() % 0x3F)});
                continue;
            }
            const auto& key = keys[random() % keys.size()];
            document.insert(document.end(), key.begin(), key.end());
        }
        script = *ScriptDump(table).file(U"0", U"0", document, table);
        path = (std::filesystem::temp_directory_path() /
                (switching ? "tessary-bench-switching.tbl" : "tessary-bench-standard.tbl"))
                   .string();
        std::ofstream(path, std::ios::binary) << file;
    }
    ~StandardTable() { std::remove(path.c_str()); }
    StandardTable(const StandardTable&) = delete;
    StandardTable& operator=(const StandardTable&) = delete;

    static const StandardTable& get() {
        static const StandardTable instance;
        return instance;
    }
    static const StandardTable& switching() {
        static const StandardTable instance(true);
        return instance;
    }

    // Why the table is not the one the label names, if it is not.
    const char* fault() const {
        if (keys.size() != kEntries) return "the table holds fewer keys than 8,000";
        if (table.fileFormat().encoding != TextEncoding::ShiftJis) return "the table does not read as Shift-JIS";
        return nullptr;
    }
};

// One page after another of kanji, each page read by the longest key.
void BM_StandardTableRedraw(benchmark::State& state) {
    const StandardTable& standard = StandardTable::get();
    if (const char* fault = standard.fault()) state.SkipWithError(fault);
    const std::span<const std::uint8_t> document(standard.document.data(), std::size_t{1} << 20);
    long long offset = 0;
    for (auto _ : state) {
        PageTexts page = buildPage(document, offset, &standard.table);
        benchmark::DoNotOptimize(page);
        offset = (offset + kPageBytes) % static_cast<long long>(document.size());
    }
}
BENCHMARK(BM_StandardTableRedraw);

// From the script file's bytes to the bytes written: the encoding found, the text decoded,
// and every entry read by the longest text.
void BM_StandardInsertEndToEnd(benchmark::State& state) {
    const StandardTable& standard = StandardTable::get();
    if (const char* fault = standard.fault()) state.SkipWithError(fault);
    const InsertRoom room{standard.document.size(), false};
    std::size_t written = 0;
    for (auto _ : state) {
        auto read = ScriptInsert(standard.table).readFile(standard.script, standard.table, room);
        written = std::get<ScriptBytes>(read).bytes.size();
        benchmark::DoNotOptimize(read);
    }
    if (written != standard.document.size()) state.SkipWithError("the script did not read back");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * standard.script.size()));
}
BENCHMARK(BM_StandardInsertEndToEnd)->Unit(benchmark::kMillisecond);

// The same through a table with a logical table that a third of the characters switch to.
void BM_SwitchingInsertEndToEnd(benchmark::State& state) {
    const StandardTable& standard = StandardTable::switching();
    const InsertRoom room{standard.document.size(), false};
    ScriptBytes last;
    for (auto _ : state) {
        auto read = ScriptInsert(standard.table).readFile(standard.script, standard.table, room);
        if (auto* bytes = std::get_if<ScriptBytes>(&read)) last = std::move(*bytes);
    }
    if (last.bytes != standard.document || last.loss.any()) state.SkipWithError("the script did not read back");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * standard.script.size()));
}
BENCHMARK(BM_SwitchingInsertEndToEnd)->Unit(benchmark::kMillisecond);

// The same with Fewest bytes: each run of one table's texts planned for the fewest bytes, and
// the longest-text reading done as well to tell the bytes saved. Goal: at most 3 times the above.
void BM_StandardInsertFewestBytes(benchmark::State& state) {
    const StandardTable& standard = StandardTable::get();
    if (const char* fault = standard.fault()) state.SkipWithError(fault);
    const InsertRoom room{standard.document.size(), false};
    std::size_t written = 0;
    for (auto _ : state) {
        auto text = decodeScript(standard.script, standard.table);
        auto read =
            ScriptInsert(standard.table, InsertEncoding::FewestBytes).read(std::get<std::u32string>(text), room);
        written = std::get<ScriptBytes>(read).bytes.size();
        benchmark::DoNotOptimize(read);
    }
    if (written == 0) state.SkipWithError("the script gave no bytes");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * standard.script.size()));
}
BENCHMARK(BM_StandardInsertFewestBytes)->Unit(benchmark::kMillisecond);

// Baseline: one 256-entry lookup per byte of the same file.
void lookupPerByte(benchmark::State& state, const std::string& file) {
    std::array<std::uint8_t, 256> byteOf{};
    for (int value = 0; value < 256; ++value)
        byteOf[static_cast<std::size_t>(value)] = static_cast<std::uint8_t>(~value);
    for (auto _ : state) {
        std::vector<std::uint8_t> out;
        out.reserve(file.size());
        for (char c : file) out.push_back(byteOf[static_cast<unsigned char>(c)]);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
void BM_StandardInsertBaseline(benchmark::State& state) { lookupPerByte(state, StandardTable::get().script); }
BENCHMARK(BM_StandardInsertBaseline)->Unit(benchmark::kMillisecond);
void BM_SwitchingInsertBaseline(benchmark::State& state) { lookupPerByte(state, StandardTable::switching().script); }
BENCHMARK(BM_SwitchingInsertBaseline)->Unit(benchmark::kMillisecond);

// The standard form's dump of the 16 MiB range, as the dump window builds the file.
void BM_StandardDump(benchmark::State& state) {
    const StandardTable& standard = StandardTable::get();
    for (auto _ : state) {
        auto file = ScriptDump(standard.table).file(U"0", U"0", standard.document, standard.table);
        if (!file) state.SkipWithError("not encodable");
        benchmark::DoNotOptimize(file);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * standard.document.size()));
}
BENCHMARK(BM_StandardDump)->Unit(benchmark::kMillisecond);

// Peak memory of that dump (goal: at most three times the script), and of the switching
// table's, whose switched-to characters are checked by reading them back.
void BM_StandardDumpPeakMemory(benchmark::State& state) {
    const StandardTable& standard = state.range(0) ? StandardTable::switching() : StandardTable::get();
    const double scriptMiB = static_cast<double>(standard.script.size()) / (1 << 20);
    bench::reportPeak(
        state,
        [&] {
            auto file = ScriptDump(standard.table).file(U"0", U"0", standard.document, standard.table);
            benchmark::DoNotOptimize(file);
            return file.has_value();
        },
        scriptMiB, static_cast<long>(scriptMiB), 3 * scriptMiB);
}
BENCHMARK(BM_StandardDumpPeakMemory)
    ->ArgName("switching")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Baseline: the one-byte lookup loop of the dump, a precomputed string appended per byte
// (here each byte's Shift-JIS character, as long as the script's per byte).
void BM_StandardDumpBaseline(benchmark::State& state) {
    const StandardTable& standard = StandardTable::get();
    std::array<std::string, 256> byteTexts;
    for (std::size_t value = 0; value < 256; ++value) byteTexts[value] = std::string(1, static_cast<char>(value));
    for (auto _ : state) {
        std::string out;
        for (const std::uint8_t b : standard.document) out += byteTexts[b];
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * standard.document.size()));
}
BENCHMARK(BM_StandardDumpBaseline)->Unit(benchmark::kMillisecond);

// The table as the start-up reads it, against reading its bytes.
void BM_StandardTableRead(benchmark::State& state) {
    if (const char* fault = StandardTable::get().fault()) state.SkipWithError(fault);
    const std::string& path = StandardTable::get().path;
    for (auto _ : state) {
        auto bytes = readWholeFile(path);
        CharTable table = CharTable::fromFileBytes(std::get<std::string>(bytes));
        benchmark::DoNotOptimize(table);
    }
}
BENCHMARK(BM_StandardTableRead)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_StandardTableReadBaseline(benchmark::State& state) {
    const std::string& path = StandardTable::get().path;
    for (auto _ : state) {
        auto bytes = readWholeFile(path);
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_StandardTableReadBaseline)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace tessary
