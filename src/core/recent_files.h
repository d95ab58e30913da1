#pragma once
// The ROM and table pairs opened last, newest first, as File > Recent offers them. Paths are
// the system's bytes; the list is kept between runs as text that holds any byte.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tessary {

struct RecentPair {
    std::string rom;
    std::string table;  // empty when the ROM was open without a table
    // The start table chosen (LogicalTable::order); 0, the table's own, is not written.
    std::size_t startTable = 0;

    bool operator==(const RecentPair&) const = default;
};

inline constexpr std::size_t kMostRecentPairs = 8;

// The list with the pair in front: an older entry of the same ROM goes (a ROM is reopened
// with the table it was last used with), and the list keeps the newest kMostRecentPairs.
std::vector<RecentPair> withRecent(std::vector<RecentPair> list, RecentPair pair);

// One line a pair, each path in hex so any byte survives, then a start table other than 0 in
// decimal; a line that does not read back is left out.
std::string encodeRecentPairs(const std::vector<RecentPair>& list);
std::vector<RecentPair> decodeRecentPairs(std::string_view text);

}  // namespace tessary
