// A dump read back by an insert gives the same bytes, whatever the simple-form table: texts
// that are empty, shared by several entries, several characters long or part of an escape
// are written as the bytes' escapes wherever the insert would read them otherwise.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

#include "box_range.h"
#include "core/document.h"
#include "core/hex_format.h"
#include "core/number_text.h"
#include "core/text_codec.h"
#include "script/script_dump.h"
#include "script/script_insert.h"
#include "script/script_messages.h"
#include "script/script_range.h"

namespace tessary {
namespace {

using testing::readScriptRange;

// Characters a table may give; "<", "$", "E", "n", "d" and ">" make escapes and end marks.
std::vector<char32_t> characterPool() {
    std::vector<char32_t> pool;
    for (char32_t c = 0x20; c < 0x7F; ++c) pool.push_back(c);
    for (char32_t c = 0xA0; c < 0x100; ++c) pool.push_back(c);
    for (char32_t c = 0x3041; c < 0x3097; ++c) pool.push_back(c);
    return pool;
}

std::u32string randomKey(std::mt19937& random, int value) {
    const std::u32string two = hex2(static_cast<std::uint8_t>(value));
    switch (random() % 6) {
        case 0:
            if (value < 0x10) return hexUpper(static_cast<std::uint64_t>(value));  // one digit
            return two;
        case 1: return U"0" + two;  // three digits: never dumped, but read back by an insert
        default: return two;
    }
}

// A text drawn from a few characters, so that texts meet: empty, one character (often one
// another entry has too), or several (often beginning or ending like other texts).
std::u32string randomText(std::mt19937& random, const std::vector<char32_t>& pool) {
    static constexpr std::u32string_view kMeeting = U"<$End>\\nab";
    auto character = [&] {
        return random() % 3 == 0 ? kMeeting[random() % kMeeting.size()] : pool[random() % pool.size()];
    };
    std::u32string text;
    switch (random() % 8) {
        case 0: break;
        case 1:
        case 2: text = {character(), character(), character()}; break;
        case 3: text = {character(), character()}; break;
        default: text = {character()}; break;
    }
    return text;
}

// A table of random entries for about half the byte values, with line-break and end
// entries somewhere among them (sometimes two, sometimes naming no byte).
std::u32string randomTableText(std::mt19937& random) {
    std::vector<char32_t> pool = characterPool();
    std::shuffle(pool.begin(), pool.end(), random);
    pool.resize(40 + random() % 200);
    std::vector<std::u32string> lines;
    for (int value = 0; value < 256; ++value)
        if (random() % 2 == 0) lines.push_back(randomKey(random, value) + U"=" + randomText(random, pool));
    const auto insertAt = [&](std::u32string line) {
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(random() % (lines.size() + 1)), std::move(line));
    };
    for (const char32_t* key : {U"*=", U"*=", U"/=", U"/="})
        if (random() % 3 == 0) insertAt(key + (random() % 8 == 0 ? U"x" : hex2(static_cast<std::uint8_t>(random()))));
    if (random() % 3 == 0) insertAt(U"a note without an entry");
    std::u32string text;
    for (const auto& line : lines) text += line + U"\r\n";
    return text;
}

TEST(ScriptRoundTrip, DumpThenInsertGivesBackTheBytes) {
    std::mt19937 random(20240611);
    for (int round = 0; round < 300; ++round) {
        const CharTable table = CharTable::fromFileBytes(toUtf8(randomTableText(random)));
        ASSERT_EQ(table.form(), TableForm::Simple);
        // Bytes of the table's entries, mostly: their texts meet in the script.
        std::vector<std::uint8_t> keys;
        for (const TableEntry& entry : table.entries())
            if (const auto value = parseByteKey(entry.key)) keys.push_back(*value);
        std::vector<std::uint8_t> document(random() % 3000);
        for (auto& value : document)
            value =
                keys.empty() || random() % 4 == 0 ? static_cast<std::uint8_t>(random()) : keys[random() % keys.size()];

        const long long size = static_cast<long long>(document.size());
        const long long start = static_cast<long long>(random() % static_cast<unsigned>(size + 8));
        const long long end = start + static_cast<long long>(random() % static_cast<unsigned>(size + 8));
        const std::u32string startText = decimal(start);
        const std::u32string endText = decimal(end);
        const ScriptRange range = readScriptRange(startText, endText);
        ASSERT_EQ(range.status, RangeStatus::Ok);

        const auto bytes = dumpRange(document, range.start, range.end);
        const ScriptDump dump(table);
        const std::optional<std::string> file = dump.file(startText, endText, bytes, table);
        ASSERT_TRUE(file.has_value());
        ASSERT_EQ(encodeScript(dump.script(startText, endText, bytes), table), file) << "round " << round;

        const auto text = decodeScript(*file, table);
        ASSERT_TRUE(std::holds_alternative<std::u32string>(text)) << "round " << round;
        const auto result = ScriptInsert(table).read(std::get<std::u32string>(text), InsertRoom{});
        ASSERT_TRUE(std::holds_alternative<ScriptBytes>(result))
            << "round " << round << ": " << scriptProblemMessage(std::get<ScriptProblem>(result));
        // Nothing of an unedited dump is lost, so the insert asks no question.
        ASSERT_FALSE(std::get<ScriptBytes>(result).loss.any()) << "round " << round;
        const auto& back = std::get<ScriptBytes>(result).bytes;
        ASSERT_TRUE(std::equal(back.begin(), back.end(), bytes.begin(), bytes.end())) << "round " << round;

        // Inserted over the same range, the document stays as it was.
        Document copy("", document);
        copy.overwrite(static_cast<std::size_t>(range.start), back);
        ASSERT_EQ(copy.bytes(), document) << "round " << round;
    }
}

}  // namespace
}  // namespace tessary

namespace tessary {
namespace {

// Windows-1252 bytes that are also valid UTF-8, and a table that knows both readings: the
// dump writes the script so that the insert cannot take the wrong one.
TEST(ScriptRoundTrip, ALegacyScriptThatAlsoReadsAsUtf8IsWrittenSoItReadsBack) {
    const CharTable table = CharTable::fromFileBytes("C3=\xC3\r\nA9=\xA9\r\nE9=\xE9\r\n41=A\r\n");
    ASSERT_EQ(table.fileFormat().encoding, TextEncoding::Windows1252);
    const std::vector<std::uint8_t> bytes{0xC3, 0xA9, 0x41};  // "Ã©A", in UTF-8 "éA"
    const auto file = ScriptDump(table).file(U"0", U"3", bytes, table);
    ASSERT_TRUE(file.has_value());
    const auto text = decodeScript(*file, table);
    ASSERT_TRUE(std::holds_alternative<std::u32string>(text));
    const auto read = ScriptInsert(table).read(std::get<std::u32string>(text));
    ASSERT_TRUE(std::holds_alternative<ScriptBytes>(read));
    EXPECT_EQ(std::get<ScriptBytes>(read).bytes, bytes);
    EXPECT_FALSE(std::get<ScriptBytes>(read).loss.any());
}

// Found by fuzzing: a UTF-16 table's dump carried a byte-order mark before every byte, and
// bytes whose forms spell "<end>" made the insert ask about an end mark. Both read back
// without a question now.
TEST(ScriptRoundTrip, DumpsThatReadBackWithoutAQuestion) {
    struct Case {
        const char* name;
        std::string tableFile;
        std::vector<std::uint8_t> bytes;
    };
    const std::string utf16Table(
        "\xFF\xFE"
        "4\0"
        "1\0"
        "=\0"
        "A\0"
        "\r\0\n\0",
        14);
    for (const Case& c : {Case{"utf16", utf16Table, {0x41, 0x41}},
                          Case{"otherCaseEnd", "01=<\r\n02=e\r\n03=n\r\n04=d\r\n05=>\r\n", {1, 2, 3, 4, 5}}}) {
        SCOPED_TRACE(c.name);
        const CharTable table = CharTable::fromFileBytes(c.tableFile);
        const auto file = ScriptDump(table).file(U"0", U"5", c.bytes, table);
        ASSERT_TRUE(file.has_value());
        const auto text = decodeScript(*file, table);
        ASSERT_TRUE(std::holds_alternative<std::u32string>(text));
        EXPECT_EQ(std::count(std::get<std::u32string>(text).begin(), std::get<std::u32string>(text).end(), U'\uFEFF'),
                  0);
        const auto read = ScriptInsert(table).read(std::get<std::u32string>(text));
        ASSERT_TRUE(std::holds_alternative<ScriptBytes>(read));
        EXPECT_EQ(std::get<ScriptBytes>(read).bytes, c.bytes);
        EXPECT_FALSE(std::get<ScriptBytes>(read).loss.any()) << scriptLossMessage(std::get<ScriptBytes>(read).loss);
    }
}

}  // namespace
}  // namespace tessary

namespace tessary {
namespace {

// Everything an insert tells, as one text to compare.
std::string describe(const std::variant<ScriptBytes, ScriptProblem, ScriptRefusal>& result) {
    if (const auto* refusal = std::get_if<ScriptRefusal>(&result))
        return "refused " + std::to_string(static_cast<int>(refusal->kind));
    if (const auto* problem = std::get_if<ScriptProblem>(&result))
        return "problem " + scriptProblemMessage(*problem) + " at " + std::to_string(problem->line) + ":" +
               std::to_string(problem->column);
    const ScriptBytes& read = std::get<ScriptBytes>(result);
    const ScriptLoss& loss = read.loss;
    std::string text = "bytes";
    for (const std::uint8_t b : read.bytes) text += " " + std::to_string(b);
    for (const std::size_t n :
         {loss.uncovered, loss.firstUncovered.line, loss.firstUncovered.column,
          static_cast<std::size_t>(loss.firstUncoveredCharacter), loss.otherCaseEndMarks,
          loss.firstOtherCaseEndMark.line, loss.firstOtherCaseEndMark.column, loss.overflow, loss.overflowEndMarks,
          loss.firstOverflow.line, loss.firstOverflow.column, read.longestMatchBytes.value_or(7777)})
        text += " / " + std::to_string(n);
    return text;
}

std::variant<ScriptBytes, ScriptProblem, ScriptRefusal> decodedThenRead(const ScriptInsert& insert,
                                                                        const std::string& file, const CharTable& table,
                                                                        InsertRoom room) {
    const auto text = decodeScript(file, table);
    if (const auto* refusal = std::get_if<ScriptRefusal>(&text)) return *refusal;
    auto read = insert.read(std::get<std::u32string>(text), room);
    if (auto* problem = std::get_if<ScriptProblem>(&read)) return std::move(*problem);
    return std::get<ScriptBytes>(std::move(read));
}

// A script of the table's own texts mostly, with escapes good and bad, end marks in both
// cases, every kind of line end, characters no entry has (one beyond the Basic Multilingual
// Plane), sometimes a byte-order mark or bytes that are not UTF-8.
std::string randomScript(std::mt19937& random, const CharTable& table) {
    // Half the scripts hold only texts that give one byte each; the other entries' texts
    // make problems, losses and characters of several bytes in the rest.
    const bool any = random() % 2 == 0;
    std::vector<std::u32string> texts;
    for (const TableEntry& entry : table.entries()) {
        if (entry.text.empty() || entry.key == U"*" || entry.key == U"/") continue;
        if (any || (parseByteKey(entry.key) &&
                    (entry.text.size() > 1 || table.entriesForCharacter(entry.text[0]).size() == 1)))
            texts.emplace_back(entry.text);
    }
    static const std::vector<std::u32string> odd{U"<$4F>", U"<$a0>", U"<$G1>", U"<$4",    U"<End>",  U"<end>",     U"<",
                                                 U"\r\n",  U"\n",    U"\r",    U"\r\r\n", U"\u4E00", U"\U0001F600"};
    static const std::vector<std::u32string> heads{U"", U"Start: 0 End: 9\r\n\r\n", U"head\n\nmore", U"a\r\rb"};
    std::u32string text = heads[random() % heads.size()];
    // Long enough for the one-pass read's blocks of 64 bytes.
    const std::size_t pieces = random() % 400;
    const bool withOdd = random() % 2 == 0;
    for (std::size_t k = 0; k < pieces; ++k) {
        const bool plain = !texts.empty() && (!withOdd || random() % 60 != 0);
        text += plain ? texts[random() % texts.size()] : odd[random() % odd.size()];
    }
    std::string file = (random() % 6 == 0 ? "\xEF\xBB\xBF" : "") + toUtf8(text);
    static const std::vector<std::string> notUtf8{"\xFF", "\x80", "\xE3\x81", "\xED\xA0\x80", "\xC1\x81"};
    if (random() % 6 == 0) file.insert(random() % (file.size() + 1), notUtf8[random() % notUtf8.size()]);
    return file;
}

// The one-pass read from the file's bytes tells exactly what decoding the text and reading
// it tells, and is taken for most scripts that lose nothing.
TEST(ScriptRoundTrip, ReadingTheFileInOnePassTellsWhatReadingItsTextTells) {
    std::mt19937 random(20261214);
    int quick = 0;
    for (int round = 0; round < 400; ++round) {
        const CharTable table = CharTable::fromFileBytes(toUtf8(randomTableText(random)));
        const std::string file = randomScript(random, table);
        const InsertRoom room = random() % 3 == 0 ? InsertRoom{random() % 40, false} : InsertRoom{};
        const auto encoding = random() % 4 == 0 ? InsertEncoding::FewestBytes : InsertEncoding::LongestMatch;
        const ScriptInsert insert(table, encoding);
        const auto expected = describe(decodedThenRead(insert, file, table, room));
        ASSERT_EQ(describe(insert.readFile(file, table, room)), expected) << "round " << round;
        if (const auto one = insert.quickRead(file, room)) {
            ASSERT_EQ(describe(*one), expected) << "round " << round;
            ++quick;
        }
    }
    EXPECT_GT(quick, 25);
}

// Bytes that are not UTF-8, or a character beyond what the one pass reads, anywhere in a
// long script of ASCII and kana: the pass gives up and the text's reading decides.
TEST(ScriptRoundTrip, TheOnePassLeavesWhatIsNotPlainUtf8ToTheTextsReading) {
    const CharTable table = CharTable::fromFileBytes("41=A\r\n42=B\r\n82=\xE3\x81\x82\r\n83=\xE3\x81\x84\r\n");
    std::string body;
    for (int k = 0; k < 90; ++k) body += k % 3 == 0 ? "A" : k % 3 == 1 ? "\xE3\x81\x82" : "B\xE3\x81\x84";
    const ScriptInsert insert(table);
    ASSERT_TRUE(insert.quickRead(body, {}).has_value());
    for (const std::string wrong : {"\x80", "\xBF\xBF", "\xE3\x81", "\xFF", "\xC1\x81", "\xE0\x80\x80", "\xED\xA0\x80",
                                    "\xF0\x9F\x98\x80", "\xE3\x81\x82\x81"}) {
        for (const std::size_t at : {std::size_t{0}, std::size_t{1}, std::size_t{63}, std::size_t{64}, std::size_t{100},
                                     body.size() - 2, body.size()}) {
            std::string file = body;
            // Where a character of three bytes would be cut, the bytes go after it.
            std::size_t place = at;
            while (place < file.size() && (static_cast<unsigned char>(file[place]) & 0xC0) == 0x80) ++place;
            file.insert(place, wrong);
            SCOPED_TRACE(::testing::Message() << "at " << place << ": " << ::testing::PrintToString(wrong));
            EXPECT_FALSE(insert.quickRead(file, {}).has_value());
            EXPECT_EQ(describe(insert.readFile(file, table)), describe(decodedThenRead(insert, file, table, {})));
        }
    }
}

}  // namespace
}  // namespace tessary
