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
