// What each user-facing operation costs, next to a baseline measured in the same run.
// ./bench.sh runs this program and prints the ratios; docs/performance.md explains them.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "core/char_table.h"
#include "core/document.h"
#include "core/editor.h"
#include "core/file_io.h"
#include "core/hex_format.h"
#include "core/messages.h"
#include "core/page_view.h"
#include "core/text_codec.h"
#include "navigation/relative_search.h"
#include "navigation/search.h"
#include "peak_memory.h"
#include "script/insert_apply.h"
#include "script/script_dump.h"
#include "script/script_insert.h"
#include "support/memory_text_box.h"

namespace tessary {
namespace {

using bench::inChild;
using bench::reportPeak;

constexpr std::size_t kMiB = 1024 * 1024;

std::vector<std::uint8_t> randomBytes(std::size_t size, std::uint32_t seed) {
    std::vector<std::uint8_t> bytes(size);
    std::mt19937 random(seed);
    for (std::size_t i = 0; i + 4 <= size; i += 4) {
        const std::uint32_t word = random();
        std::memcpy(bytes.data() + i, &word, 4);
    }
    return bytes;
}

// A character from a block of kana and kanji, as a Japanese table's texts are.
char32_t tableCharacter(std::mt19937& random) { return static_cast<char32_t>(0x3041 + random() % 0x5000); }

std::u32string randomText(std::mt19937& random) {
    std::u32string text;
    const unsigned length = 1 + random() % 3;
    for (unsigned i = 0; i < length; ++i) text.push_back(tableCharacter(random));
    return text;
}

// The table shapes measured. A two-byte table holds the 256 one-byte codes and then
// two-byte codes (8140 on), as tables for Japanese games do.
enum class TableShape {
    Empty,             // no entries: every byte shows "#"
    OneByte256,        // 00 to FF, texts of 1 to 3 characters
    TwoByte32767,      // 256 one-byte and 32,511 two-byte codes, texts of 1 to 3 characters
    OneByteKeys32767,  // every key two digits (128 entries per byte value), 1-character texts
    OneByteKeysLong,   // every key two digits, texts of 1 to 3 characters (the shown text grows)
};

std::string tableFileText(TableShape shape) {
    std::mt19937 random(static_cast<std::uint32_t>(shape) + 7);
    std::u32string text;
    auto line = [&](const std::u32string& key, const std::u32string& value) {
        text += key;
        text += U'=';
        text += value;
        text += U"\r\n";
    };
    switch (shape) {
        case TableShape::Empty: break;
        case TableShape::OneByte256:
            for (int value = 0; value < 256; ++value) line(hex2(static_cast<std::uint8_t>(value)), randomText(random));
            break;
        case TableShape::TwoByte32767:
            for (int value = 0; value < 256; ++value) line(hex2(static_cast<std::uint8_t>(value)), randomText(random));
            for (int code = 0x8140; code < 0x8140 + 32767 - 256; ++code)
                line(hexUpper(static_cast<std::uint64_t>(code)), randomText(random));
            break;
        case TableShape::OneByteKeys32767:
        case TableShape::OneByteKeysLong:
            for (int i = 0; i < 32767; ++i)
                line(hex2(static_cast<std::uint8_t>(i % 256)), shape == TableShape::OneByteKeys32767
                                                                   ? std::u32string(1, tableCharacter(random))
                                                                   : randomText(random));
            break;
    }
    return *encodeText(text, TextFormat{});
}

const CharTable& tableOf(TableShape shape) {
    static const std::map<TableShape, CharTable> tables = [] {
        std::map<TableShape, CharTable> made;
        for (TableShape s : {TableShape::Empty, TableShape::OneByte256, TableShape::TwoByte32767,
                             TableShape::OneByteKeys32767, TableShape::OneByteKeysLong})
            made.emplace(s, CharTable::fromFileBytes(tableFileText(s)));
        return made;
    }();
    return tables.at(shape);
}

// The 256-entry table a script goes through: every byte one distinct character, a
// line-break code (0A) and an end code (00) first, so a dump reads back byte for byte.
std::string scriptTableFileText() {
    std::u32string text = U"*=0A\r\n/=00\r\n";
    for (int value = 0; value < 256; ++value) {
        char32_t c = static_cast<char32_t>(value);
        if (value <= 0x20 || value == '<' || value >= 0x7F) c = static_cast<char32_t>(0x30A0 + value);
        text += hex2(static_cast<std::uint8_t>(value)) + U"=" + std::u32string(1, c) + U"\r\n";
    }
    return *encodeText(text, TextFormat{});
}

const CharTable& scriptTable() {
    static const CharTable table = CharTable::fromFileBytes(scriptTableFileText());
    return table;
}

// Files the open, table-read and save benchmarks use. The folder is TESSARY_BENCH_DIR when
// set (bench.sh makes one under build-bench, reuses it across its rounds and removes it),
// otherwise a new folder beside this program, removed at exit. Either way it is on the
// repository's disk, so a save is timed on the disk the user's files are on.
class BenchFiles {
public:
    BenchFiles() {
        if (const char* given = std::getenv("TESSARY_BENCH_DIR"); given != nullptr && *given != '\0') {
            m_dir = given;
            std::filesystem::create_directories(m_dir);
        } else {
            const std::filesystem::path beside = std::filesystem::read_symlink("/proc/self/exe").parent_path();
            std::string pattern = (beside / "tessary-bench-XXXXXX").string();
            if (::mkdtemp(pattern.data()) == nullptr)
                throw std::runtime_error("cannot create a folder beside the program");
            m_dir = pattern;
            m_owned = true;
        }
        const std::string table = tableFileText(TableShape::TwoByte32767);
        std::ofstream out(m_dir / "table.tbl", std::ios::binary | std::ios::trunc);
        out.write(table.data(), static_cast<std::streamsize>(table.size()));
        if (!out) throw std::runtime_error("cannot write table.tbl");
    }
    ~BenchFiles() {
        if (!m_owned) return;
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }
    BenchFiles(const BenchFiles&) = delete;
    BenchFiles& operator=(const BenchFiles&) = delete;

    // An image of random bytes; made on first use, kept while it has its size.
    std::string image(const std::string& name, std::size_t mib) const {
        const std::filesystem::path path = m_dir / name;
        std::error_code error;
        if (std::filesystem::file_size(path, error) != mib * kMiB || error) writeRandom(path, mib * kMiB);
        return path.string();
    }
    std::string image(std::size_t mib) const { return image("image-" + std::to_string(mib) + ".bin", mib); }
    std::string table() const { return (m_dir / "table.tbl").string(); }

    static const BenchFiles& get() {
        static const BenchFiles files;
        return files;
    }

private:
    // Written a MiB at a time from a cheap generator: a 512 MiB image takes a second or so.
    static void writeRandom(const std::filesystem::path& path, std::size_t size) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        std::vector<std::uint64_t> chunk(kMiB / sizeof(std::uint64_t));
        std::uint64_t state = size;
        for (std::size_t done = 0; done < size; done += kMiB) {
            for (auto& word : chunk) {  // splitmix64
                std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
                z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
                z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
                word = z ^ (z >> 31);
            }
            out.write(reinterpret_cast<const char*>(chunk.data()),
                      static_cast<std::streamsize>(std::min(kMiB, size - done)));
        }
        if (!out) throw std::runtime_error("cannot write " + path.string());
    }

    std::filesystem::path m_dir;
    bool m_owned = false;
};

// ----- measured in a child process

// The time of operation in a child process, in seconds, as a benchmark's manual time: what
// it costs in a program that has just started (nothing freed earlier to reuse).
void timeInChild(benchmark::State& state, const std::function<bool()>& operation) {
    for (auto _ : state) {
        const std::optional<double> seconds = inChild<double>([&]() -> std::optional<double> {
            const auto start = std::chrono::steady_clock::now();
            if (!operation()) return std::nullopt;
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        });
        if (!seconds) {
            state.SkipWithError("the child process failed");
            return;
        }
        state.SetIterationTime(*seconds);
    }
}

// ----- open: read the image into the document buffer

void BM_Open(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0)) * kMiB;
    const std::string path = BenchFiles::get().image(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto loaded = Document::load(path);
        if (!std::holds_alternative<Document>(loaded)) state.SkipWithError("cannot open the image");
        benchmark::DoNotOptimize(loaded);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_Open)->Arg(1)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

// Baseline: one read() of the whole file into a buffer that already exists.
void BM_OpenBaseline(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0)) * kMiB;
    const std::string path = BenchFiles::get().image(static_cast<std::size_t>(state.range(0)));
    std::vector<std::uint8_t> buffer(size, 1);
    auto readAll = [&] {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        const ssize_t got = ::read(fd, buffer.data(), size);
        ::close(fd);
        return got == static_cast<ssize_t>(size);
    };
    // Read once untimed: on some virtual machines the kernel's first copy into a page costs
    // several times its later ones (300 ms against 45 for 64 MiB on the one in
    // docs/performance.md), which a run of one iteration would take as the baseline.
    readAll();
    for (auto _ : state) {
        if (!readAll()) state.SkipWithError("short read");
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_OpenBaseline)->Arg(1)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

// What a fresh buffer costs: one read() into memory allocated for it and not initialised,
// so its pages are first touched by the read (the floor for any open that allocates).
void BM_OpenFreshBuffer(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0)) * kMiB;
    const std::string path = BenchFiles::get().image(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        const std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[size]);
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        const ssize_t got = ::read(fd, buffer.get(), size);
        ::close(fd);
        if (got != static_cast<ssize_t>(size)) state.SkipWithError("short read");
        benchmark::DoNotOptimize(buffer.get());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_OpenFreshBuffer)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

// A fix that keeps the document a std::vector: reserve (no page touched yet), ask for
// 2 MiB pages on the reserved memory, then resize and read. The page faults drop from
// one per 4 KiB to one per 2 MiB.
void BM_OpenVectorHugePages(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0)) * kMiB;
    const std::string path = BenchFiles::get().image(static_cast<std::size_t>(state.range(0)));
    const auto pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    for (auto _ : state) {
        std::vector<std::uint8_t> bytes;
        bytes.reserve(size);
        const auto begin = (reinterpret_cast<std::uintptr_t>(bytes.data()) + pageSize - 1) / pageSize * pageSize;
        const auto end = reinterpret_cast<std::uintptr_t>(bytes.data()) + size;
        // The page-aligned start inside the buffer: an address computed as a number.
        if (end > begin)
            ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);  // NOLINT(performance-no-int-to-ptr)
        bytes.resize(size);
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        const ssize_t got = ::read(fd, bytes.data(), size);
        ::close(fd);
        if (got != static_cast<ssize_t>(size)) state.SkipWithError("short read");
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_OpenVectorHugePages)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same without the zero fill that resize() does: an uninitialised buffer on 2 MiB pages.
void BM_OpenFreshHugePages(benchmark::State& state) {
    constexpr std::size_t kHuge = 2 * kMiB;
    const auto size = static_cast<std::size_t>(state.range(0)) * kMiB;
    const std::string path = BenchFiles::get().image(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        void* memory = std::aligned_alloc(kHuge, (size + kHuge - 1) / kHuge * kHuge);
        ::madvise(memory, size, MADV_HUGEPAGE);
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        const ssize_t got = ::read(fd, memory, size);
        ::close(fd);
        if (got != static_cast<ssize_t>(size)) state.SkipWithError("short read");
        benchmark::DoNotOptimize(memory);
        std::free(memory);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_OpenFreshHugePages)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

// Peak memory of an open: the document holds the file once.
void BM_OpenPeakMemory(benchmark::State& state) {
    const std::string path = BenchFiles::get().image(static_cast<std::size_t>(state.range(0)));
    reportPeak(
        state,
        [&] {
            auto loaded = Document::load(path);
            benchmark::DoNotOptimize(loaded);
            return std::holds_alternative<Document>(loaded);
        },
        static_cast<double>(state.range(0)), static_cast<long>(state.range(0)));
}
BENCHMARK(BM_OpenPeakMemory)->Arg(64)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// ----- redraw one page: both pane texts

const std::vector<std::uint8_t>& pageDocument() {
    static const std::vector<std::uint8_t> document = randomBytes(kMiB, 99);
    return document;
}

void BM_PageRedraw(benchmark::State& state) {
    const auto shape = static_cast<TableShape>(state.range(0));
    const CharTable& table = tableOf(shape);
    const auto& document = pageDocument();
    long long offset = 0;
    std::size_t shown = 0;
    for (auto _ : state) {
        PageTexts page = buildPage(document, offset, &table);
        shown = page.text.size();
        benchmark::DoNotOptimize(page);
        offset = (offset + kPageBytes) % static_cast<long long>(document.size());
    }
    state.SetLabel("page text " + std::to_string(shown) + " characters");
}
BENCHMARK(BM_PageRedraw)
    ->ArgName("table")
    ->Arg(static_cast<int>(TableShape::Empty))
    ->Arg(static_cast<int>(TableShape::OneByte256))
    ->Arg(static_cast<int>(TableShape::TwoByte32767))
    ->Arg(static_cast<int>(TableShape::OneByteKeys32767))
    ->Arg(static_cast<int>(TableShape::OneByteKeysLong));

// The main window's state on memory text boxes, started on a document and a table.
struct EditorOnMemory {
    MemoryTextBox hex;
    MemoryTextBox text;
    Editor editor{hex, text};

    EditorOnMemory(const std::vector<std::uint8_t>& bytes, const CharTable& table) {
        editor.openDocument(Document("bench.bin", bytes));
        editor.setTable(table);
        editor.finishStartUp();
    }
};

// The whole redraw as the window runs it when scrolling: page texts into both boxes,
// offset and label.
void BM_EditorRedraw(benchmark::State& state) {
    EditorOnMemory on(pageDocument(), tableOf(static_cast<TableShape>(state.range(0))));
    const long long rows = on.editor.scrollMaximum();
    long long row = 0;
    for (auto _ : state) {
        row = (row + 16) % rows;
        on.editor.setScrollValue(row);  // a changed value redraws once
    }
}
BENCHMARK(BM_EditorRedraw)
    ->ArgName("table")
    ->Arg(static_cast<int>(TableShape::Empty))
    ->Arg(static_cast<int>(TableShape::TwoByte32767));

// One redraw of the page on show, as typing a byte ends with.
void BM_EditorRedrawSame(benchmark::State& state) {
    EditorOnMemory on(pageDocument(), tableOf(static_cast<TableShape>(state.range(0))));
    for (auto _ : state) on.editor.vScrHex_Change();
}
BENCHMARK(BM_EditorRedrawSame)
    ->ArgName("table")
    ->Arg(static_cast<int>(TableShape::Empty))
    ->Arg(static_cast<int>(TableShape::TwoByte32767));

// One byte typed in the hex pane as the window delivers it (press and release of two
// digits: the second commits the byte and redraws the page), with UpdateOffset after each key.
void BM_TypeByteHex(benchmark::State& state) {
    EditorOnMemory on(pageDocument(), tableOf(TableShape::TwoByte32767));
    int cell = 0;
    for (auto _ : state) {
        on.hex.setSelStart(cell * kHexCellChars);
        on.editor.txtHex_Click();
        on.editor.txtHex_KeyPress(U'4');
        on.editor.txtHex_KeyUp('4');
        on.editor.txtHex_KeyPress(U'1');
        on.editor.txtHex_KeyUp('1');
        cell = (cell + 37) % kPageBytes;
    }
    if (on.editor.HexFile()[0] != 0x41) state.SkipWithError("the byte was not written");
}
BENCHMARK(BM_TypeByteHex);

// One character typed in the text pane: the table gives its byte, the page is redrawn.
void BM_TypeByteText(benchmark::State& state) {
    const CharTable& table = tableOf(TableShape::TwoByte32767);
    EditorOnMemory on(pageDocument(), table);
    // A character the table turns into one byte (the table is in the standard form: its keys
    // have two bytes as well as one).
    char32_t typed = 0;
    std::optional<std::uint8_t> typedByte;
    if (const StandardTable* coded = table.standard()) {
        for (const StandardEntry& entry : coded->entries()) {
            const int node = entry.text.size() == 1 ? coded->textStep(0, entry.text[0]) : -1;
            if (node < 0 || entry.bytes.size() != 1) continue;
            if (coded->entries()[static_cast<std::size_t>(coded->entryAt(node))].bytes.size() != 1) continue;
            typed = entry.text[0];
            typedByte = coded->entries()[static_cast<std::size_t>(coded->entryAt(node))].bytes[0];
            break;
        }
    } else {
        for (const TableEntry& entry : table.entries())
            if (entry.text.size() == 1 && table.typedByte(entry.text[0])) {
                typed = entry.text[0];
                typedByte = table.typedByte(typed);
                break;
            }
    }
    if (typed == 0) state.SkipWithError("no typeable character");
    int byte = 0;
    for (auto _ : state) {
        on.text.setSelStart(byte + 2 * (byte / kBytesPerRow));
        on.editor.txtTable_Click();
        on.editor.txtTable_KeyPress(typed);
        on.editor.txtTable_KeyUp(0);
        byte = (byte + 37) % kPageBytes;
    }
    if (std::find(on.editor.HexFile().begin(), on.editor.HexFile().end(), typedByte) == on.editor.HexFile().end())
        state.SkipWithError("the byte was not written");
}
BENCHMARK(BM_TypeByteText);

// ----- hex search, the match at the end of a 64 MiB document

constexpr std::array<std::uint8_t, 6> kNeedle{0xDE, 0xAD, 0xBE, 0xEF, 0x13, 0x37};

std::vector<std::uint8_t> searchDocument() {
    // Plain text-like bytes, so the first needle byte never occurs before the match.
    std::vector<std::uint8_t> bytes = randomBytes(64 * kMiB, 64);
    for (auto& b : bytes) b &= 0x7F;
    std::copy(kNeedle.begin(), kNeedle.end(), bytes.end() - static_cast<std::ptrdiff_t>(kNeedle.size()));
    return bytes;
}

void BM_HexSearch(benchmark::State& state) {
    EditorOnMemory on(searchDocument(), tableOf(TableShape::OneByte256));
    const std::size_t size = on.editor.HexFile().size();
    Search search;
    std::size_t foundAt = 0;
    const Search::ShowMatch show = [&](std::size_t offset, std::size_t) {
        foundAt = offset;
        return true;
    };
    for (auto _ : state) {
        search.reset();
        const auto outcome = search.run(on.editor, U"DEADBEEF1337", SearchMode::Hex, show);
        if (outcome.result != Search::Result::Shown) state.SkipWithError("no match");
    }
    if (foundAt != size - kNeedle.size()) state.SkipWithError("wrong match");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_HexSearch)->Unit(benchmark::kMillisecond);

void BM_HexSearchMemmem(benchmark::State& state) {
    const std::vector<std::uint8_t> document = searchDocument();
    for (auto _ : state) {
        const void* found = ::memmem(document.data(), document.size(), kNeedle.data(), kNeedle.size());
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document.size()));
}
BENCHMARK(BM_HexSearchMemmem)->Unit(benchmark::kMillisecond);

// ----- relative search of 64 MiB, next to memmem on the same buffer

// The hex search's document with "HERO" stored from 0x8A just before its needle: the only
// bytes above 0x7F, so the word's one stored copy is the last match.
std::vector<std::uint8_t> relativeDocument() {
    std::vector<std::uint8_t> bytes = searchDocument();
    const std::array<std::uint8_t, 4> hero{0x91, 0x8E, 0x9B, 0x98};
    std::copy(hero.begin(), hero.end(), bytes.end() - static_cast<std::ptrdiff_t>(kNeedle.size() + hero.size()));
    return bytes;
}

void BM_RelativeSearch(benchmark::State& state) {
    const std::vector<std::uint8_t> document = relativeDocument();
    const RelativeWord word = std::get<RelativeWord>(parseRelativeWord(U"HERO", RelativeAlphabet::Upper));
    RelativeResult result;
    for (auto _ : state) {
        result = findRelative(document, word);
        benchmark::DoNotOptimize(result.matches.data());
    }
    const std::size_t expected = document.size() - kNeedle.size() - 4;
    if (result.matches.empty() || result.matches.back() != RelativeMatch{expected, 0x8A})
        state.SkipWithError("wrong last match");
    state.SetLabel("matches=" + std::to_string(result.matches.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document.size()));
}
BENCHMARK(BM_RelativeSearch)->Unit(benchmark::kMillisecond);

void BM_RelativeSearchMemmem(benchmark::State& state) {
    const std::vector<std::uint8_t> document = relativeDocument();
    for (auto _ : state) {
        const void* found = ::memmem(document.data(), document.size(), kNeedle.data(), kNeedle.size());
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document.size()));
}
BENCHMARK(BM_RelativeSearchMemmem)->Unit(benchmark::kMillisecond);

// ----- script dump and insert of a 16 MiB range

const std::vector<std::uint8_t>& scriptRange() {
    static const std::vector<std::uint8_t> bytes = randomBytes(16 * kMiB, 16);
    return bytes;
}

// As the dump window runs it: the forms decided, the file's bytes built with progress.
void BM_ScriptDump(benchmark::State& state) {
    const CharTable& table = scriptTable();
    const auto& bytes = scriptRange();
    int reports = 0;
    for (auto _ : state) {
        auto file = ScriptDump(table).file(U"0", U"16777216", bytes, table, [&](double) { ++reports; });
        if (!file) state.SkipWithError("not encodable");
        benchmark::DoNotOptimize(file);
    }
    benchmark::DoNotOptimize(reports);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ScriptDump)->Unit(benchmark::kMillisecond);

// Baseline: append a precomputed (encoded) string per byte.
void BM_ScriptDumpBaseline(benchmark::State& state) {
    const CharTable& table = scriptTable();
    const auto& bytes = scriptRange();
    const ScriptDump dump(table);
    std::array<std::string, 256> byteTexts;
    for (std::size_t value = 0; value < 256; ++value)
        byteTexts[value] = *encodeScript(simpleByteText(table, static_cast<std::uint8_t>(value)), table);
    for (auto _ : state) {
        std::string out;
        for (std::uint8_t b : bytes) out += byteTexts[b];
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ScriptDumpBaseline)->Unit(benchmark::kMillisecond);

const std::string& scriptFile() {
    static const std::string file = *ScriptDump(scriptTable()).file(U"0", U"16777216", scriptRange(), scriptTable());
    return file;
}

const std::u32string& scriptText() {
    static const std::u32string text = decodeText(scriptFile()).text;
    return text;
}

// The whole insert as the user waits for it, from the script file's bytes to the bytes the
// insert writes (readFile: the encoding decided, the script checked and read through the
// table), with progress reports, as the insert window runs it.
void BM_ScriptInsertEndToEnd(benchmark::State& state) {
    const CharTable& table = scriptTable();
    const std::string& file = scriptFile();
    const InsertRoom room{scriptRange().size(), false};
    int reports = 0;
    ScriptBytes last;
    for (auto _ : state) {
        auto read = ScriptInsert(table).readFile(file, table, room, [&](double) { ++reports; });
        if (!std::holds_alternative<ScriptBytes>(read)) {
            state.SkipWithError("the script did not read");
            return;
        }
        last = std::move(std::get<ScriptBytes>(read));
    }
    benchmark::DoNotOptimize(reports);
    if (last.bytes != scriptRange() || last.loss.any()) state.SkipWithError("the script did not read back");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * scriptRange().size()));
}
BENCHMARK(BM_ScriptInsertEndToEnd)->Unit(benchmark::kMillisecond);

// Its parts. Decoding alone: the script file is UTF-8 (the table's kana take three bytes).
void BM_ScriptInsertDecode(benchmark::State& state) {
    const std::string& file = scriptFile();
    for (auto _ : state) {
        auto text = decodeScript(file, scriptTable());
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * scriptRange().size()));
}
BENCHMARK(BM_ScriptInsertDecode)->Unit(benchmark::kMillisecond);

// Reading alone, on the text already decoded.
void BM_ScriptInsert(benchmark::State& state) {
    const CharTable& table = scriptTable();
    const std::u32string& text = scriptText();
    for (auto _ : state) {
        auto read = ScriptInsert(table).read(text, {}, [](double) {});
        if (!std::holds_alternative<ScriptBytes>(read) || std::get<ScriptBytes>(read).bytes != scriptRange())
            state.SkipWithError("the script did not read back");
        benchmark::DoNotOptimize(read);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * scriptRange().size()));
}
BENCHMARK(BM_ScriptInsert)->Unit(benchmark::kMillisecond);

// The last step once the bytes are read: over the document (one history step) and the page
// redrawn (applyInsert), on a fresh 16 MiB document each time.
void BM_ScriptInsertApply(benchmark::State& state) {
    const std::vector<std::uint8_t> read(scriptRange().rbegin(), scriptRange().rend());
    const ScriptRange range{RangeStatus::Ok, 0, static_cast<long long>(read.size())};
    for (auto _ : state) {
        state.PauseTiming();
        auto on = std::make_unique<EditorOnMemory>(scriptRange(), scriptTable());
        state.ResumeTiming();
        applyInsert(on->editor, range, read);
        state.PauseTiming();
        if (on->editor.HexFile()[0] != read[0]) state.SkipWithError("the bytes were not written");
        on.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * read.size()));
}
BENCHMARK(BM_ScriptInsertApply)->Unit(benchmark::kMillisecond);

// Peak memory of the insert from the file's bytes: the bytes read are kept.
void BM_ScriptInsertPeakMemory(benchmark::State& state) {
    const CharTable& table = scriptTable();
    const std::string& file = scriptFile();
    reportPeak(
        state,
        [&] {
            auto read = ScriptInsert(table).readFile(file, table);
            benchmark::DoNotOptimize(read);
            return std::holds_alternative<ScriptBytes>(read);
        },
        static_cast<double>(scriptRange().size()) / kMiB, static_cast<long>(file.size() / kMiB));
}
BENCHMARK(BM_ScriptInsertPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A Windows-1252 table (20 to 7E and A0 to FF as themselves) and a 16 MiB script of accented
// text: as written by the dump (Windows-1252), and as re-saved by an editor (UTF-8). Decoding
// decides between the two readings.
const CharTable& latin1Table() {
    static const CharTable table = [] {
        std::string text = "*=0A\r\n/=00\r\n";
        for (int value = 0x20; value < 0x100; ++value) {
            if (value == '<' || (value >= 0x7F && value < 0xA0)) continue;
            text += toUtf8(hex2(static_cast<std::uint8_t>(value))) + "=" + static_cast<char>(value) + "\r\n";
        }
        return CharTable::fromFileBytes(text);
    }();
    return table;
}

const std::string& latin1Script(bool utf8) {
    static const std::array<std::string, 2> files = [] {
        const std::u32string line =
            U"Caf\u00E9 na\u00EFve \u00E0 la cr\u00E8me br\u00FBl\u00E9e, d\u00E9j\u00E0 vu.\r\n";
        std::u32string text = U"Start: 0 End: 1\r\n\r\n";
        while (text.size() < 16 * kMiB) text += line;
        return std::array<std::string, 2>{*encodeText(text, {TextEncoding::Windows1252, false, LineEnd::CrLf}),
                                          *encodeText(text, TextFormat{})};
    }();
    return files[utf8 ? 1 : 0];
}

void BM_ScriptDecode(benchmark::State& state) {
    const std::string& file = latin1Script(state.range(0) != 0);
    for (auto _ : state) {
        auto text = decodeScript(file, latin1Table());
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_ScriptDecode)->ArgName("utf8")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Baseline: one character per byte, the least any decoding does.
void BM_ScriptDecodeBaseline(benchmark::State& state) {
    const std::string& file = latin1Script(false);
    for (auto _ : state) {
        std::u32string text(file.size(), U'\0');
        for (std::size_t i = 0; i < file.size(); ++i) text[i] = static_cast<unsigned char>(file[i]);
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_ScriptDecodeBaseline)->Unit(benchmark::kMillisecond);

// A script of 300,000 "A" through 32,767 entries 41=A into a 16-byte range: bounded by the
// range, not by the 9.8 G bytes the script stands for.
void BM_ScriptInsertManyEntriesPerCharacter(benchmark::State& state) {
    static const CharTable table = [] {
        std::string text;
        for (int i = 0; i < 32767; ++i) text += "41=A\r\n";
        return CharTable::fromFileBytes(text);
    }();
    const std::u32string script = U"h\r\n\r\n" + std::u32string(300000, U'A');
    for (auto _ : state) {
        auto read = ScriptInsert(table).read(script, InsertRoom{16, false});
        benchmark::DoNotOptimize(read);
    }
}
BENCHMARK(BM_ScriptInsertManyEntriesPerCharacter)->Unit(benchmark::kMillisecond);

// Baseline: the dump loop in reverse, one 256-entry lookup per character of the body.
void BM_ScriptInsertBaseline(benchmark::State& state) {
    const std::u32string& text = scriptText();
    std::array<std::uint8_t, 256> byteOf{};
    for (int value = 0; value < 256; ++value)
        byteOf[static_cast<std::size_t>(value)] = static_cast<std::uint8_t>(value);
    const std::size_t begin = ScriptInsert::bodyStart(text);
    for (auto _ : state) {
        std::vector<std::uint8_t> out;
        out.reserve(text.size() - begin);
        for (std::size_t i = begin; i < text.size(); ++i) out.push_back(byteOf[text[i] & 0xFF]);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * scriptRange().size()));
}
BENCHMARK(BM_ScriptInsertBaseline)->Unit(benchmark::kMillisecond);

// ----- table read: a 32,767-line table file

// As the start-up reads it: the file's bytes, decoded and parsed, the page forms computed.
void BM_TableRead(benchmark::State& state) {
    const std::string path = BenchFiles::get().table();
    for (auto _ : state) {
        auto bytes = readWholeFile(path);
        CharTable table = CharTable::fromFileBytes(std::get<std::string>(bytes));
        benchmark::DoNotOptimize(table);
    }
}
BENCHMARK(BM_TableRead)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The two parts of the read: decoding the bytes, and parsing the text into entries.
void BM_TableDecode(benchmark::State& state) {
    const std::string bytes = tableFileText(TableShape::TwoByte32767);
    for (auto _ : state) {
        DecodedText decoded = decodeText(bytes);
        benchmark::DoNotOptimize(decoded);
    }
}
BENCHMARK(BM_TableDecode)->Unit(benchmark::kMicrosecond);

void BM_TableParse(benchmark::State& state) {
    const std::u32string text = decodeText(tableFileText(TableShape::TwoByte32767)).text;
    for (auto _ : state) {
        CharTable table = CharTable::parse(text);
        benchmark::DoNotOptimize(table);
    }
}
BENCHMARK(BM_TableParse)->Unit(benchmark::kMicrosecond);

void BM_TableReadBaseline(benchmark::State& state) {
    const std::string path = BenchFiles::get().table();
    for (auto _ : state) {
        auto bytes = readWholeFile(path);
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_TableReadBaseline)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same two in a process that has just started, as at start-up: every page the read
// allocates is new to the process (in the loops above, memory freed by one iteration is
// reused by the next).
void BM_TableReadFreshProcess(benchmark::State& state) {
    const std::string path = BenchFiles::get().table();
    timeInChild(state, [&] {
        auto bytes = readWholeFile(path);
        if (!std::holds_alternative<std::string>(bytes)) return false;
        CharTable table = CharTable::fromFileBytes(std::get<std::string>(bytes));
        benchmark::DoNotOptimize(table);
        return true;
    });
}
BENCHMARK(BM_TableReadFreshProcess)->Unit(benchmark::kMicrosecond)->UseManualTime();

void BM_TableReadBaselineFreshProcess(benchmark::State& state) {
    const std::string path = BenchFiles::get().table();
    timeInChild(state, [&] {
        auto bytes = readWholeFile(path);
        benchmark::DoNotOptimize(bytes);
        return std::holds_alternative<std::string>(bytes);
    });
}
BENCHMARK(BM_TableReadBaselineFreshProcess)->Unit(benchmark::kMicrosecond)->UseManualTime();

// ----- save after one changed byte, end to end

// Document::save of an image with one byte changed, as the user's Save does: the old bytes
// of its page written to the save's journal and flushed, the page written in place, the file
// flushed (fsync) and the journal removed.
void BM_Save(benchmark::State& state) {
    const auto mib = static_cast<std::size_t>(state.range(0));
    auto loaded = Document::load(BenchFiles::get().image("save-" + std::to_string(mib) + ".bin", mib));
    if (!std::holds_alternative<Document>(loaded)) {
        state.SkipWithError("cannot open the image");
        return;
    }
    Document& document = std::get<Document>(loaded);
    const std::size_t middle = document.size() / 2;
    for (auto _ : state) {
        document.setByte(middle, static_cast<std::uint8_t>(document.bytes()[middle] ^ 0xFF));
        if (const auto error = document.save()) {
            state.SkipWithError(fileErrorMessage(*error).c_str());
            return;
        }
    }
    state.SetLabel("file_MiB=" + std::to_string(mib));
}
BENCHMARK(BM_Save)->Arg(1)->Arg(64)->Arg(512)->Unit(benchmark::kMillisecond)->UseRealTime();

// Baseline: the least a save of one byte can do, that byte written in place and flushed.
void BM_SaveBaseline(benchmark::State& state) {
    const auto mib = static_cast<std::size_t>(state.range(0));
    const std::string path = BenchFiles::get().image("save-" + std::to_string(mib) + ".bin", mib);
    const auto middle = static_cast<off_t>(mib * kMiB / 2);
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        std::uint8_t byte = 0;
        if (fd < 0 || ::pread(fd, &byte, 1, middle) < 0 || ::pwrite(fd, &byte, 1, middle) != 1 || ::fsync(fd) != 0)
            state.SkipWithError("cannot write the byte");
        if (fd >= 0) ::close(fd);
    }
}
BENCHMARK(BM_SaveBaseline)->Arg(1)->Arg(64)->Arg(512)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tessary
