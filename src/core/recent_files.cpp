/*
 * Keeps the list of recent ROM and table pairs and stores it as text. withRecent updates the list
 * in memory. encodeRecentPairs writes one line per pair, with each path in lower-case hex and an
 * optional decimal start table. decodeRecentPairs reads this back, skips lines that fail, and
 * stops at kMostRecentPairs pairs.
 */
#include "core/recent_files.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <system_error>

#include "core/hex_format.h"

namespace tessary {
namespace {

std::string toHex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0x0F];
    }
    return hex;
}

std::optional<std::string> fromHex(std::string_view hex) {
    // An odd length cannot be whole bytes.
    if (hex.size() % 2 != 0) return std::nullopt;
    std::string bytes;
    bytes.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        // Either case of hex digit is taken, though toHex writes only lower case.
        const int high = hexDigitValue(static_cast<char32_t>(hex[i]));
        const int low = hexDigitValue(static_cast<char32_t>(hex[i + 1]));
        if (high < 0 || low < 0) return std::nullopt;
        bytes += static_cast<char>(high * 16 + low);
    }
    return bytes;
}

}  // namespace

std::vector<RecentPair> withRecent(std::vector<RecentPair> list, RecentPair pair) {
    // Matching is on the ROM path alone, byte for byte. The new pair's table replaces the old one.
    std::erase_if(list, [&](const RecentPair& old) { return old.rom == pair.rom; });
    list.insert(list.begin(), std::move(pair));
    // The oldest pairs past the limit are dropped, so a ninth pair pushes out the last.
    if (list.size() > kMostRecentPairs) list.resize(kMostRecentPairs);
    return list;
}

std::string encodeRecentPairs(const std::vector<RecentPair>& list) {
    std::string text;
    for (const RecentPair& pair : list) {
        text += toHex(pair.rom) + ' ' + toHex(pair.table);
        // A start table of 0 is left off, so a line has two or three fields.
        if (pair.startTable != 0) text += ' ' + std::to_string(pair.startTable);
        text += '\n';
    }
    return text;
}

std::vector<RecentPair> decodeRecentPairs(std::string_view text) {
    std::vector<RecentPair> list;
    while (!text.empty() && list.size() < kMostRecentPairs) {
        // A last line with no '\n' is read up to the text's end.
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        const std::size_t space = line.find(' ');
        // A line with no space, including an empty line, is skipped.
        if (space == std::string_view::npos) continue;
        std::string_view rest = line.substr(space + 1);
        std::size_t startTable = 0;
        if (const std::size_t second = rest.find(' '); second != std::string_view::npos) {
            const std::string_view order = rest.substr(second + 1);
            // The third field must be only decimal digits. "3x" or an empty field skips the line.
            const auto [stop, failed] = std::from_chars(order.data(), order.data() + order.size(), startTable);
            if (failed != std::errc{} || stop != order.data() + order.size()) continue;
            rest = rest.substr(0, second);
        }
        auto rom = fromHex(line.substr(0, space));
        auto table = fromHex(rest);
        // An empty table path is allowed ("ab  5" gives table "" and start table 5), but an empty
        // ROM path is not.
        if (!rom || !table || rom->empty()) continue;
        list.push_back(RecentPair{std::move(*rom), std::move(*table), startTable});
    }
    return list;
}

}  // namespace tessary
