/*
 * Checks the recent-files list kept between sessions. withRecent puts the given pair first,
 * replaces any older entry for the same ROM path and drops the oldest past kMostRecentPairs.
 * encodeRecentPairs and decodeRecentPairs must round-trip any path bytes, and decoding skips lines
 * that do not parse.
 */
#include "core/recent_files.h"

#include <gtest/gtest.h>

namespace tessary {
namespace {

// Builds count distinct pairs, each ROM with its own table, so a list already at the limit can be
// made.
std::vector<RecentPair> numbered(int count) {
    std::vector<RecentPair> list;
    list.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        list.push_back({"/roms/" + std::to_string(i) + ".nes", "/roms/" + std::to_string(i) + ".tbl"});
    return list;
}

TEST(RecentFiles, NewestFirstOneEntryPerRomAtMostEight) {
    auto list = withRecent({}, {"/a.nes", "/a.tbl"});
    list = withRecent(list, {"/b.nes", ""});
    list = withRecent(list, {"/a.nes", "/other.tbl"});  // the same ROM, with another table
    EXPECT_EQ(list, (std::vector<RecentPair>{{"/a.nes", "/other.tbl"}, {"/b.nes", ""}}));

    // Eight entries plus one new pair: the new one goes first and the list stays at the limit.
    list = withRecent(numbered(8), {"/new.nes", "/new.tbl"});
    ASSERT_EQ(list.size(), kMostRecentPairs);
    EXPECT_EQ(list.front().rom, "/new.nes");
    EXPECT_EQ(list.back().rom, "/roms/6.nes");  // the oldest, 7, went
}

TEST(RecentFiles, AnyPathBytesSurviveTheKeptText) {
    // Shift-JIS and Latin-1 names, a name with spaces and a newline, a pair without a table.
    const std::vector<RecentPair> list{{"/r/\x83\x51\x81\x5b\x83\x80.sfc", "/r/t \n.tbl"},
                                       {std::string("/r/\xe9t\xe9.nes"), ""},
                                       {"/r/b.nes", std::string("/r/main.tbl\0/r/kana.tbl", 21), 2}};
    // The round trip must keep every byte, including non-UTF-8 bytes, newlines and an embedded
    // NUL.
    EXPECT_EQ(decodeRecentPairs(encodeRecentPairs(list)), list);
}

TEST(RecentFiles, LinesThatDoNotReadBackAreLeftOut) {
    const std::string good = encodeRecentPairs({{"/a.nes", "/a.tbl"}});
    // Only the well-formed line survives; each malformed line around it is dropped without failing
    // the whole decode.
    EXPECT_EQ(decodeRecentPairs("zz 00\n" + good + "2f61\n\n 2f\n2f6 2f\n2f61 2f x\n2f61 2f 1 2\n"),
              (std::vector<RecentPair>{{"/a.nes", "/a.tbl"}}));
    EXPECT_TRUE(decodeRecentPairs("").empty());
}

}  // namespace
}  // namespace tessary
