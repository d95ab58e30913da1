/*
 * Turns Cartographer command files into Atlas scripts with dumpCartographer and checks those
 * scripts by running them through runAtlas over the image they came from. Tables are served from
 * in-memory text by tablesOf, and the same tables reach both dump and insert, so every #ADDTBL a
 * script writes resolves. Fixed cases compare whole scripts or the single error message; RoundTrip
 * builds random tables, images and pointer blocks from one seed. The round-trip test inserts each
 * script into an unchanged copy and into a copy with every byte inverted, then checks that text
 * and in-file pointers come back.
 */
#include "atlas/cartographer_dump.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "core/table_load.h"
#include "core/text_codec.h"

namespace tessary {
namespace {

// A: 41, B: 42 ... as one-byte entries; "AB" also as its own byte, a two-byte name and an end.
constexpr std::string_view kTable = "41=A\n42=B\n43=C\n20= \n50=AB\nF0F1=<name>\n/FF=<end>\n";

// One file, or several as tableSetText joins them.
TableLoader tablesOf(std::map<std::string, std::string> files) {
    return [files](const std::string& name) -> std::variant<CharTable, std::string> {
        std::vector<std::string> texts;
        for (const std::string& file : tableSetPaths(name)) {
            const auto found = files.find(file);
            if (found == files.end()) return file + ": no such file";
            texts.push_back(found->second);
        }
        // One file is read alone; several are joined by fromFilesBytes.
        return texts.size() == 1 ? CharTable::fromFileBytes(texts[0]) : CharTable::fromFilesBytes(texts);
    };
}

std::string sameName(const std::string& name) { return name; }

// The tables beside the command file: t.tbl holds table, others the files named.
std::map<std::string, std::string> tableFiles(const std::string& table, std::map<std::string, std::string> others) {
    // t.tbl replaces any entry of the same name in others.
    others["t.tbl"] = table;
    return others;
}

// The command file is always named cmds.txt, which every expected message and script header
// repeats. perBlock asks for one script per block instead of a single script for all.
CartographerDump dump(const std::vector<std::uint8_t>& rom, std::u32string_view commands, bool perBlock = false,
                      const std::string& table = std::string(kTable), std::map<std::string, std::string> others = {}) {
    return dumpCartographer(rom, "cmds.txt", commands, tablesOf(tableFiles(table, std::move(others))), perBlock,
                            sameName);
}

// Runs the dumped Atlas script over rom.
AtlasResult insert(std::vector<std::uint8_t>& rom, const std::string& script,
                   const std::string& table = std::string(kTable), std::map<std::string, std::string> others = {}) {
    // The script is read back from its bytes with decodeText under the name out.txt, with the same
    // table files as the dump, so each name in #ADDTBL is found.
    return runAtlas(rom, "out.txt", decodeText(script).text, tablesOf(tableFiles(table, std::move(others))));
}

// A NES image: header, pointers at $10 relative to $-7FF0 (bank at $8000), text at $20.
std::vector<std::uint8_t> nesImage() {
    std::vector<std::uint8_t> rom(0x40, 0xEE);
    // Pointers $8010, $8015, $8010 and $FFFF, little endian. Under base $-7FF0 they give $20, $25,
    // $20 and $800F; the last lies past the 64-byte image, so the dump only notes it.
    const std::vector<std::uint8_t> pointers = {0x10, 0x80, 0x15, 0x80, 0x10, 0x80, 0xFF, 0xFF};
    std::ranges::copy(pointers, rom.begin() + 0x10);
    // "AB" (which must not read back as the entry 50) and the end; at $25 "<name>CA" and the end.
    const std::vector<std::uint8_t> text = {0x41, 0x42, 0xFF, 0x20, 0x41, 0xF0, 0xF1, 0x43, 0x41, 0xFF, 0x07, 0x50};
    std::ranges::copy(text, rom.begin() + 0x20);
    return rom;
}

// Four two-byte pointers at $10 to $17 with no space between, relative to $-7FF0. The expected
// script keeps the game name as "Test", without the trailing // text.
constexpr std::u32string_view kRelative =
    U"#GAME NAME:\tTest  // kept\n"
    U"#BLOCK NAME:\tMenu\n"
    U"#TYPE:\tNORMAL\n"
    U"#METHOD:\tPOINTER_RELATIVE\n"
    U"#POINTER ENDIAN:\tLITTLE\n"
    U"#POINTER TABLE START:\t$10\n"
    U"#POINTER TABLE STOP:\t$17\n"
    U"#POINTER SIZE:\t$02\n"
    U"#POINTER SPACE:\t$00\n"
    U"#ATLAS PTRS:\tYes\n"
    U"#BASE POINTER:\t$-7FF0\n"
    U"#TABLE:\tt.tbl\n"
    U"#COMMENTS:\tNo\n"
    U"#END BLOCK\n";

TEST(CartographerDump, WritesAnAtlasScriptThatPutsEveryStringAndPointerBack) {
    const std::vector<std::uint8_t> rom = nesImage();
    const CartographerDump result = dump(rom, kRelative);
    ASSERT_TRUE(result.errors.empty()) << result.errors.front().message();
    ASSERT_EQ(result.scripts.size(), 1u);
    // Both pointers to $20 (at $10 and $14) follow one #HDR; each #JMP gives a string's first and
    // last offset, $20 to $22 for A, B and the end.
    EXPECT_EQ(result.scripts[0],
              "// Dumped by Cartographer commands from cmds.txt\n"
              "//GAME NAME: Test\n"
              "\n//BLOCK #001 NAME: Menu\n"
              "// the pointer at $16 holds $FFFF, which points outside the file: it is left as it is\n"
              "#VAR(Table1, TABLE)\n#ADDTBL(\"t.tbl\", Table1)\n#ACTIVETBL(Table1)\n"
              "#SMA(\"LINEAR\")\n#ENDIANSWAP(\"FALSE\")\n"
              "\n#JMP($20, $22)\n"
              "\n//STRING $20\n#HDR($-7FF0)\n#W16($10)\n#W16($14)\nA<$42><end>\n"
              "\n#JMP($25, $29)\n"
              "\n//STRING $25\n#W16($12)\n<name>CA<end>\n");

    // Zeroes just what the script writes back: the pointers at $10 to $15 and the two strings. The
    // pointer at $16, and the unpointed bytes $23, $24 and from $2A on, keep their values, so the
    // comparison holds only if insertion touches nothing else.
    std::vector<std::uint8_t> cleared = rom;
    for (const auto& [from, to] : {std::pair{0x10, 0x16}, {0x20, 0x23}, {0x25, 0x2A}})
        std::fill(cleared.begin() + from, cleared.begin() + to, 0);
    const AtlasResult inserted = insert(cleared, result.scripts[0]);
    ASSERT_TRUE(inserted.errors.empty()) << inserted.errors.front().message();
    EXPECT_TRUE(inserted.bounds.empty());
    EXPECT_EQ(cleared, rom);
}

TEST(CartographerDump, RawRangesCommentsAndOneScriptPerBlock) {
    std::vector<std::uint8_t> rom = nesImage();
    // Block One dumps $20 to $27 raw with comments, each string shown once after // and once as
    // text; a string ends after each <end>, so $23 to $27 is the space, A, <name> and C. Block Two
    // gives its range in decimal, 32 to 34, that is $20 to $22, cut into fixed two-byte strings;
    // the last holds only the byte at $22.
    const std::u32string commands =
        U"#BLOCK NAME: One\n#METHOD: RAW\n#SCRIPT START: $20\n#SCRIPT STOP: $27\n#TABLE: t.tbl\n"
        U"#COMMENTS: Yes\n#END BLOCK\n"
        U"#BLOCK NAME: Two\n#TYPE: FIXED_STRING\n#STRING LENGTH: 2\n#METHOD: RAW\n#SCRIPT START: 32\n"
        U"#SCRIPT STOP: 34\n#TABLE: t.tbl\n#ATLAS PTRS: Yes\n#END BLOCK\n";
    // With perBlock each block gets its own script, each with the header and its own table lines,
    // numbered by its place in the command file.
    const CartographerDump result = dump(rom, commands, true);
    ASSERT_TRUE(result.errors.empty()) << result.errors.front().message();
    ASSERT_EQ(result.scripts.size(), 2u);
    EXPECT_EQ(result.scripts[0],
              "// Dumped by Cartographer commands from cmds.txt\n\n//BLOCK #001 NAME: One\n"
              "#VAR(Table1, TABLE)\n#ADDTBL(\"t.tbl\", Table1)\n#ACTIVETBL(Table1)\n\n#JMP($20, $27)\n"
              "\n//STRING $20\n//A<$42><end>\nA<$42><end>\n"
              "\n//STRING $23\n// A<name>C\n A<name>C\n");
    EXPECT_EQ(result.scripts[1],
              "// Dumped by Cartographer commands from cmds.txt\n\n//BLOCK #002 NAME: Two\n"
              "#VAR(Table1, TABLE)\n#ADDTBL(\"t.tbl\", Table1)\n#ACTIVETBL(Table1)\n"
              "\n#JMP($20, $22)\n\n//STRING $20\nA<$42>\n\n//STRING $22\n<end>\n");
}

// The block's table switches to a table of a #SUB TABLE file; the script loads both and
// reads back the same bytes.
TEST(CartographerDump, SubTablesAreReadAndLoadedByTheScript) {
    // !F0 switches to @kana; the expected text reads the two bytes after F0 through kana (ア, イ)
    // and the next 42 as b again.
    const std::string table = "@main\n41=a\n42=b\n!F0=,<@kana>:2\n/FF=<end>\n";
    // unused.tbl is never switched to, yet the script still loads it, as Table3.
    const std::map<std::string, std::string> subs{{"kana.tbl", "@kana\n41=\xE3\x82\xA2\n42=\xE3\x82\xA4\n"},
                                                  {"unused.tbl", "@other\n41=x\n"}};
    std::vector<std::uint8_t> rom(0x10, 0xEE);
    const std::vector<std::uint8_t> text = {0x41, 0xF0, 0x41, 0x42, 0x42, 0xFF, 0xF0, 0x42, 0x43, 0xFF};
    std::ranges::copy(text, rom.begin() + 4);
    // One-byte pointers: $4 to the first string, $A to the second.
    rom[0] = 0x04;
    rom[1] = 0x0A;
    // kana.tbl is named twice; the script declares it once.
    const std::u32string commands =
        U"#SUB TABLE: kana.tbl\n#SUB TABLE: unused.tbl\n#SUB TABLE: kana.tbl\n"
        U"#BLOCK NAME: Kana\n#METHOD: POINTER\n#POINTER TABLE START: 0\n#POINTER TABLE STOP: 1\n"
        U"#POINTER SIZE: 1\n#TABLE: t.tbl\n#END BLOCK\n"
        U"#BLOCK NAME: Again\n#METHOD: RAW\n#SCRIPT START: 4\n#SCRIPT STOP: 9\n#TABLE: t.tbl\n"
        U"#ATLAS PTRS: Yes\n#END BLOCK\n";
    const CartographerDump result = dump(rom, commands, false, table, subs);
    ASSERT_TRUE(result.errors.empty()) << result.errors.front().message();
    ASSERT_EQ(result.scripts.size(), 1u);
    // In the second string 43 is in neither table, so it is written raw as <$43>. Block Again
    // reuses Table1 without declaring it again.
    EXPECT_EQ(result.scripts[0],
              "// Dumped by Cartographer commands from cmds.txt\n"
              "\n//BLOCK #001 NAME: Kana\n"
              "#VAR(Table1, TABLE)\n#ADDTBL(\"t.tbl\", Table1)\n"
              "#VAR(Table2, TABLE)\n#ADDTBL(\"kana.tbl\", Table2)\n"
              "#VAR(Table3, TABLE)\n#ADDTBL(\"unused.tbl\", Table3)\n#ACTIVETBL(Table1)\n"
              "\n#JMP($4, $D)\n"
              "\n//STRING $4\n//POINTER $0\na\u30A2\u30A4b<end>\n"
              "\n//STRING $A\n//POINTER $1\n\u30A4<$43><end>\n"
              "\n//BLOCK #002 NAME: Again\n#ACTIVETBL(Table1)\n"
              "\n#JMP($4, $9)\n\n//STRING $4\na\u30A2\u30A4b<end>\n");
    // Block Kana has no #ATLAS PTRS, so the script writes no pointers; only the text bytes 4 to 13
    // are compared.
    std::vector<std::uint8_t> cleared(rom.size(), 0);
    const AtlasResult inserted = insert(cleared, result.scripts[0], table, subs);
    ASSERT_TRUE(inserted.errors.empty()) << inserted.errors.front().message();
    EXPECT_TRUE(std::equal(rom.begin() + 4, rom.begin() + 14, cleared.begin() + 4));
}

// A command file that must fail; message is the whole expected text of its only error.
struct ProblemCase {
    const char* name;
    std::u32string_view commands;
    std::string message;
};

[[maybe_unused]] void PrintTo(const ProblemCase& c, std::ostream* os) { *os << c.name; }

class CartographerProblems : public ::testing::TestWithParam<ProblemCase> {};

// Each bad file must give exactly one error and no script.
TEST_P(CartographerProblems, NameTheFileAndLineAndWriteNothing) {
    const CartographerDump result = dump(nesImage(), GetParam().commands);
    ASSERT_EQ(result.errors.size(), 1u);
    EXPECT_EQ(result.errors[0].message(), GetParam().message);
    EXPECT_TRUE(result.scripts.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, CartographerProblems,
    ::testing::Values(
        ProblemCase{"UnknownCommand", U"#BLOCK NAME: A\n#POINTER WIDTH: 2\n",
                    "cmds.txt:2: #POINTER WIDTH is not a Cartographer command"},
        ProblemCase{"NotACommand", U"#BLOCK NAME: A\nMETHOD: RAW\n",
                    "cmds.txt:2: \"METHOD: RAW\" is not a command (#NAME: value)"},
        ProblemCase{"NoEndBlock", U"// c\n#BLOCK NAME: A\n#METHOD: RAW\n", "cmds.txt:2: this block has no #END BLOCK"},
        ProblemCase{"NoBlock", U"#GAME NAME: G\n", "cmds.txt: the file holds no block (#BLOCK NAME ... #END BLOCK)"},
        ProblemCase{"MissingBase",
                    U"#BLOCK NAME: A\n#METHOD: POINTER_RELATIVE\n#POINTER TABLE START: $10\n"
                    U"#POINTER TABLE STOP: $11\n#POINTER SIZE: 2\n#TABLE: t.tbl\n#END BLOCK\n",
                    "cmds.txt:7: the block that begins at line 1 needs #BASE POINTER"},
        ProblemCase{"RangeOutsideTheFile",
                    U"#BLOCK NAME: A\n#METHOD: RAW\n#SCRIPT START: $20\n#SCRIPT STOP: $40\n#TABLE: t.tbl\n#END BLOCK\n",
                    "cmds.txt:6: the script range $20 to $40 is not inside the file (64 bytes)"},
        ProblemCase{"BadNumber", U"#BLOCK NAME: A\n#POINTER SIZE: 0x2\n",
                    "cmds.txt:2: #POINTER SIZE: \"0x2\" is not a number above 0 (write hex as $1F, decimal as plain "
                    "digits)"},
        ProblemCase{"AtlasByteSizedPointers",
                    U"#BLOCK NAME: A\n#METHOD: POINTER\n#POINTER TABLE START: $10\n#POINTER TABLE STOP: $11\n"
                    U"#POINTER SIZE: 1\n#ATLAS PTRS: Yes\n#TABLE: t.tbl\n#END BLOCK\n",
                    "cmds.txt:8: #ATLAS PTRS: Atlas writes pointers of 2, 3 or 4 bytes, not 1"},
        ProblemCase{"MissingTable",
                    U"#BLOCK NAME: A\n#METHOD: RAW\n#SCRIPT START: 0\n#SCRIPT STOP: 1\n#TABLE: none.tbl\n#END BLOCK\n",
                    "cmds.txt:1: #TABLE: none.tbl: no such file"},
        ProblemCase{"TableNameWithQuote", U"#BLOCK NAME: A\n#TABLE: a\"b.tbl\n",
                    "cmds.txt:2: #TABLE: a table name with '\"' cannot be written in an Atlas script's #ADDTBL"},
        ProblemCase{"MissingSubTable",
                    U"#SUB TABLE: none.tbl\n#BLOCK NAME: A\n#METHOD: RAW\n#SCRIPT START: 0\n#SCRIPT STOP: 1\n"
                    U"#TABLE: t.tbl\n#END BLOCK\n",
                    "cmds.txt:1: #SUB TABLE: none.tbl: no such file"},
        ProblemCase{"EmptySubTable", U"#SUB TABLE:\n", "cmds.txt:1: #SUB TABLE: give a table file"},
        ProblemCase{"UnsupportedCommand", U"#BLOCK NAME: A\n#LINE LENGTH: 16\n",
                    "cmds.txt:2: #LINE LENGTH is a Cartographer command Tessary does not carry out"}),
    [](const ::testing::TestParamInfo<ProblemCase>& row) { return std::string(row.param.name); });

// Random images, tables and pointer tables: each dump, run through Atlas, gives back the
// image it came from, and over an image whose bytes were all changed it restores every
// pointer and every byte of text it dumped.
class RoundTrip {
public:
    // switching: the table has logical tables and switches to them in each form, and the
    // images are mostly their keys; subFiles: the tables switched to are in two files of
    // their own, named by #SUB TABLE.
    RoundTrip(unsigned seed, bool switching, bool subFiles = false)
        : m_random(seed), m_switching(switching), m_subFiles(subFiles) {}

    // The same files named instead as the tables of raw blocks before the others, over bytes
    // added to the image's end: no #SUB TABLE, the switches reach them as Atlas finds them.
    std::u32string subTableBlocks(std::vector<std::uint8_t>& rom) {
        // For each sub-table file in name order, appends to rom one to four random keys of each
        // table it holds (S0 to S2 from k1.tbl, S3 and S4 from k2.tbl, as table() splits them) and
        // a raw block over just those bytes with that file as its table. STOP is inclusive, hence
        // rom.size() - 1. With no sub files m_subTables is empty and nothing is added.
        std::u32string commands;
        for (const auto& [name, text] : m_subTables) {
            const std::size_t start = rom.size();
            for (std::size_t table = name == "k1.tbl" ? 0 : 3; table < (name == "k1.tbl" ? 3 : 5); ++table)
                for (std::size_t n = below(4) + 1; n > 0; --n)
                    rom.push_back(m_subKeys[table][below(m_subKeys[table].size())]);
            commands += U"#BLOCK NAME: Kana\n#METHOD: RAW\n#SCRIPT START: " + number(start) + U"\n#SCRIPT STOP: " +
                        number(rom.size() - 1) + U"\n#TABLE: " + fromUtf8Lossy(name) +
                        U"\n#ATLAS PTRS: Yes\n#END BLOCK\n";
        }
        return commands;
    }

    // The files of the tables switched to, and the commands that name them.
    const std::map<std::string, std::string>& subTables() const { return m_subTables; }
    // One #SUB TABLE line per sub-table file; empty unless table() ran with subFiles.
    std::u32string subTableCommands() const {
        std::u32string commands;
        for (const auto& [name, text] : m_subTables) commands += U"#SUB TABLE: " + fromUtf8Lossy(name) + U"\n";
        return commands;
    }

    // Builds the start table: 1 to 40 random keys, each text drawn from kTexts, which mix letters
    // with characters also found in script syntax. In the standard form, which switching forces
    // and which otherwise comes 3 times in 4, a key is two bytes 1 time in 5 and the table ends
    // with /XX=<end> and *XX=<br>; otherwise every key is one byte and the table ends with the
    // /=XX form. Keys are random, so duplicates can occur.
    std::string table() {
        std::string text;
        const char* const kTexts[] = {"A", "B", "AB", "<", "$", ">", "#", "/", "//", " ", "C", "<$4", "\xC3\xA9"};
        const bool standard = m_switching || below(4) != 0;
        const int count = static_cast<int>(below(40)) + 1;
        for (int i = 0; i < count; ++i) {
            std::string key = byteText(below(256));
            if (standard && below(5) == 0) key += byteText(below(256));
            text += key + "=" + kTexts[below(std::size(kTexts))] + "\n";
            // Only one-byte keys are recorded; image() draws start-table bytes from them.
            if (key.size() == 2) m_mainKeys.push_back(static_cast<std::uint8_t>(std::stoi(key, nullptr, 16)));
        }
        if (standard)
            text += "/" + byteText(below(256)) + "=<end>\n*" + byteText(below(256)) + "=<br>\n";
        else
            text += "/=" + byteText(below(256)) + "\n";
        if (!m_switching) return text;
        // Each switch form leads to a table of its own letters (and the start table's "A"), so
        // its texts are read back through it.
        const char* const kSwitches[] = {"=,<@S0>:1", "=,<@S1>:2", "=[S2],0", "=,<@S3>:-1", "=,<@S4>:1"};
        for (std::size_t table = 0; table < std::size(kSwitches); ++table) {
            // Records the random switch key with its target table for image().
            m_switches.emplace_back(key(), table);
            text += "!" + byteText(m_switches.back().first) + kSwitches[table] + "\n";
        }
        for (std::size_t table = 0; table < std::size(kSwitches); ++table) {
            // Table 1, for example, uses the letter c: texts c, cd and A, and the end text [endc].
            const std::string letter(1, static_cast<char>('a' + 2 * table));
            const std::string texts[] = {letter, letter + static_cast<char>('b' + 2 * table), "A"};
            // With subFiles, S0 to S2 go to k1.tbl and S3, S4 to k2.tbl; otherwise they follow the
            // start table in the same text.
            std::string& sub = m_subFiles ? m_subTables[table < 3 ? "k1.tbl" : "k2.tbl"] : text;
            sub += "@S" + std::to_string(table) + "\n";
            m_subKeys.emplace_back();
            // Four keys and then an end key, all recorded in m_subKeys[table], so image() may draw
            // the end key too.
            for (int i = 0; i < 4; ++i) {
                m_subKeys[table].push_back(key());
                sub += byteText(m_subKeys[table].back()) + "=" + texts[below(std::size(texts))] + "\n";
            }
            m_subKeys[table].push_back(key());
            sub += "/" + byteText(m_subKeys[table].back()) + "=[end" + letter + "]\n";
        }
        return text;
    }

    // Random bytes; with switching, mostly the table's keys: a switch followed by a few keys
    // of its table, or a key of the start table.
    std::vector<std::uint8_t> image(std::size_t size) {
        // Needs table() first, which fills m_mainKeys, m_switches and m_subKeys. With switching, a
        // byte is random 1 time in 4, a start-table key 3 times in 8, and otherwise a switch key
        // followed by zero to three keys of its target table.
        std::vector<std::uint8_t> rom(size);
        for (std::size_t at = 0; at < size; ++at) {
            if (!m_switching || below(4) == 0) {
                rom[at] = static_cast<std::uint8_t>(below(256));
            } else if (below(2) == 0) {
                rom[at] = m_mainKeys[below(m_mainKeys.size())];
            } else {
                const auto& [switchKey, target] = m_switches[below(m_switches.size())];
                rom[at] = switchKey;
                // at + 1 < size keeps the keys inside the image, so a switch at the last byte has
                // none after it.
                for (std::size_t n = below(4); n > 0 && at + 1 < size; --n)
                    rom[++at] = m_subKeys[target][below(m_subKeys[target].size())];
            }
        }
        return rom;
    }

    // A block whose pointers point into the image (most of them), some to one place.
    std::u32string block(std::vector<std::uint8_t>& rom) {
        // Pointers are 2 to 4 bytes with 0 to 2 bytes of space after each; there are at most 12,
        // and start is drawn so the whole table ends before the image does.
        const std::size_t size = below(3) + 2;
        const std::size_t space = below(3);
        const std::size_t count = below(std::min<std::size_t>(12, rom.size() / (size + space) - 1)) + 1;
        const std::size_t start = below(rom.size() - count * (size + space));
        const bool big = below(2) != 0;
        const int method = static_cast<int>(below(3));
        // Method 0 is relative to base, 1 to base plus the pointer's own offset, 2 is plain with
        // base 0; base runs from -32 to 31.
        const std::int64_t base = method == 2 ? 0 : static_cast<std::int64_t>(below(64)) - 32;
        std::vector<std::uint64_t> targets;
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t at = start + i * (size + space);
            std::int64_t target = static_cast<std::int64_t>(below(rom.size()));
            // One time in 4 a pointer repeats an earlier target, so several pointers share a
            // string.
            if (!targets.empty() && below(4) == 0) target = static_cast<std::int64_t>(targets[below(targets.size())]);
            targets.push_back(static_cast<std::uint64_t>(target));
            // Example: method 1, a pointer at 10, base -5 and target 40 give value 40 + 5 - 10 =
            // 35 and header -5 + 10 = 5, so value + header is 40 again.
            std::int64_t value = target - base - (method == 1 ? static_cast<std::int64_t>(at) : 0);
            // One time in 8, or when the value would be negative, a random 16-bit value is stored
            // instead; it may point outside the image, and the round trip then skips that pointer.
            if (below(8) == 0 || value < 0) value = static_cast<std::int64_t>(below(1u << 16));
            // Stores the value in size bytes, most significant first when big.
            for (std::size_t b = 0; b < size; ++b)
                rom[at + b] =
                    static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * (big ? size - 1 - b : b)));
            m_pointers.push_back({at, size, big, base + (method == 1 ? static_cast<std::int64_t>(at) : 0)});
        }
        const char32_t* const kMethods[] = {U"POINTER_RELATIVE", U"POINTER_RELATIVE_PC", U"POINTER"};
        std::u32string commands = U"#BLOCK NAME: Random\n#METHOD: " + std::u32string(kMethods[method]) + U"\n";
        commands += U"#POINTER ENDIAN: " + std::u32string(big ? U"BIG" : U"LITTLE") + U"\n";
        commands += U"#POINTER TABLE START: " + number(start) + U"\n";
        commands += U"#POINTER TABLE STOP: " + number(start + count * (size + space) - 1) + U"\n";
        commands += U"#POINTER SIZE: " + number(size) + U"\n#POINTER SPACE: " + number(space) + U"\n";
        // Only the relative methods name a base; a negative base is written as '-' and its decimal
        // magnitude.
        if (method != 2)
            commands += U"#BASE POINTER: " + std::u32string(base < 0 ? U"-" : U"") +
                        number(static_cast<std::uint64_t>(base < 0 ? -base : base)) + U"\n";
        // One or two strings per pointer, and 1 time in 5 fixed strings of 1 to 6 bytes.
        commands += U"#STRINGS PER POINTER: " + number(below(2) + 1) + U"\n";
        if (below(5) == 0) commands += U"#TYPE: FIXED_STRING\n#STRING LENGTH: " + number(below(6) + 1) + U"\n";
        commands += U"#TABLE: t.tbl\n#ATLAS PTRS: Yes\n#COMMENTS: " + std::u32string(below(2) ? U"Yes" : U"No") +
                    U"\n#END BLOCK\n";
        return commands;
    }

    // One record per pointer block() wrote; the round-trip test reads the value back from the
    // final image, adds header and checks only targets inside the file.
    struct Pointer {
        std::size_t at;
        std::size_t size;
        bool big;
        std::int64_t header;  // the target less the value
    };
    const std::vector<Pointer>& pointers() const { return m_pointers; }

private:
    std::uint8_t key() { return static_cast<std::uint8_t>(below(256)); }

    std::vector<Pointer> m_pointers;
    // With switching, the one-byte keys: of the start table, of each switch (and its target
    // table) and of the tables switched to.
    std::vector<std::uint8_t> m_mainKeys;
    std::vector<std::pair<std::uint8_t, std::size_t>> m_switches;
    std::vector<std::vector<std::uint8_t>> m_subKeys;
    // Uniform in 0 to n - 1, so n must be at least 1. Every call advances m_random, so changing
    // the order or number of draws changes all later values for a seed.
    std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(m_random); }
    // Two uppercase hex digits; value must be below 256.
    static std::string byteText(std::size_t value) {
        static constexpr char kDigits[] = "0123456789ABCDEF";
        return {kDigits[value / 16], kDigits[value % 16]};
    }
    static std::u32string number(std::uint64_t value) { return fromUtf8Lossy(std::to_string(value)); }
    // Widens each byte to one code point, which is right only for ASCII; it is given only digits
    // and the names k1.tbl and k2.tbl.
    static std::u32string fromUtf8Lossy(const std::string& text) { return std::u32string(text.begin(), text.end()); }
    std::mt19937 m_random;
    bool m_switching = false;
    bool m_subFiles = false;
    std::map<std::string, std::string> m_subTables;
};

// One row of the round trip; the last three fields are lower limits summed over all its seeds.
struct RoundTripCase {
    const char* name;
    bool switching;
    bool subFiles;
    bool earlierBlocks;  // the sub files are the tables of blocks before, not #SUB TABLE
    unsigned seeds;
    // What the cases reach at least: pointers into the files and bytes of text.
    std::uint64_t pointed;
    std::uint64_t text;
    std::uint64_t subTableEnds;
};

[[maybe_unused]] void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

class CartographerRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(CartographerRoundTrip, AtlasGivesBackEveryDumpedStringAndPointer) {
    const RoundTripCase& row = GetParam();
    std::uint64_t pointed = 0;
    std::uint64_t text = 0;
    std::uint64_t subTableEnds = 0;
    for (unsigned seed = 1; seed <= row.seeds; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // table() must run before image(), which draws from its keys; the blocks come next and
        // subTableBlocks last, so its added bytes lie beyond every pointer table.
        RoundTrip random(seed, row.switching, row.subFiles);
        const std::string table = random.table();
        const std::map<std::string, std::string>& subs = random.subTables();
        // Sizes run from 64 to 304 bytes as seed % 7 goes from 0 to 6.
        std::vector<std::uint8_t> rom = random.image(64 + seed % 7 * 40);
        std::u32string blocks = random.block(rom);
        blocks += random.block(rom);
        const std::u32string commands =
            (row.earlierBlocks ? random.subTableBlocks(rom) : random.subTableCommands()) + blocks;
        // subs is passed even when earlierBlocks names the files only as block tables, so those
        // #TABLE names resolve.
        const CartographerDump result = dump(rom, commands, false, table, subs);
        ASSERT_TRUE(result.errors.empty()) << result.errors.front().message();
        ASSERT_EQ(result.scripts.size(), 1u);
        // Ends of the tables switched to, dumped as their text.
        for (std::size_t at = 0; (at = result.scripts[0].find("[end", at)) != std::string::npos; ++at) ++subTableEnds;

        // A first run over an unchanged copy must report nothing and leave every byte as it was.
        std::vector<std::uint8_t> same = rom;
        const AtlasResult run = insert(same, result.scripts[0], table, subs);
        ASSERT_TRUE(run.errors.empty()) << run.errors.front().message() << "\n" << result.scripts[0];
        ASSERT_TRUE(run.bounds.empty()) << run.bounds.front().message() << "\n" << result.scripts[0];
        ASSERT_EQ(same, rom) << result.scripts[0];

        // Over an image whose every byte differs, the text of each #JMP and every pointer into
        // the file come back.
        std::vector<std::uint8_t> restored = rom;
        // ~ changes every byte, so any byte that matches afterwards was written by the script.
        for (auto& byte : restored) byte = static_cast<std::uint8_t>(~byte);
        ASSERT_TRUE(insert(restored, result.scripts[0], table, subs).errors.empty());
        std::uint64_t written = 0;
        // run.blocks come from the first run of the same script and give the offset and byte count
        // each #JMP wrote.
        for (const AtlasBlock& block : run.blocks) {
            written += block.written;
            for (std::size_t i = block.start; i < block.start + block.written; ++i) ASSERT_EQ(restored[i], rom[i]) << i;
        }
        for (const auto& [at, size, big, header] : random.pointers()) {
            std::int64_t value = 0;
            for (std::size_t b = 0; b < size; ++b) value |= std::int64_t{rom[at + b]} << (8 * (big ? size - 1 - b : b));
            const std::int64_t target = value + header;
            // A pointer whose target lies outside the image is not dumped as a pointer, so it is
            // not checked.
            if (target < 0 || target >= static_cast<std::int64_t>(rom.size())) continue;
            ++pointed;
            for (std::size_t b = 0; b < size; ++b) ASSERT_EQ(restored[at + b], rom[at + b]) << at + b;
        }
        text += written;
    }
    // The cases reach what they are for: many pointers into the files, much text.
    EXPECT_GT(pointed, row.pointed);
    EXPECT_GT(text, row.text);
    EXPECT_GE(subTableEnds, row.subTableEnds);
}

// OneTable expects no [end text since it has no switches; the other rows add switching, then
// sub-table files, then those files reached only as earlier blocks' tables.
INSTANTIATE_TEST_SUITE_P(Tables, CartographerRoundTrip,
                         ::testing::Values(RoundTripCase{"OneTable", false, false, false, 300, 1000, 10000, 0},
                                           RoundTripCase{"SwitchingTables", true, false, false, 300, 1000, 10000, 500},
                                           RoundTripCase{"SubTableFiles", true, true, false, 300, 1000, 10000, 500},
                                           RoundTripCase{"EarlierBlockFiles", true, true, true, 300, 1000, 10000, 500}),
                         [](const ::testing::TestParamInfo<RoundTripCase>& row) {
                             return std::string(row.param.name);
                         });

}  // namespace
}  // namespace tessary
