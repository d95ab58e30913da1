// Inserting text through a table switch writes bytes the game reads back as that text: the
// switch chosen is one whose reading the text after it keeps, and bytes that would still read
// back as other text are reported rather than written silently.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "core/char_table.h"
#include "core/hex_format.h"
#include "core/text_codec.h"
#include "tables/standard_table.h"
#include "tables/table_codec.h"

namespace tessary {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The text the page and the dump read in bytes, entry by entry from the start table; a byte
// no entry covers as its escape.
std::u32string readBack(const StandardTable& table, const Bytes& bytes) {
    std::u32string text;
    ReadState state = StandardTable::startState();
    for (std::size_t i = 0; i < bytes.size();) {
        const StandardMatch match = table.read(std::span(bytes).subspan(i), state);
        text += match.entry >= 0 ? std::u32string(table.shownText(match.entry)) : U"<$" + hex2(bytes[i]) + U">";
        i += match.length;
    }
    return text;
}

ScriptBytes inserted(const CharTable& table, std::u32string_view script,
                     InsertEncoding encoding = InsertEncoding::LongestMatch) {
    auto read = makeCodec(&table)->reader(encoding)->read(script, 0, InsertRoom{}, {});
    return std::get<ScriptBytes>(std::move(read));
}

constexpr std::u32string_view kKana = U"@katakana\n41=ア\n42=イ\n43=ウ\n";

struct ChoiceCase {
    const char* name;
    std::u32string switches;  // the hiragana table's switches, one a line
    std::u32string script;
    Bytes bytes;
    std::size_t misread;  // bytes reported as reading back otherwise
    std::size_t firstMisreadColumn;
};

class SwitchChoice : public testing::TestWithParam<ChoiceCase> {};

TEST_P(SwitchChoice, WritesWhatReadsBackOrReportsIt) {
    const ChoiceCase& c = GetParam();
    const CharTable table =
        CharTable::parse(U"@hiragana\n41=あ\n42=い\n43=う\n" + c.switches + U"/FF={end}\n" + std::u32string(kKana));
    for (const InsertEncoding encoding : {InsertEncoding::LongestMatch, InsertEncoding::FewestBytes}) {
        const ScriptBytes got = inserted(table, c.script, encoding);
        EXPECT_EQ(got.bytes, c.bytes);
        EXPECT_EQ(got.loss.misread, c.misread);
        EXPECT_EQ(got.loss.lost(), c.misread > 0);
        if (c.misread == 0) {
            EXPECT_EQ(readBack(*table.standard(), got.bytes), c.script);
        } else {
            EXPECT_NE(readBack(*table.standard(), got.bytes), c.script);
            EXPECT_EQ(got.loss.firstMisread.line, 1u);
            EXPECT_EQ(got.loss.firstMisread.column, c.firstMisreadColumn);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tables, SwitchChoice,
    testing::Values(
        // F0 would keep the reading in katakana for う and leave it there for the end.
        ChoiceCase{"OneKatakanaTakesTheOneMatchSwitch",
                   U"!F0=,<@katakana>:2\n!F1=,<@katakana>:1\n",
                   U"いウう{end}",
                   {0x42, 0xF1, 0x43, 0x43, 0xFF},
                   0,
                   0},
        ChoiceCase{"TwoKatakanaTakeTheTwoMatchSwitch",
                   U"!F1=,<@katakana>:1\n!F0=,<@katakana>:2\n",
                   U"いウアう{end}",
                   {0x42, 0xF0, 0x43, 0x41, 0x43, 0xFF},
                   0,
                   0},
        // Katakana has an entry for う's byte, so it would not end F0's reading there.
        ChoiceCase{"UntilNoEntryNotWhereTheNextBytesHaveOne",
                   U"!F0=,<@katakana>:0\n!F1=,<@katakana>:1\n",
                   U"ウう{end}",
                   {0xF1, 0x43, 0x43, 0xFF},
                   0,
                   0},
        // The end's byte has no entry in katakana: F0 reads the run and leaves it there.
        ChoiceCase{"UntilNoEntryForARunBeforeABytesWithoutEntry",
                   U"!F1=,<@katakana>:1\n!F0=,<@katakana>:0\n",
                   U"ウアイ{end}",
                   {0xF0, 0x43, 0x41, 0x42, 0xFF},
                   0,
                   0},
        // No switch reads ウ alone: what is written for う reads back as ウ, and that is told.
        ChoiceCase{
            "NoSwitchKeepsTheText", U"!F0=,<@katakana>:2\n", U"いウう{end}", {0x42, 0xF0, 0x43, 0x43, 0xFF}, 1, 3}),
    [](const testing::TestParamInfo<ChoiceCase>& row) { return std::string(row.param.name); });

TEST(SwitchChoice, ADumpOfTheChosenBytesIsTheTextItself) {
    const CharTable table = CharTable::parse(
        U"@hiragana\n41=あ\n42=い\n43=う\n!F0=,<@katakana>:2\n!F1=,<@katakana>:1\n"
        U"/FF={end}\n" +
        std::u32string(kKana));
    EXPECT_EQ(makeCodec(&table)->writer()->text(Bytes{0x42, 0xF1, 0x43, 0x43, 0xFF}), U"いウう{end}\r\n");
}

// Without switches, bytes still read back as other text where a key begins a longer one or a
// raw byte begins a key with the text after it; a long script is read back as a short one.
struct LongerKeyCase {
    const char* name;
    std::u32string table;
    std::u32string tail;  // after a long run of "A"
    std::size_t misread;
    std::size_t firstMisread;  // its column within the tail
};

class LongerKey : public testing::TestWithParam<LongerKeyCase> {};

TEST_P(LongerKey, IsReportedInShortAndLongScripts) {
    const LongerKeyCase& c = GetParam();
    const CharTable table = CharTable::parse(c.table);
    for (const std::size_t run : {std::size_t{1}, std::size_t{70000}}) {
        const std::u32string script = std::u32string(run, U'A') + c.tail;
        const ScriptBytes got = inserted(table, script);
        EXPECT_EQ(got.loss.misread, c.misread) << run;
        EXPECT_EQ(got.loss.firstMisread.column, c.misread > 0 ? run + c.firstMisread : 0) << run;
        EXPECT_EQ(readBack(*table.standard(), got.bytes) == script, c.misread == 0) << run;
    }
}

INSTANTIATE_TEST_SUITE_P(Tables, LongerKey,
                         testing::Values(LongerKeyCase{"KeyBeginsALongerOne", U"41=A\n4142=Z\n42=B\n", U"AB", 2, 1},
                                         LongerKeyCase{"RawByteBeginsAKey", U"41=A\n8140=X\n40=@\n", U"<$81>@", 1, 6},
                                         LongerKeyCase{"RawByteBeginsNoKey", U"41=A\n8140=X\n40=@\n", U"<$82>@", 0, 0}),
                         [](const testing::TestParamInfo<LongerKeyCase>& row) { return std::string(row.param.name); });

// ---- Random switching tables and random text

// Two to four logical tables whose keys (each table's its own, now and then two bytes that
// begin with another key) share a small alphabet, texts shared between tables, and switches
// of every kind to random tables; an end in the start table. texts: those of the start table
// and of the tables its switches lead to, which a script may hold.
std::u32string randomSwitchingTable(std::mt19937& random, std::vector<std::u32string>& texts) {
    static const std::vector<std::u32string> pool{U"a", U"b", U"c", U"d", U"ab", U"ア", U"イ", U"い", U"ba", U"x"};
    static constexpr int kMatches[] = {-1, 0, 1, 2, 3};
    const Bytes alphabet{0x10, 0x11, 0x12, 0x13, 0x14};
    const std::size_t tables = 2 + random() % 3;
    std::vector<std::vector<std::u32string>> tableTexts(tables);
    std::vector<bool> reached(tables, false);
    reached[0] = true;
    std::u32string text;
    for (std::size_t t = 0; t < tables; ++t) {
        text += U"@t" + decimal(static_cast<long long>(t)) + U"\n";
        const std::size_t entries = 2 + random() % 5;
        std::vector<std::u32string> keys;
        for (std::size_t n = 0; n < entries; ++n) {
            std::u32string key = hex2(alphabet[random() % alphabet.size()]);
            if (random() % 6 == 0) key += hex2(alphabet[random() % alphabet.size()]);
            if (std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
            keys.push_back(key);
            tableTexts[t].push_back(pool[random() % pool.size()]);
            text += key + U"=" + tableTexts[t].back() + U"\n";
        }
        const std::size_t switches = random() % 4;
        for (std::size_t n = 0; n < switches; ++n) {
            const std::size_t target = random() % tables;
            if (t == 0) reached[target] = true;
            text += U"!" + hex2(static_cast<std::uint8_t>(0xE0 + random() % 8)) + U"=,<@t" +
                    decimal(static_cast<long long>(target)) + U">:" +
                    decimal(kMatches[random() % std::size(kMatches)]) + U"\n";
        }
        if (t == 0) text += U"/FF={end}\n";
    }
    for (std::size_t t = 0; t < tables; ++t)
        if (reached[t]) texts.insert(texts.end(), tableTexts[t].begin(), tableTexts[t].end());
    texts.push_back(U"{end}");
    return text;
}

TEST(SwitchChoice, RandomTextThroughRandomSwitchingTablesReadsBackOrIsReported) {
    std::size_t kept = 0;
    constexpr std::uint32_t kRounds = 3000;
    for (std::uint32_t seed = 1; seed <= kRounds; ++seed) {
        std::mt19937 random(seed);
        std::vector<std::u32string> texts;
        const std::u32string tableText = randomSwitchingTable(random, texts);
        const CharTable table = CharTable::parse(tableText);
        ASSERT_NE(table.standard(), nullptr);
        std::u32string script;
        const std::size_t pieces = 1 + random() % 12;
        for (std::size_t n = 0; n < pieces; ++n) script += texts[random() % texts.size()];
        const auto encoding = random() % 2 ? InsertEncoding::LongestMatch : InsertEncoding::FewestBytes;
        const ScriptBytes got = inserted(table, script, encoding);
        if (got.loss.lost()) continue;
        ++kept;
        ASSERT_EQ(toUtf8(readBack(*table.standard(), got.bytes)), toUtf8(script)) << "seed " << seed << "\ntable:\n"
                                                                                  << toUtf8(tableText);
    }
    // Most texts are written whole: the property is not met by reporting everything.
    EXPECT_GT(kept, kRounds / 2);
}

}  // namespace
}  // namespace tessary
