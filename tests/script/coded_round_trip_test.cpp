// Standard-form tables: a dump read back by an unedited insert gives every byte again, for
// any table, whatever the script's line layout. Random tables look for the cases no one
// thought of; the fixtures are the shapes translators' tables really take.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <random>

#include "core/char_table.h"
#include "core/hex_format.h"
#include "core/number_text.h"
#include "core/page_view.h"
#include "core/text_codec.h"
#include "golden.h"
#include "script/script_dump.h"
#include "script/script_insert.h"
#include "script/script_messages.h"
#include "tables/standard_codec.h"
#include "tables/standard_table.h"

namespace tessary {
namespace {

std::string hexList(std::span<const std::uint8_t> bytes) {
    std::string out;
    for (std::uint8_t b : bytes) out += toUtf8(hex2(b)) + " ";
    return out;
}

// The script with its line ends shown, for messages.
std::string visible(std::u32string_view text) {
    std::string out;
    for (char32_t c : text) {
        if (c == U'\r')
            out += "\\r";
        else if (c == U'\n')
            out += "\\n\n";
        else
            out += toUtf8(std::u32string_view(&c, 1));
    }
    return out;
}

// Reads a script's text back and compares it with the bytes it was dumped from; a
// description of the first difference, or nothing.
std::optional<std::string> insertFailure(const CharTable& table, std::u32string_view script,
                                         std::span<const std::uint8_t> expected) {
    const auto result = ScriptInsert(table).read(script);
    if (const auto* problem = std::get_if<ScriptProblem>(&result)) return "stopped: " + scriptProblemMessage(*problem);
    const ScriptBytes& read = std::get<ScriptBytes>(result);
    if (read.loss.any()) return "loss reported: " + scriptLossMessage(read.loss);
    if (std::equal(read.bytes.begin(), read.bytes.end(), expected.begin(), expected.end())) return std::nullopt;
    const auto differs = std::mismatch(read.bytes.begin(), read.bytes.end(), expected.begin(), expected.end());
    return "bytes differ at " + std::to_string(differs.first - read.bytes.begin()) +
           "\n  read:     " + hexList(read.bytes) + "\n  expected: " + hexList(expected);
}

// The script's body with every line end taken out, or with line ends put in at random
// places (CR LF, LF or CR, alone or several): the insert reads line ends as layout.
std::u32string relaid(std::u32string_view script, std::mt19937& random, bool join) {
    const std::size_t begin = ScriptInsert::bodyStart(script);
    std::u32string out(script.substr(0, begin));
    static constexpr std::u32string_view kEnds[] = {U"\r\n", U"\n", U"\r", U"\r\n\r\n"};
    for (std::size_t i = begin; i < script.size(); ++i) {
        if (join && (script[i] == U'\r' || script[i] == U'\n')) continue;
        if (!join && random() % 4 == 0) out += kEnds[random() % 4];
        out += script[i];
    }
    return out;
}

// Dumps the document, decodes the script file as an insert does and reads it back, as
// written and relaid; a description of the first failure, or nothing.
std::optional<std::string> roundTripFailure(const CharTable& table, std::span<const std::uint8_t> document,
                                            std::mt19937& random) {
    const auto built = ScriptDump(table).build(U"0", decimal(static_cast<long long>(document.size())), document, table);
    if (const auto* failure = std::get_if<DumpFailure>(&built)) return "dump failed: " + dumpFailureMessage(*failure);
    const auto decoded = decodeScript(std::get<std::string>(built), table);
    if (const auto* refusal = std::get_if<ScriptRefusal>(&decoded))
        return "script refused: " + scriptRefusalMessage(*refusal);
    const std::u32string& script = std::get<std::u32string>(decoded);

    const std::pair<const char*, std::u32string> layouts[] = {{"as dumped", script},
                                                              {"lines joined", relaid(script, random, true)},
                                                              {"lines split", relaid(script, random, false)}};
    for (const auto& [name, text] : layouts) {
        if (auto failure = insertFailure(table, text, document))
            return std::string(name) + ": " + *failure + "\nscript:\n" + visible(text);
        // A simple-form script's line ends are line-break bytes, not layout.
        if (!table.standard()) break;
    }
    return std::nullopt;
}

// ---- Random tables ----

// Pieces of entry texts: blanks at either end, texts that begin other texts, the characters
// of an escape alone and in part, things that look like marks, and hex digits that may
// complete an escape begun by the text before.
const std::vector<std::u32string>& commonPieces() {
    static const std::vector<std::u32string> pieces{
        U"e",    U"e ",  U"ex",   U" ",  U"a", U"ab",    U"b",     U"<",     U"<$", U"$",   U">", U"<$4",
        U"<$41", U"41>", U"$41>", U"1>", U"4", U"41",    U"<End>", U"<end>", U"=",  U"\\n", U"[", U"]",
        U"A",    U"F",   U",",    U"#",  U";", U"x\\ny", U"<$zz>", U"<$4a>", U"a<", U"e<$"};
    return pieces;
}

enum class Writing { Western, Japanese, Any };

const std::vector<std::u32string>& piecesOf(Writing writing) {
    static const std::vector<std::u32string> western{U"ä", U"ß", U"Ä", U"é", U"€", U"ü ", U" ö", U"ß"};
    static const std::vector<std::u32string> japanese{U"あ", U"い", U"漢", U"字", U"ア", U"ー", U"、", U"。", U"ｱ"};
    static const std::vector<std::u32string> any{U"ä", U"あ", U"漢", U"\U0001D11E", U"\U0001F600", U"é", U"Ω"};
    return writing == Writing::Western ? western : writing == Writing::Japanese ? japanese : any;
}

std::u32string randomText(std::mt19937& random, Writing writing, const std::vector<std::u32string>& earlier) {
    const unsigned roll = random() % 100;
    if (roll < 5) return {};
    if (roll < 15 && !earlier.empty()) return earlier[random() % earlier.size()];  // a duplicate text
    std::u32string text;
    const int pieces = roll < 60 ? 1 : 2 + static_cast<int>(random() % 2);
    for (int p = 0; p < pieces; ++p) {
        const auto& pool = random() % 3 == 0 ? piecesOf(writing) : commonPieces();
        text += pool[random() % pool.size()];
    }
    return text;
}

std::u32string keyText(std::span<const std::uint8_t> bytes, std::mt19937& random) {
    std::u32string key;
    const unsigned letterCase = random() % 3;  // upper, lower, or mixed digit by digit
    for (std::uint8_t b : bytes)
        for (char32_t c : hex2(b)) {
            const bool lower = letterCase == 1 || (letterCase == 2 && random() % 2 == 0);
            key += lower && c >= U'A' ? c - U'A' + U'a' : c;
        }
    return key;
}

struct RandomTable {
    std::u32string text;
    std::vector<std::vector<std::uint8_t>> keys;
    std::vector<std::uint8_t> alphabet;  // the bytes keys are made of
};

// Keys of one to three bytes from a small alphabet, so they share prefixes, begin one
// another and meet in documents; texts from the pieces above.
RandomTable randomTable(std::mt19937& random, Writing writing) {
    RandomTable table;
    const std::size_t letters = 3 + random() % 10;
    while (table.alphabet.size() < letters) {
        const auto b = static_cast<std::uint8_t>(random());
        if (std::find(table.alphabet.begin(), table.alphabet.end(), b) == table.alphabet.end())
            table.alphabet.push_back(b);
    }
    auto letter = [&] { return table.alphabet[random() % table.alphabet.size()]; };

    std::vector<std::u32string> texts;
    std::vector<std::u32string> lines;
    bool twoBytes = false;
    const std::size_t entries = 4 + random() % 36;
    for (std::size_t n = 0; n < entries || !twoBytes; ++n) {
        std::vector<std::uint8_t> key;
        const unsigned shape = random() % 100;
        if (!table.keys.empty() && shape < 8) {
            key = table.keys[random() % table.keys.size()];  // a duplicate key
        } else if (!table.keys.empty() && shape < 30) {
            key = table.keys[random() % table.keys.size()];  // longer or shorter than another
            if (key.size() < 3 && (key.size() == 1 || random() % 2 == 0))
                key.push_back(letter());
            else
                key.pop_back();
        } else {
            key.resize(n >= entries ? 2 : 1 + random() % 3);
            for (auto& b : key) b = letter();
        }
        twoBytes = twoBytes || key.size() >= 2;
        table.keys.push_back(key);

        std::u32string text = randomText(random, writing, texts);
        if (!text.empty()) texts.push_back(text);
        const std::u32string hex = keyText(key, random);
        const unsigned kind = random() % 100;
        if (kind < 8)
            lines.push_back(U"/" + hex + (text.empty() && random() % 2 ? U"" : U"=" + text));
        else if (kind < 16)
            lines.push_back(U"*" + hex + (text.empty() && random() % 2 ? U"" : U"=" + text));
        else if (kind < 20)
            lines.push_back(U"$" + hex + U"=" + text + U"," + decimal(random() % 3));
        else if (kind < 24)
            lines.push_back(U"!" + hex + U"=" + text);
        else
            lines.push_back(hex + U"=" + text);
        if (random() % 10 == 0) lines.push_back(random() % 2 ? U"# note" : U"");
        if (random() % 20 == 0) lines.push_back(U";" + text);
    }
    // A Windows-1252 file can also be valid Shift-JIS, which the reading prefers; a lead byte
    // of Shift-JIS before a line end is not.
    if (writing != Writing::Japanese) table.text = U"# \u00e4\r\n";
    for (const auto& line : lines) table.text += line + U"\r\n";
    if (random() % 4 == 0) table.text.resize(table.text.size() - 2);  // no line end after the last line
    return table;
}

// The file format a table is stored in: UTF-8 (with or without its mark) or UTF-16 LE for
// any table; Shift-JIS or Windows-1252 where every character fits.
TextFormat randomFormat(std::mt19937& random, const std::u32string& text, Writing writing) {
    static constexpr LineEnd kEnds[] = {LineEnd::CrLf, LineEnd::Lf, LineEnd::Cr};
    TextFormat format{TextEncoding::Utf8, false, kEnds[random() % 3]};
    switch (random() % 5) {
        case 0: format.byteOrderMark = true; break;
        case 1: format.encoding = TextEncoding::Utf16Le; break;
        case 2:
        case 3: {
            const TextEncoding legacy =
                writing == Writing::Japanese ? TextEncoding::ShiftJis : TextEncoding::Windows1252;
            // Read back as such only when some character takes two bytes (Shift-JIS) or one
            // beyond ASCII (Windows-1252); plain ASCII reads as UTF-8.
            const std::optional<std::string> stored = encodeText(text, TextFormat{legacy, false, LineEnd::CrLf});
            const bool beyondAscii = std::any_of(text.begin(), text.end(), [](char32_t c) { return c >= 0x80; });
            if (stored && (legacy == TextEncoding::ShiftJis ? stored->size() > text.size() : beyondAscii))
                format.encoding = legacy;
            break;
        }
        default: break;
    }
    return format;
}

std::vector<std::uint8_t> randomDocument(std::mt19937& random, const RandomTable& table) {
    std::vector<std::uint8_t> document;
    const std::size_t pieces = random() % 160;
    for (std::size_t n = 0; n < pieces; ++n) {
        const unsigned roll = random() % 100;
        if (roll < 60) {
            const auto& key = table.keys[random() % table.keys.size()];
            document.insert(document.end(), key.begin(), key.end());
        } else if (roll < 85) {
            document.push_back(table.alphabet[random() % table.alphabet.size()]);
        } else {
            document.push_back(static_cast<std::uint8_t>(random()));  // mostly bytes no entry covers
        }
    }
    return document;
}

TEST(CodedRoundTrip, RandomTablesGiveBackEveryByte) {
    for (std::uint32_t seed = 1; seed <= 400; ++seed) {
        std::mt19937 random(seed);
        const auto writing = static_cast<Writing>(random() % 3);
        const RandomTable made = randomTable(random, writing);
        const TextFormat format = randomFormat(random, made.text, writing);
        const std::optional<std::string> file = encodeText(made.text, format);
        ASSERT_TRUE(file.has_value()) << "seed " << seed;
        const CharTable table = CharTable::fromFileBytes(*file);
        const std::string context = "seed " + std::to_string(seed) + ", stored as " + toUtf8(formatName(format)) +
                                    ", table:\n" + toUtf8(made.text);
        ASSERT_EQ(table.form(), TableForm::Standard) << context;
        ASSERT_EQ(table.fileFormat().encoding, format.encoding) << context;
        ASSERT_EQ(table.standard()->unreadLines(), 0u) << context;

        for (int document = 0; document < 3; ++document) {
            const std::vector<std::uint8_t> bytes = randomDocument(random, made);
            const auto failure = roundTripFailure(table, bytes, random);
            ASSERT_FALSE(failure.has_value()) << context << "document: " << hexList(bytes) << "\n" << *failure;
        }
    }
}

// The insert writes a start-table character that is a whole text no longer one begins with
// straight from an index, and the dump takes such an entry as reading back without reading
// it: both give exactly what reading every character and entry gives, on random tables with
// and without a logical table that switches lead to, and on their dumps and random scripts.
TEST(CodedRoundTrip, ShortcutsReadAndWriteAsTheFullReading) {
    auto sameLoss = [](const ScriptLoss& a, const ScriptLoss& b) {
        return a.uncovered == b.uncovered && a.firstUncovered.line == b.firstUncovered.line &&
               a.firstUncovered.column == b.firstUncovered.column &&
               a.firstUncoveredCharacter == b.firstUncoveredCharacter && a.overflow == b.overflow &&
               a.firstOverflow.line == b.firstOverflow.line && a.firstOverflow.column == b.firstOverflow.column;
    };
    static const std::u32string kCounts[] = {U"1", U"2", U"0", U"-1"};
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        std::mt19937 random(seed);
        const auto writing = static_cast<Writing>(random() % 3);
        RandomTable made = randomTable(random, writing);
        if (random() % 2 == 0) {
            // Switches to a table of its own texts, some the start table has too.
            made.text +=
                U"\r\n!" + keyText({&made.alphabet[0], 1}, random) + U"=[S1]," + kCounts[random() % 4] + U"\r\n@S1\r\n";
            for (int n = 0; n < 5; ++n) {
                std::vector<std::uint8_t> key(1 + random() % 2);
                for (auto& b : key) b = made.alphabet[random() % made.alphabet.size()];
                made.keys.push_back(key);
                made.text += keyText(key, random) + U"=" + randomText(random, writing, {}) + U"\r\n";
            }
        }
        const CharTable table = CharTable::fromFileBytes(toUtf8(made.text));
        ASSERT_TRUE(table.standard()) << "seed " << seed;
        const auto fast = makeStandardCodec(table.sharedStandard());
        const auto full = makeStandardCodec(table.sharedStandard(), false);
        const std::string context = "seed " + std::to_string(seed) + ", table:\n" + toUtf8(made.text);

        std::vector<std::u32string> scripts;
        for (int document = 0; document < 3; ++document) {
            const std::vector<std::uint8_t> bytes = randomDocument(random, made);
            const std::u32string dumped = fast->writer()->text(bytes);
            ASSERT_EQ(toUtf8(dumped), toUtf8(full->writer()->text(bytes))) << context << "document: " << hexList(bytes);
            scripts.push_back(dumped);
        }
        // Texts of entries and of none, escapes whole and cut, line ends, in random order.
        std::u32string mixed;
        for (int n = 0; n < 200; ++n) {
            const unsigned roll = random() % 10;
            if (roll < 3)
                mixed += randomText(random, writing, {});
            else if (roll < 4)
                mixed += (random() % 2 ? U"\r\n" : U"\n");
            else
                mixed += commonPieces()[random() % commonPieces().size()];
        }
        scripts.push_back(mixed);
        for (const std::u32string& script : scripts) {
            for (const std::size_t room : {std::size_t{1000000}, std::size_t{random() % 40}}) {
                const auto a = fast->reader()->read(script, 0, InsertRoom{room, false}, {});
                const auto b = full->reader()->read(script, 0, InsertRoom{room, false}, {});
                ASSERT_EQ(a.index(), b.index()) << context << "script:\n" << visible(script);
                if (const auto* bytesA = std::get_if<ScriptBytes>(&a)) {
                    const auto& bytesB = std::get<ScriptBytes>(b);
                    EXPECT_EQ(hexList(bytesA->bytes), hexList(bytesB.bytes)) << context << "script:\n"
                                                                             << visible(script);
                    EXPECT_TRUE(sameLoss(bytesA->loss, bytesB.loss)) << context << "script:\n" << visible(script);
                }
            }
        }
    }
}

// A dump of a large range reads two bytes at a time from a table where that is all the
// reading depends on; its script is the one the full reading writes.
TEST(CodedRoundTrip, LargeDumpWritesAsTheFullReading) {
    for (std::uint32_t seed = 1; seed <= 6; ++seed) {
        std::mt19937 random(seed);
        RandomTable made = randomTable(random, Writing::Japanese);
        if (seed % 2 == 0)
            made.text += U"\r\n!" + keyText({&made.alphabet[0], 1}, random) + U"=[S1],1\r\n@S1\r\n" +
                         keyText({&made.alphabet[1], 1}, random) + U"=\u30A2\r\n";
        const CharTable table = CharTable::fromFileBytes(toUtf8(made.text));
        ASSERT_TRUE(table.standard()) << "seed " << seed;
        std::vector<std::uint8_t> bytes;
        while (bytes.size() < 300000) {
            const std::vector<std::uint8_t> more = randomDocument(random, made);
            bytes.insert(bytes.end(), more.begin(), more.end());
        }
        const std::u32string fast = makeStandardCodec(table.sharedStandard())->writer()->text(bytes);
        const std::u32string full = makeStandardCodec(table.sharedStandard(), false)->writer()->text(bytes);
        ASSERT_EQ(fast.size(), full.size()) << "seed " << seed << ", table:\n" << toUtf8(made.text);
        const auto differs = std::mismatch(fast.begin(), fast.end(), full.begin());
        EXPECT_TRUE(differs.first == fast.end())
            << "seed " << seed << ", table:\n"
            << toUtf8(made.text) << "first difference at " << differs.first - fast.begin();
    }
}

// The dump decides its escapes a window of entries at a time and forgets what it wrote; an
// escape can change how the text before it reads, so a window closes only where nothing
// later can reach back. Small windows put the edges everywhere: the text is the same as the
// one decided over the whole range, on random tables with switches, control codes and
// texts that begin one another.
TEST(CodedRoundTrip, DumpInWindowsWritesAsTheWholeRange) {
    static const std::u32string kCounts[] = {U"1", U"2", U"0", U"-1"};
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        std::mt19937 random(seed);
        const auto writing = static_cast<Writing>(random() % 3);
        RandomTable made = randomTable(random, writing);
        if (random() % 2 == 0) {
            made.text +=
                U"\r\n!" + keyText({&made.alphabet[0], 1}, random) + U"=[S1]," + kCounts[random() % 4] + U"\r\n@S1\r\n";
            for (int n = 0; n < 5; ++n) {
                std::vector<std::uint8_t> key(1 + random() % 2);
                for (auto& b : key) b = made.alphabet[random() % made.alphabet.size()];
                made.keys.push_back(key);
                made.text += keyText(key, random) + U"=" + randomText(random, writing, {}) + U"\r\n";
            }
        }
        const CharTable table = CharTable::fromFileBytes(toUtf8(made.text));
        ASSERT_TRUE(table.standard()) << "seed " << seed;
        std::vector<std::uint8_t> bytes;
        for (int document = 0; document < 4; ++document) {
            const std::vector<std::uint8_t> more = randomDocument(random, made);
            bytes.insert(bytes.end(), more.begin(), more.end());
        }
        const std::u32string whole =
            makeStandardWriter(table.sharedStandard(), std::numeric_limits<std::size_t>::max())->text(bytes);
        for (const std::size_t window : {1, 2, 7, 50}) {
            const std::u32string windowed = makeStandardWriter(table.sharedStandard(), window)->text(bytes);
            ASSERT_EQ(visible(windowed), visible(whole)) << "seed " << seed << ", window " << window << ", table:\n"
                                                         << toUtf8(made.text) << "document: " << hexList(bytes);
        }
    }
}

// "e " followed by the escape "<$40>" reads on as "e <$4", the longer text, unless the
// dump writes "e " as an escape too: the escape's digits decide.
TEST(CodedRoundTrip, TextBeforeAnEscapeThatCompletesALongerText) {
    const CharTable table = CharTable::fromFileBytes("6500=e <$4\r\n65=e \r\n");
    ASSERT_EQ(table.form(), TableForm::Standard);
    const std::vector<std::uint8_t> document{0x65, 0x40};
    std::mt19937 random(5);
    const auto failure = roundTripFailure(table, document, random);
    EXPECT_FALSE(failure.has_value()) << *failure;
}

// A Latin-1 table whose keys are the characters' own codes, stored in Windows-1252, over a
// range that holds UTF-8 text: the script's bytes are the document's, valid UTF-8 too, and
// both readings give only characters the table knows.
TEST(CodedRoundTrip, Windows1252ScriptThatAlsoReadsAsUtf8) {
    std::u32string text = U"/00=<end>\r\n";
    for (char32_t c = 0x20; c < 0x100; ++c)
        if (c < 0x7F || c >= 0xA0) text += hex2(static_cast<std::uint8_t>(c)) + U"=" + c + U"\r\n";
    const std::optional<std::string> file =
        encodeText(text, TextFormat{TextEncoding::Windows1252, false, LineEnd::CrLf});
    ASSERT_TRUE(file.has_value());
    const CharTable table = CharTable::fromFileBytes(*file);
    ASSERT_EQ(table.form(), TableForm::Standard);
    ASSERT_EQ(table.fileFormat().encoding, TextEncoding::Windows1252);

    const std::string utf8 = "R\xC3\xA9sum\xC3\xA9";  // "Résumé"
    const std::vector<std::uint8_t> document(utf8.begin(), utf8.end());
    std::mt19937 random(3);
    const auto failure = roundTripFailure(table, document, random);
    EXPECT_FALSE(failure.has_value()) << *failure;
}

// ---- Fixture tables ----

std::filesystem::path tableData() { return std::filesystem::path(TESSARY_TEST_DATA) / "tables"; }
std::filesystem::path realData() { return std::filesystem::path(TESSARY_REAL_DATA); }

// Eight thousand two-byte keys, each a different kanji or, every seventh, a word; a few
// one-byte keys and an end code.
std::string bigTable() {
    std::u32string text = U"# generated: one entry a line\n20= \n41=A\n/FF=<end>\n";
    for (std::uint32_t i = 0; i < 8000; ++i) {
        const std::uint32_t key = 0x8000 + i;
        text += hex2(static_cast<std::uint8_t>(key >> 8)) + hex2(static_cast<std::uint8_t>(key)) + U"=";
        if (i % 7 == 6)
            text += U"w" + decimal(i);
        else
            text += static_cast<char32_t>(0x4E00 + i);
        text += U"\n";
    }
    return toUtf8(text);
}

struct PageSample {
    std::vector<std::uint8_t> bytes;
    std::u32string text;  // what the text pane shows for them
};

struct FixtureCase {
    const char* name;
    std::function<std::string()> file;
    TableForm form;
    TextEncoding encoding;
    bool byteOrderMark;
    std::size_t unreadLines;
    std::vector<PageSample> pages;
};

std::function<std::string()> fixture(const char* name) {
    return [name] { return testing::readBytes(tableData() / name); };
}

std::function<std::string()> real(const char* name, std::string added = {}) {
    return [name, added] { return testing::readBytes(realData() / name) + added; };
}

// A document of every entry's bytes in table order, a byte no entry covers after every
// third one, and then every byte value once.
std::vector<std::uint8_t> everyEntry(const CharTable& table) {
    std::vector<std::vector<std::uint8_t>> keys;
    if (table.standard()) {
        for (const StandardEntry& entry : table.standard()->entries()) keys.push_back(entry.bytes);
    } else {
        for (const TableEntry& entry : table.entries())
            if (const auto value = parseByteKey(entry.key == U"*" || entry.key == U"/" ? entry.text : entry.key))
                keys.push_back({*value});
    }
    std::vector<std::uint8_t> uncovered;
    for (int value = 0; value < 256; ++value) {
        const std::uint8_t b = static_cast<std::uint8_t>(value);
        if (std::none_of(keys.begin(), keys.end(), [&](const auto& key) { return key.front() == b; }))
            uncovered.push_back(b);
    }
    std::vector<std::uint8_t> document;
    std::size_t n = 0;
    for (const std::vector<std::uint8_t>& key : keys) {
        document.insert(document.end(), key.begin(), key.end());
        if (++n % 3 == 0 && !uncovered.empty()) document.push_back(uncovered[n / 3 % uncovered.size()]);
    }
    for (int value = 0; value < 256; ++value) document.push_back(static_cast<std::uint8_t>(value));
    return document;
}

class CodedFixture : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(CodedFixture, ReadsShowsAndRoundTrips) {
    const FixtureCase& c = GetParam();
    const CharTable table = CharTable::fromFileBytes(c.file());
    ASSERT_EQ(table.form(), c.form);
    EXPECT_EQ(table.fileFormat().encoding, c.encoding);
    EXPECT_EQ(table.fileFormat().byteOrderMark, c.byteOrderMark);
    if (table.standard()) {
        EXPECT_EQ(table.standard()->unreadLines(), c.unreadLines);
    }

    for (const PageSample& sample : c.pages)
        EXPECT_EQ(toUtf8(buildPage(sample.bytes, 0, &table).text), toUtf8(sample.text)) << hexList(sample.bytes);

    std::mt19937 random(7);
    const std::vector<std::uint8_t> document = everyEntry(table);
    const auto failure = roundTripFailure(table, document, random);
    EXPECT_FALSE(failure.has_value()) << "document: " << hexList(document) << "\n" << *failure;
}

std::vector<FixtureCase> fixtureCases() {
    using enum TextEncoding;
    using enum TableForm;
    return {
        // Real tables of one-byte keys stay in the simple form, where the last of two
        // entries with one key decides what the page shows.
        {"Medarot",
         real("medarot1.tbl"),
         Simple,
         Utf8,
         false,
         0,
         {{{0x01, 0x80, 0xB7, 0x21, 0x4A, 0x1B}, U"ヴアあ[う\"]\\\\n#"}}},
        {"Telefang",
         real("telefang-patch.tbl"),
         Simple,
         Utf8,
         false,
         0,
         {{{0x27, 0x3D, 0x48, 0x69, 0xE0, 0xE2, 0x01}, U"'=Hi«END»\\n#"}}},
        // The same tables with an end code a translator added: now the standard form, where the
        // later of two entries with one key decides too.
        {"MedarotWithEndCode",
         real("medarot1.tbl", "/FF=<end>\n"),
         Standard,
         Utf8,
         false,
         0,
         {{{0x01, 0x80, 0xB7, 0x21, 0x4A, 0x4C, 0x00, 0xFF, 0x1B}, U"ヴアあ[う\"]\\\\n\\n\\n <end>#"}}},
        {"TelefangWithEndCode",
         real("telefang-patch.tbl", "/FF\r\n"),
         Standard,
         Utf8,
         false,
         0,
         {{{0x27, 0x3D, 0x48, 0x69, 0xE0, 0xE2, 0xFF, 0x01}, U"'=Hi«END»\\n/#"}}},
        {"ShiftJisTwoByteKeys",
         fixture("sjis_two_byte_keys.tbl"),
         Standard,
         ShiftJis,
         false,
         0,
         {{{0x01, 0xE0, 0xA0, 0xE0, 0xA1, 0x81, 0x41, 0xFE, 0xF1, 0x00, 0xF1, 0x02, 0x99},
           U"あ漢字。<改行><END>#い#"}}},
        {"Utf8ByteOrderMark",
         fixture("utf8_bom.tbl"),
         Standard,
         Utf8,
         true,
         0,
         {{{0x80, 0x00, 0x80, 0x01, 0x80, 0x61, 0x00, 0x7F}, U"ÉÈéa[end]#"}}},
        {"Utf16Kanji",
         fixture("utf16le_kanji.tbl"),
         Standard,
         Utf16Le,
         true,
         0,
         {{{0x01, 0x00, 0x01, 0x01, 0x01, 0x02, 0x01, 0x05, 0x10, 0xFE, 0xFF, 0x01}, U"日本語𠮷あ<br><終>#"}}},
        {"Windows1252German",
         fixture("cp1252_german.tbl"),
         Standard,
         Windows1252,
         false,
         0,
         {{{0x5B, 0x80, 0x81, 0x7E, 0x8A, 0x87, 0x8B, 0xFE, 0xFF}, U"Äe  dßß  die €*[Ende]"}}},
        {"LowerCaseKeys",
         fixture("lower_case_keys.tbl"),
         Standard,
         Utf8,
         false,
         0,
         {{{0x0A, 0xC0, 0xDE, 0xC0, 0xEF, 0x7E, 0x7F}, U"a<code>#é<nl><end>"}}},
        // One-byte keys in lower case, which only the standard form reads.
        {"LowerCaseOneByteKeys",
         fixture("lower_case_one_byte_keys.tbl"),
         Standard,
         Utf8,
         false,
         0,
         {{{0x0A, 0x41, 0x80, 0x9A, 0x9B, 0xAF, 0xE0, 0xFF, 0x00, 0x01}, U".Aアこんにちは #"}}},
        {"ShiftJisCodePoints",
         fixture("sjis_code_points.tbl"),
         Standard,
         Utf8,
         false,
         0,
         {{{0x82, 0xA0, 0x88, 0x9F, 0xFF, 0xFE, 0xFF, 0x01, 0x02, 0xFA, 0x00, 0x00, 0x01,
            0xFB, 0x00, 0x00, 0x00, 0x00, 0x01, 0xFF, 0xFD, 0x00, 0x00, 0xFF, 0x01},
           U"あ亜<wait><color red><name 1><item>\r\n*<end>##"}}},
        {"LinkedAndSwitch",
         fixture("linked_and_switch.tbl"),
         Standard,
         Utf8,
         false,
         0,
         // S1 is no table of the file: the switch is a plain entry. A linked entry's bytes
         // after its key are its own, shown as escapes.
         {{{0x60, 0x41, 0xF0, 0x42, 0xF1, 0x43, 0x43, 0xF2, 0xFE, 0xFF},
           U",<@S1>:1A<name><$42><item><$43><$43><pause>*<end>"}}},
        {"KeyOnlyLines",
         fixture("key_only_lines.tbl"),
         Standard,
         Utf8,
         false,
         2,
         {{{0x41, 0xFE, 0x42, 0xFF, 0xFD, 0x43, 0x44, 0x45}, U"A*B/<end2>###"}}},
        {"EightThousandLines",
         bigTable,
         Standard,
         Utf8,
         false,
         0,
         {{{0x80, 0x00, 0x80, 0x01, 0x80, 0x06, 0x9F, 0x3F, 0x41, 0x20, 0x9F, 0x40, 0xFF}, U"一丁w6\u6D3FA ##<end>"}}},
    };
}

INSTANTIATE_TEST_SUITE_P(Tables, CodedFixture, ::testing::ValuesIn(fixtureCases()),
                         [](const ::testing::TestParamInfo<FixtureCase>& row) { return std::string(row.param.name); });

// What the fixtures hold beyond their entries: the first table ID, and which line is not
// an entry.
TEST(CodedFixtureDetails, TableIdAndUnreadLine) {
    const CharTable linked = CharTable::fromFileBytes(testing::readBytes(tableData() / "linked_and_switch.tbl"));
    ASSERT_NE(linked.standard(), nullptr);
    EXPECT_EQ(toUtf8(linked.standard()->tableId()), "main");

    const CharTable keyOnly = CharTable::fromFileBytes(testing::readBytes(tableData() / "key_only_lines.tbl"));
    ASSERT_NE(keyOnly.standard(), nullptr);
    EXPECT_EQ(keyOnly.standard()->firstUnreadLine(), 6u);
}

}  // namespace
}  // namespace tessary
