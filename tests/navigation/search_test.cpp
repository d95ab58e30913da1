#include "navigation/search.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "core/char_table.h"
#include "core/text_codec.h"
#include "navigation/go_to.h"
#include "support/editor_fixture.h"

namespace tessary {
namespace {

using testing::StartedEditor;
using Bytes = std::vector<std::uint8_t>;

// ----- the bytes searched for

struct HexCase {
    std::u32string box;
    Bytes bytes;
    std::u32string badPiece;  // empty when every piece is a hex number
};

std::ostream& operator<<(std::ostream& out, const HexCase& c) { return out << toUtf8(c.box); }

class HexSearchBytesTest : public ::testing::TestWithParam<HexCase> {};

TEST_P(HexSearchBytesTest, ReadsTheBoxInPairs) {
    const HexCase& c = GetParam();
    const HexSearchBytes result = searchBytesFromHex(c.box);
    EXPECT_EQ(result.bytes, c.bytes);
    EXPECT_EQ(toUtf8(result.badPiece.value_or(U"")), toUtf8(c.badPiece));
    EXPECT_EQ(result.badPiece.has_value(), !c.badPiece.empty());
}

INSTANTIATE_TEST_SUITE_P(Pieces, HexSearchBytesTest,
                         ::testing::Values(HexCase{U"4142", {0x41, 0x42}, U""},
                                           HexCase{U"ABC", {0xAB, 0x0C}, U""},  // an odd last piece is one digit
                                           HexCase{U"abc", {0xAB, 0x0C}, U""}, HexCase{U"0", {0x00}, U""},
                                           HexCase{U"00FF", {0x00, 0xFF}, U""}, HexCase{U"G1", {}, U"G1"},
                                           HexCase{U"41G", {}, U"G"}, HexCase{U"41-1", {}, U"-1"}));

TEST(TextSearchBytesTest, EveryEntryOfACharacterAddsItsByteInTableOrder) {
    const CharTable table =
        CharTable::parse(U"41=A\r\n61=A\r\n42=B\r\n100=B\r\n*=B\r\nZZ=B\r\n43=CC\r\n04a=J\r\n/=FF\r\n");
    struct Case {
        std::u32string box;
        Bytes bytes;
    };
    for (const Case& c :
         {Case{U"A", {0x41, 0x61}}, Case{U"BA", {0x42, 0x41, 0x61}},  // keys that name no byte add nothing
          Case{U"J", {0x4A}},                                         // a lower-case key reads as hex
          Case{U"C", {}},                                             // texts longer than one never match
          Case{U"xAy", {0x41, 0x61}},                                 // characters without an entry add nothing
          Case{U"", {}}}) {
        SCOPED_TRACE(toUtf8(c.box));
        EXPECT_EQ(searchBytesFromText(c.box, &table), c.bytes);
    }
    EXPECT_TRUE(searchBytesFromText(U"A", nullptr).empty());
}

// ----- the byte search

TEST(FindBytesTest, FindsTheFirstOccurrenceFromAPosition) {
    const Bytes hay = {0x00, 0x00, 0x00, 0x41, 0x42, 0x41, 0x42, 0x43};
    struct Case {
        Bytes needle;
        std::size_t from;
        std::optional<std::size_t> at;
    };
    for (const Case& c : {Case{{0x00, 0x00}, 0, 0}, Case{{0x00, 0x00}, 1, 1},  // overlapping
                          Case{{0x00, 0x00}, 2, std::nullopt}, Case{{0x41, 0x42}, 0, 3}, Case{{0x41, 0x42}, 4, 5},
                          Case{{0x42, 0x43}, 0, 6},                                 // at the very end
                          Case{{0x43}, 7, 7}, Case{{0x43, 0x00}, 0, std::nullopt},  // would run past the end
                          Case{{0x43}, 8, std::nullopt}, Case{{0x43}, 100, std::nullopt}, Case{{}, 0, std::nullopt}}) {
        EXPECT_EQ(findBytes(hay, c.needle, c.from), c.at) << "from " << c.from;
    }
}

TEST(FindBytesTest, AgreesWithANaiveScanOverALargeBuffer) {
    // Pseudo-random bytes from a small alphabet, so partial matches abound.
    Bytes hay(1 << 16);
    std::uint32_t state = 12345;
    for (auto& b : hay) {
        state = state * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>((state >> 16) % 3);
    }
    const Bytes needle = {0, 1, 2, 2, 1, 0, 0};
    std::size_t from = 0;
    int matches = 0;
    for (;;) {
        std::optional<std::size_t> naive;
        for (std::size_t i = from; i + needle.size() <= hay.size(); ++i)
            if (std::equal(needle.begin(), needle.end(), hay.begin() + static_cast<long>(i))) {
                naive = i;
                break;
            }
        const auto found = findBytes(hay, needle, from);
        ASSERT_EQ(found, naive);
        if (!found) break;
        ++matches;
        from = *found + 1;
    }
    EXPECT_GT(matches, 10);
}

// ----- the key check

TEST(SearchKeyTest, HexModeAllowsDigitsAndUpperCaseLettersAToF) {
    for (const int key : {int{'0'}, int{'9'}, int{'A'}, int{'F'}})
        EXPECT_TRUE(searchKeyAllowed(key, SearchMode::Hex, nullptr)) << key;
    // Key codes: letters are upper case; 96 to 105 are the keypad digits, 16 is Shift.
    for (const int key : {int{'G'}, int{'Z'}, 96, 105, 16, 13, 8, int{' '}})
        EXPECT_FALSE(searchKeyAllowed(key, SearchMode::Hex, nullptr)) << key;
}

TEST(SearchKeyTest, TextModeAllowsCharactersOfTheTable) {
    const CharTable table = CharTable::parse(U"41=A\r\n42=BB\r\n31=1\r\n");
    EXPECT_TRUE(searchKeyAllowed('A', SearchMode::Text, &table));
    EXPECT_TRUE(searchKeyAllowed('1', SearchMode::Text, &table));
    EXPECT_FALSE(searchKeyAllowed('B', SearchMode::Text, &table));
    EXPECT_FALSE(searchKeyAllowed('C', SearchMode::Text, &table));
    EXPECT_FALSE(searchKeyAllowed('A', SearchMode::Text, nullptr));
}

// ----- the search operation

// Shows a match the way the Search window does, without the window.
bool showThroughGoTo(Editor& editor, std::size_t offset, std::size_t length) {
    if (goToNumber(editor, static_cast<double>(offset)).outcome != GoToOutcome::Moved) return false;
    selectMatch(editor, length);
    return true;
}

struct Searcher {
    StartedEditor s;
    Search search;
    std::vector<std::size_t> shown;

    explicit Searcher(Bytes bytes, const std::u32string& table = {}) : s(std::move(bytes), table) {}

    Search::Outcome run(std::u32string_view box, SearchMode mode) {
        return search.run(s.editor, box, mode, [this](std::size_t offset, std::size_t length) {
            shown.push_back(offset);
            return showThroughGoTo(s.editor, offset, length);
        });
    }
};

TEST(SearchTest, AHexMatchIsShownOnTopOfThePageAndSelectedInBothPanes) {
    Bytes bytes(1024, 0x00);
    bytes[496] = 0x41;
    bytes[497] = 0x42;
    Searcher t(bytes);

    const Search::Outcome outcome = t.run(U"4142", SearchMode::Hex);

    EXPECT_EQ(outcome.result, Search::Result::Shown);
    EXPECT_EQ(outcome.message, U"");
    EXPECT_EQ(t.shown, std::vector<std::size_t>{496});
    EXPECT_EQ(t.s.editor.Offset(), 496);
    EXPECT_EQ(t.s.hex.selStart(), 0);
    EXPECT_EQ(t.s.hex.selLength(), 5);
    EXPECT_EQ(t.s.hex.selectedText(), U"41 42");
    EXPECT_EQ(t.s.text.selStart(), 0);
    EXPECT_EQ(t.s.text.selLength(), 2);
    EXPECT_EQ(t.search.LastScreen(), 498);
    EXPECT_EQ(t.search.caption(), U"Again...");
    EXPECT_TRUE(t.search.FoundOnce());
}

TEST(SearchTest, MatchesOverlapUntilNoneIsLeftThenSaySo) {
    Bytes bytes = {0x00, 0x00, 0x00};
    for (int i = 1; i < 300; ++i) bytes.push_back(static_cast<std::uint8_t>(1 + i % 255));
    Searcher t(bytes);

    struct Step {
        Search::Result result;
        std::u32string message;
        long long lastScreen;
        bool foundOnce;
    };
    const std::vector<Step> steps = {
        {Search::Result::Shown, U"", 2, true},
        {Search::Result::Shown, U"", 3, true},
        {Search::Result::NotFound, U"No matches found beyond this point...", 3, false},
        {Search::Result::NotFound, U"String Not found!", 3, false},
        {Search::Result::NotFound, U"String Not found!", 3, false},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        t.s.text.setSelStart(1);
        t.s.text.setSelLength(3);
        const Search::Outcome outcome = t.run(U"0000", SearchMode::Hex);
        EXPECT_EQ(outcome.result, steps[i].result);
        EXPECT_EQ(toUtf8(outcome.message), toUtf8(steps[i].message));
        EXPECT_EQ(t.search.LastScreen(), steps[i].lastScreen);
        EXPECT_EQ(t.search.FoundOnce(), steps[i].foundOnce);
        EXPECT_EQ(t.search.caption(), U"Again...");  // a failed search keeps the caption
        // The text pane's selection is dropped before every search.
        if (steps[i].result == Search::Result::NotFound) {
            EXPECT_EQ(t.s.text.selLength(), 0);
        }
    }
    EXPECT_EQ(t.shown, (std::vector<std::size_t>{0, 1}));

    t.search.reset();
    EXPECT_EQ(t.search.caption(), U"Search...");
    EXPECT_EQ(t.search.LastScreen(), 1);
    EXPECT_EQ(t.run(U"0000", SearchMode::Hex).result, Search::Result::Shown);
    EXPECT_EQ(t.shown.back(), 0u);
}

TEST(SearchTest, AFreshSearchThatFindsNothingStaysFresh) {
    Searcher t(Bytes(64, 0x00));
    const Search::Outcome outcome = t.run(U"41", SearchMode::Hex);
    EXPECT_EQ(outcome.result, Search::Result::NotFound);
    EXPECT_EQ(outcome.message, U"String Not found!");
    EXPECT_EQ(t.search.caption(), U"Search...");
    EXPECT_EQ(t.search.LastScreen(), 1);
    EXPECT_TRUE(t.shown.empty());
}

TEST(SearchTest, TextModeSearchesEveryByteOfEachCharacter) {
    Bytes bytes(512, 0x00);
    bytes[300] = 0x41;  // 41 alone is not the search
    bytes[400] = 0x41;
    bytes[401] = 0x61;
    Searcher t(bytes, U"41=A\r\n61=A\r\n");
    EXPECT_EQ(t.run(U"A", SearchMode::Text).result, Search::Result::Shown);
    EXPECT_EQ(t.shown, std::vector<std::size_t>{400});
    EXPECT_EQ(t.s.hex.selectedText(), U"41 61");
    EXPECT_EQ(t.search.LastScreen(), 402);
}

// Where nothing can be searched for, or nothing shown, the search ends as one that found
// nothing.
TEST(SearchTest, SearchesThatCannotBeMadeEndInTheNotFoundStep) {
    {
        SCOPED_TRACE("no table in Text mode");
        Searcher t(Bytes(64, 0x41));
        EXPECT_EQ(t.run(U"A", SearchMode::Text).message, U"String Not found!");
        EXPECT_TRUE(t.shown.empty());
    }
    {
        SCOPED_TRACE("no character of the box in the table");
        Searcher t(Bytes(64, 0x41), U"41=A\r\n");
        EXPECT_EQ(t.run(U"xyz", SearchMode::Text).message, U"String Not found!");
        EXPECT_TRUE(t.shown.empty());
    }
    {
        SCOPED_TRACE("LastScreen past the document's length");
        Searcher t({0x00, 0x41, 0x42});
        EXPECT_EQ(t.run(U"42", SearchMode::Hex).result, Search::Result::Shown);
        EXPECT_EQ(t.search.LastScreen(), 4);
        EXPECT_EQ(t.run(U"42", SearchMode::Hex).message, U"No matches found beyond this point...");
        EXPECT_EQ(t.search.LastScreen(), 4);
        EXPECT_EQ(t.shown.size(), 1u);
    }
    {
        SCOPED_TRACE("a match that cannot be shown");
        StartedEditor s(Bytes(64, 0x41));
        Search search;
        const auto outcome =
            search.run(s.editor, U"41", SearchMode::Hex, [](std::size_t, std::size_t) { return false; });
        EXPECT_EQ(outcome.message, U"String Not found!");
        EXPECT_EQ(search.caption(), U"Search...");
        EXPECT_EQ(search.LastScreen(), 1);
    }
}

// The search begins at LastScreen, 1-based, so a LastScreen equal to the length still
// searches the last byte; each row is one search after the ones before it.
struct LastByteCase {
    const char* name;
    Bytes document;
    std::u32string box;
    std::u32string selected;                          // what the hex pane selects for a match
    std::vector<std::optional<std::size_t>> matches;  // per search; nothing when not found
};

std::ostream& operator<<(std::ostream& out, const LastByteCase& c) { return out << c.name; }

class SearchLastByteTest : public ::testing::TestWithParam<LastByteCase> {};

TEST_P(SearchLastByteTest, TheLastByteIsSearched) {
    const LastByteCase& c = GetParam();
    Searcher t(c.document);
    bool foundBefore = false;
    for (std::size_t i = 0; i < c.matches.size(); ++i) {
        SCOPED_TRACE(i);
        const Search::Outcome outcome = t.run(c.box, SearchMode::Hex);
        if (c.matches[i]) {
            ASSERT_EQ(outcome.result, Search::Result::Shown) << toUtf8(outcome.message);
            ASSERT_EQ(t.shown.back(), *c.matches[i]);
            EXPECT_EQ(t.search.LastScreen(), static_cast<long long>(*c.matches[i]) + 2);
            EXPECT_EQ(t.s.hex.selectedText(), c.selected);
            foundBefore = true;
        } else {
            EXPECT_EQ(outcome.result, Search::Result::NotFound);
            EXPECT_EQ(toUtf8(outcome.message),
                      foundBefore ? "No matches found beyond this point..." : "String Not found!");
            foundBefore = false;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ends, SearchLastByteTest,
    ::testing::Values(LastByteCase{"OneByteDocument", {0x41}, U"41", U"41", {0, std::nullopt, std::nullopt}},
                      LastByteCase{"TwoEqualBytes", {0x41, 0x41}, U"41", U"41", {0, 1, std::nullopt}},
                      LastByteCase{"MatchOnTheLastByte", {0x00, 0x41, 0x41}, U"41", U"41", {1, 2, std::nullopt}},
                      LastByteCase{
                          "PairEndingTheDocument", {0x00, 0x41, 0x41, 0x41}, U"4141", U"41 41", {1, 2, std::nullopt}},
                      LastByteCase{"LastByteOfALongDocument",
                                   [] {
                                       Bytes b(1000, 0x00);
                                       b[999] = 0x7F;
                                       return b;
                                   }(),
                                   U"7F",
                                   U"7F",
                                   {999, std::nullopt}}),
    [](const ::testing::TestParamInfo<LastByteCase>& row) { return std::string(row.param.name); });

// A match in the last rows lies past the last page start; it is shown on the last page.
TEST(SearchTest, AMatchNearTheEndIsShownOnTheLastPage) {
    Bytes bytes(1000, 0x00);
    bytes[998] = 0x12;
    bytes[999] = 0x34;
    Searcher t(bytes);
    EXPECT_EQ(t.run(U"1234", SearchMode::Hex).result, Search::Result::Shown);
    EXPECT_EQ(t.s.editor.scrollValue(), 47);
    EXPECT_EQ(t.s.hex.selStart(), 3 * (998 - 752));
    EXPECT_EQ(t.s.hex.selectedText(), U"12 34");
    EXPECT_EQ(t.s.editor.lblBytes(), U"Offset:  3E6(998)");
}

TEST(SearchTest, ABadHexPieceIsNamedAndChangesNothing) {
    Bytes bytes(64, 0x00);
    Searcher t(bytes);
    ASSERT_EQ(t.run(U"00", SearchMode::Hex).result, Search::Result::Shown);

    const Search::Outcome outcome = t.run(U"00G1", SearchMode::Hex);
    EXPECT_EQ(outcome.result, Search::Result::BadPiece);
    EXPECT_NE(outcome.message.find(U"\"G1\""), std::u32string::npos);
    EXPECT_EQ(t.search.LastScreen(), 2);
    EXPECT_TRUE(t.search.FoundOnce());
    EXPECT_EQ(t.shown.size(), 1u);
}

TEST(SearchTest, AnEmptyBoxDoesNothing) {
    Searcher t(Bytes(64, 0x00));
    t.s.text.setSelStart(1);
    t.s.text.setSelLength(3);
    const Search::Outcome outcome = t.run(U"", SearchMode::Hex);
    EXPECT_EQ(outcome.result, Search::Result::Nothing);
    EXPECT_EQ(outcome.message, U"");
    EXPECT_EQ(t.s.text.selLength(), 3);
    EXPECT_TRUE(t.shown.empty());
}

}  // namespace
}  // namespace tessary
