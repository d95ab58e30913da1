// A standard-form table that switches: a start table of one-byte letters and two-letter
// pairs, a sub table of two-byte kanji entered for one match ("!F1=[S1],1") and a sub table
// of one-byte katakana kept until a byte has no entry there ("!F2=[S2],0"). Redrawing a page
// of it, which reads back from before the page to learn the table the page begins in, and
// inserting a script through it with Fewest bytes against the longest match.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "core/char_table.h"
#include "core/page_view.h"
#include "tables/script_text.h"
#include "tables/standard_table.h"
#include "tables/table_codec.h"

namespace tessary {
namespace {

constexpr std::size_t kDocumentBytes = std::size_t{1} << 20;
constexpr std::size_t kScriptDocumentBytes = std::size_t{2} << 20;
constexpr std::uint8_t kToKanji = 0xF1;
constexpr std::uint8_t kToKatakana = 0xF2;
constexpr std::uint8_t kEnd = 0xFF;
constexpr int kKanjiLeads = 8;   // 80xx-87xx: 2,048 kanji
constexpr int kKatakana = 0x56;  // 80-D5 in the katakana table
constexpr char32_t kLetters[] = U"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,!?'";
constexpr std::u32string_view kPairs[] = {U"th", U"he", U"in",   U"er",  U"an",   U"re",  U"on",  U"at",
                                          U"en", U"nd", U"the ", U"ing", U"and ", U"to ", U"of ", U"is "};

std::u32string hexKey(unsigned value, int digits) {
    static constexpr char32_t kDigits[] = U"0123456789ABCDEF";
    std::u32string key;
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) key += kDigits[(value >> shift) & 0xF];
    return key;
}

// Random strings of letters, kanji after their switch and katakana runs after theirs, each
// string a few hundred to a few thousand bytes and ended by FF: a page begins inside one.
std::vector<std::uint8_t> switchingDocument(std::size_t size, unsigned seed) {
    constexpr std::size_t kLetterCount = std::size(kLetters) - 1;
    std::mt19937 random(seed);
    std::vector<std::uint8_t> document;
    document.reserve(size + 4096);
    while (document.size() < size) {
        const std::size_t stringEnd = document.size() + 300 + random() % 2700;
        while (document.size() < stringEnd) {
            const unsigned choice = random() % 20;
            if (choice < 2) {
                document.push_back(kToKanji);
                document.push_back(static_cast<std::uint8_t>(0x80 + random() % kKanjiLeads));
                document.push_back(static_cast<std::uint8_t>(random() % 256));
            } else if (choice < 4) {
                document.push_back(kToKatakana);
                for (unsigned n = 3 + random() % 10; n > 0; --n)
                    document.push_back(static_cast<std::uint8_t>(0x80 + random() % kKatakana));
                // A letter ends the run: it has no entry in the katakana table.
                document.push_back(static_cast<std::uint8_t>(0x20 + random() % kLetterCount));
            } else {
                for (unsigned n = 2 + random() % 8; n > 0; --n)
                    document.push_back(static_cast<std::uint8_t>(0x20 + random() % kLetterCount));
            }
        }
        document.push_back(kEnd);
    }
    document.resize(size);
    return document;
}

struct SwitchingTable {
    CharTable table;
    std::vector<std::uint8_t> document = switchingDocument(kDocumentBytes, 1);
    std::u32string script;  // the dump of a larger document, as the insert reads it

    SwitchingTable() {
        std::u32string text = U"@MAIN\r\n";
        for (std::size_t i = 0; kLetters[i] != U'\0'; ++i)
            text += hexKey(static_cast<unsigned>(0x20 + i), 2) + U'=' + kLetters[i] + U"\r\n";
        for (std::size_t i = 0; i < std::size(kPairs); ++i)
            text += hexKey(static_cast<unsigned>(1 + i), 2) + U'=' + std::u32string(kPairs[i]) + U"\r\n";
        text += U"!F1=[S1],1\r\n!F2=[S2],0\r\n/FF=<end>\r\n@S1\r\n";
        for (unsigned key = 0; key < kKanjiLeads * 256; ++key)
            text += hexKey(0x8000 + key, 4) + U'=' + static_cast<char32_t>(0x4E00 + key) + U"\r\n";
        text += U"@S2\r\n";
        for (unsigned key = 0; key < kKatakana; ++key)
            text += hexKey(0x80 + key, 2) + U'=' + static_cast<char32_t>(0x30A1 + key) + U"\r\n";
        table = CharTable::parse(text);
        const std::vector<std::uint8_t> scripted = switchingDocument(kScriptDocumentBytes, 2);
        script = makeCodec(&table)->writer()->text(scripted);
    }

    static const SwitchingTable& get() {
        static const SwitchingTable instance;
        return instance;
    }

    // Why the table is not the one the label names, if it is not.
    const char* fault() const {
        if (table.standard() == nullptr || table.standard()->tables().size() != 3 || !table.standard()->switches())
            return "the table does not read as three logical tables with switches";
        return nullptr;
    }
};

// One page after another, each read from up to 4 KiB before it. Goal: at most 10 times the
// redraw with no table (BM_PageRedraw/table:0).
void BM_SwitchingTableRedraw(benchmark::State& state) {
    const SwitchingTable& switching = SwitchingTable::get();
    if (const char* fault = switching.fault()) state.SkipWithError(fault);
    long long offset = kPageBytes;
    for (auto _ : state) {
        PageTexts page = buildPage(switching.document, offset, &switching.table);
        benchmark::DoNotOptimize(page);
        offset = (offset + kPageBytes) % static_cast<long long>(switching.document.size());
        if (offset == 0) offset = kPageBytes;
    }
}
BENCHMARK(BM_SwitchingTableRedraw);

// The script's text to bytes through the table's reader, by the longest match or with the
// fewest bytes. Goal: Fewest bytes at most 3 times the longest match.
void insertWith(benchmark::State& state, InsertEncoding encoding) {
    const SwitchingTable& switching = SwitchingTable::get();
    if (const char* fault = switching.fault()) state.SkipWithError(fault);
    const std::unique_ptr<ScriptReader> reader = makeCodec(&switching.table)->reader(encoding);
    const InsertRoom room{kScriptDocumentBytes * 2, false};
    std::size_t written = 0;
    for (auto _ : state) {
        auto read = reader->read(switching.script, 0, room, {});
        if (const auto* bytes = std::get_if<ScriptBytes>(&read)) written = bytes->bytes.size();
        benchmark::DoNotOptimize(read);
    }
    if (written == 0) state.SkipWithError("the script gave no bytes");
    state.SetLabel(std::to_string(written) + " bytes");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * switching.script.size()));
}

void BM_SwitchingInsertLongest(benchmark::State& state) { insertWith(state, InsertEncoding::LongestMatch); }
BENCHMARK(BM_SwitchingInsertLongest)->Unit(benchmark::kMillisecond);

void BM_SwitchingInsertFewestBytes(benchmark::State& state) { insertWith(state, InsertEncoding::FewestBytes); }
BENCHMARK(BM_SwitchingInsertFewestBytes)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tessary
