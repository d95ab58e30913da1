#include "atlas/atlas_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace tessary {
namespace {

struct BoundCase {
    const char* name;
    std::string_view table;
    std::vector<std::uint8_t> bytes;
};

// The dump reserves its script's room from this bound once: a string written past it would
// make the script grow by copying, with its old and new buffer held at once.
TEST(AtlasStrings, TheScriptTextBoundHoldsWhatIsWritten) {
    // Texts of three and four UTF-8 bytes a character, one byte's text longer than its raw
    // form, a name, a line break and two ends; '#' at a line's start and "AB" (also the byte
    // 50) are written raw.
    constexpr std::string_view kCoded =
        "41=A\n42=B\n50=AB\n23=#\n80=\xE3\x81\x82\n81=\xF0\x9F\x98\x80\n82=\xE3\x81\x82\xE3\x81\x84\n"
        "83=the king\n84=\xF0\x9F\x98\x80\xF0\x9F\x98\x80\nF0F1=<name>\n/FF=<end>\n*FD=<br>\n";
    std::vector<BoundCase> cases = {
        {"no entries: every byte raw", "41=A\n", {0x00, 0x01, 0xFE, 0xFF, 0x7F}},
        {"wide characters", kCoded, {0x80, 0x81, 0x82, 0x83, 0x84, 0xF0, 0xF1, 0xFF}},
        {"a long line of the widest text is cut", kCoded, std::vector<std::uint8_t>(45, 0x84)},
        {"pieces read back otherwise", kCoded, {0x23, 0x41, 0x42, 0xFD, 0x23, 0x23, 0xFF}},
        {"a long line is cut", "41=A\n", std::vector<std::uint8_t>(130, 0x41)},
        {"simple form, end byte", "41=A\n/=00\n", {0x41, 0x99, 0x41, 0x00}},
    };
    std::mt19937 random(7);
    for (int i = 0; i < 40; ++i) {
        std::vector<std::uint8_t> bytes(1 + random() % 200);
        for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random() % 2 ? 0x80 + random() % 5 : random());
        cases.push_back({"random bytes", kCoded, bytes});
    }
    for (const BoundCase& test : cases) {
        SCOPED_TRACE(test.name);
        const CharTable table = CharTable::fromFileBytes(test.table);
        AtlasStrings strings(test.bytes);
        std::vector<AtlasPiece> pieces;
        for (std::size_t at = 0; at < test.bytes.size(); at = pieces.back().start + pieces.back().size)
            strings.readString(table, at, test.bytes.size(), std::nullopt, pieces);
        const std::size_t bound = AtlasStrings::scriptTextBound(pieces);
        std::string text = "kept";
        strings.appendScriptText(table, pieces, text);
        ASSERT_TRUE(text.starts_with("kept"));
        EXPECT_LE(text.size() - 4, bound) << text;
    }
}

}  // namespace
}  // namespace tessary
