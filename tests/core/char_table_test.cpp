/*
 * Checks how CharTable turns table text or raw file bytes into entries, and how it answers lookups
 * by byte and by character. Each table is built with parse or fromFileBytes, then its entries, its
 * line-break and end texts, its kept text and its remembered file format are compared with
 * expected values. The parameterized suites hold one row per case, and each row's name becomes the
 * test's name. The last group reads table files from disk and checks that encoding the kept text
 * with the remembered format gives back the file's exact bytes.
 */
#include "core/char_table.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "core/hex_format.h"
#include "core/text_codec.h"

namespace tessary {

// Found by argument lookup, so they live beside TableEntry; static keeps them in this file.
static bool operator==(const TableEntry& a, const TableEntry& b) { return a.key == b.key && a.text == b.text; }
// gtest calls PrintTo to show a value in a failure message, so a mismatched entry prints as
// key=text in UTF-8.
[[maybe_unused]] static void PrintTo(const TableEntry& e, std::ostream* os) {
    *os << toUtf8(e.key) << "=" << toUtf8(e.text);
}

namespace {

// Reads raw bytes so that CR, LF and the file's own encoding reach fromFileBytes untouched. It
// uses EXPECT_TRUE because gtest's fatal ASSERT macros work only in functions returning void; a
// missing file is reported, and an empty string comes back.
std::string readTestFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Returns the entries as a vector by value, so EXPECT_EQ can compare them with a braced vector
// literal.
std::vector<TableEntry> entriesOf(const CharTable& table) { return table.entries(); }

// ----- one line of a table file

struct LineCase {
    const char* name;
    std::u32string line;
    // The single entry the line should give, or nullopt for a note or an empty line.
    std::optional<TableEntry> entry;
    // Expected nl() and EndStr(); the rows set them only for the * and / keys.
    std::u32string nl;
    std::u32string endStr;
};

class TableLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(TableLineTest, MakesItsEntryAndKeepsTheLine) {
    const LineCase& c = GetParam();
    // Each line is tried bare and then followed by CR LF, LF and CR; the entry and the kept text
    // must not depend on which.
    for (const std::u32string end : {U"", U"\r\n", U"\n", U"\r"}) {
        const CharTable table = CharTable::parse(c.line + end);
        if (c.entry) {
            ASSERT_EQ(table.entries().size(), 1u) << "line end size " << end.size();
            EXPECT_EQ(table.entries()[0], *c.entry);
        } else {
            EXPECT_TRUE(table.entries().empty());
        }
        EXPECT_EQ(table.nl(), c.nl);
        EXPECT_EQ(table.EndStr(), c.endStr);
        // An empty file has no lines; every other file keeps each line with CR LF.
        const bool noLine = c.line.empty() && end.empty();
        // For example, 41=A followed by LF is kept as 41=A plus CR LF, and the Empty row followed
        // by CR is kept as a single CR LF, one blank line.
        EXPECT_EQ(table.txtTempTable(), noLine ? U"" : c.line + U"\r\n");
    }
}

// A line splits at its first '=' only. The key is everything before it, with blanks and lower case
// kept, and the text is everything after it, further '=' signs included. A line without '=' is a
// note and gives no entry. Key * sets nl() and key / sets EndStr() to the line's text, and both
// lines still count as entries.
INSTANTIATE_TEST_SUITE_P(Lines, TableLineTest,
                         testing::Values(LineCase{"Plain", U"41=A", TableEntry{U"41", U"A"}, U"", U""},
                                         LineCase{"EqualsText", U"3D==", TableEntry{U"3D", U"="}, U"", U""},
                                         LineCase{"EmptyText", U"42=", TableEntry{U"42", U""}, U"", U""},
                                         LineCase{"EmptyKey", U"=x", TableEntry{U"", U"x"}, U"", U""},
                                         LineCase{"LowerCaseKey", U"04a=a", TableEntry{U"04a", U"a"}, U"", U""},
                                         LineCase{"BlankInKey", U"41 =A", TableEntry{U"41 ", U"A"}, U"", U""},
                                         LineCase{"FurtherEquals", U"41=a=b", TableEntry{U"41", U"a=b"}, U"", U""},
                                         LineCase{"BlanksKept", U" 41= A ", TableEntry{U" 41", U" A "}, U"", U""},
                                         LineCase{"LineBreakEntry", U"*=FE", TableEntry{U"*", U"FE"}, U"FE", U""},
                                         LineCase{"EndEntry", U"/=FF", TableEntry{U"/", U"FF"}, U"", U"FF"},
                                         LineCase{"Note", U"; kana table", std::nullopt, U"", U""},
                                         LineCase{"Empty", U"", std::nullopt, U"", U""}),
                         [](const testing::TestParamInfo<LineCase>& row) { return std::string(row.param.name); });

TEST(CharTableParse, LastLineBreakAndEndEntriesWinAndAllStayEntries) {
    // Each * or / line replaces the value set by the earlier one, so nl() ends as 0A and EndStr()
    // as 00, while all four lines stay in entries() in file order.
    const CharTable table = CharTable::parse(U"*=FE\r\n/=FF\r\n*=0A\r\n/=00\r\n");
    EXPECT_EQ(table.nl(), U"0A");
    EXPECT_EQ(table.EndStr(), U"00");
    EXPECT_EQ(entriesOf(table), (std::vector<TableEntry>{{U"*", U"FE"}, {U"/", U"FF"}, {U"*", U"0A"}, {U"/", U"00"}}));
}

// Entries form a list, not a map: a repeated key or a repeated text never removes an earlier line.
TEST(CharTableParse, KeepsDuplicateKeysAndTextsInFileOrder) {
    const CharTable table = CharTable::parse(U"41=A\r\n61=A\r\n41=B\r\n");
    EXPECT_EQ(entriesOf(table), (std::vector<TableEntry>{{U"41", U"A"}, {U"61", U"A"}, {U"41", U"B"}}));
}

TEST(CharTableParse, KeptTextEndsEveryLineWithCrLf) {
    // A last line without a break still gains CR LF, and a lone CR LF is one blank line; a break
    // at the end never adds a further blank line.
    EXPECT_EQ(CharTable::parse(U"41=A\r\n42=B").txtTempTable(), U"41=A\r\n42=B\r\n");
    EXPECT_EQ(CharTable::parse(U"").txtTempTable(), U"");
    EXPECT_EQ(CharTable::parse(U"\r\n").txtTempTable(), U"\r\n");
    EXPECT_EQ(CharTable::parse(U"41=A\r\n\r\n").txtTempTable(), U"41=A\r\n\r\n");
}

// Tables saved on Linux or kept in git end their lines in LF alone: they read line by line.
TEST(CharTableParse, ReadsLfCrAndCrLfFilesLineByLine) {
    const std::vector<TableEntry> expected{{U"41", U"A"}, {U"42", U"B"}, {U"43", U"C"}};
    // Five spellings of the same four lines: CR LF, LF, CR and two mixes. CR LF counts as one
    // break, while a lone CR or a lone LF counts as one each, so LF, then CR LF, then CR gives
    // 42=B followed by one blank line.
    for (const std::u32string text : {U"41=A\r\n42=B\r\n\r\n43=C\r\n", U"41=A\n42=B\n\n43=C\n", U"41=A\r42=B\r\r43=C\r",
                                      U"41=A\n42=B\r\n\r43=C", U"41=A\r42=B\n\r\n43=C"}) {
        const CharTable table = CharTable::parse(text);
        EXPECT_EQ(entriesOf(table), expected) << toUtf8(text);
        EXPECT_EQ(table.txtTempTable(), U"41=A\r\n42=B\r\n\r\n43=C\r\n") << toUtf8(text);
    }
}

// A standard-form table keeps its text the same way, whatever its line ends.
TEST(CharTableParse, StandardFormKeepsEveryLineWithCrLf) {
    // Each of these tables makes standard() non-null, yet each line is still kept with CR LF,
    // whatever break it had in the file.
    for (const std::u32string text : {U"4141=A\r\n42=B\r\n", U"4141=A\r\n42=B", U"4141=A\n42=B\r\n",
                                      U"4141=A\r\n42=B\r", U"4141=A\r42=B\r\n", U"4141=A\r\n42=B\n"}) {
        const CharTable table = CharTable::parse(text);
        ASSERT_NE(table.standard(), nullptr) << toUtf8(text);
        EXPECT_EQ(table.txtTempTable(), U"4141=A\r\n42=B\r\n") << toUtf8(text);
    }
    EXPECT_EQ(CharTable::parse(U"\r\n4141=A\r\n\r\n").txtTempTable(), U"\r\n4141=A\r\n\r\n");
}

TEST(CharTableParse, NoLineWithEqualsGivesNoEntries) {
    // The table has only notes and blank lines, so none of the 256 byte values has a match and
    // each one shows #.
    const CharTable table = CharTable::parse(U"notes\r\n\r\nmore notes");
    EXPECT_TRUE(table.entries().empty());
    for (int b = 0; b < 256; ++b) EXPECT_EQ(table.displayText(static_cast<std::uint8_t>(b)), U"#");
}

// ----- files: encoding, byte-order mark and line ends remembered for writing back

struct FileCase {
    const char* name;
    // The exact file bytes; encoding the kept text must give them back unchanged.
    std::string bytes;
    TextEncoding encoding;
    bool byteOrderMark;
    LineEnd lineEnd;
    std::vector<TableEntry> entries;
};

class TableFileTest : public testing::TestWithParam<FileCase> {};

TEST_P(TableFileTest, ReadsEntriesAndWritesTheKeptTextBackUnchanged) {
    const FileCase& c = GetParam();
    const CharTable table = CharTable::fromFileBytes(c.bytes);
    EXPECT_EQ(table.fileFormat().encoding, c.encoding);
    EXPECT_EQ(table.fileFormat().byteOrderMark, c.byteOrderMark);
    EXPECT_EQ(table.fileFormat().lineEnd, c.lineEnd);
    EXPECT_EQ(entriesOf(table), c.entries);
    // encodeText turns the CR LF kept text back into the file's own line ends, encoding and
    // byte-order mark.
    EXPECT_EQ(encodeText(table.txtTempTable(), table.fileFormat()), c.bytes);
}

// In Utf8CrLf, C3 A9 is the UTF-8 form of U+00E9; in Latin1CrLf the lone byte E9 is read as
// Windows-1252; both give é. Utf8BomLf starts with the UTF-8 byte-order mark, which is remembered
// and kept out of the first key. Latin1Cr keeps its blank line between the two entries.
INSTANTIATE_TEST_SUITE_P(Files, TableFileTest,
                         testing::Values(FileCase{"Utf8CrLf",
                                                  "41=\xC3\xA9\r\n42=B\r\n",
                                                  TextEncoding::Utf8,
                                                  false,
                                                  LineEnd::CrLf,
                                                  {{U"41", U"\u00E9"}, {U"42", U"B"}}},
                                         FileCase{"Latin1CrLf",
                                                  "41=\xE9\r\n42=B\r\n",
                                                  TextEncoding::Windows1252,
                                                  false,
                                                  LineEnd::CrLf,
                                                  {{U"41", U"\u00E9"}, {U"42", U"B"}}},
                                         FileCase{"Utf8BomLf",
                                                  "\xEF\xBB\xBF"
                                                  "01=\xE3\x83\x88\n02=A\n",
                                                  TextEncoding::Utf8,
                                                  true,
                                                  LineEnd::Lf,
                                                  {{U"01", U"\u30C8"}, {U"02", U"A"}}},
                                         FileCase{"Latin1Cr",
                                                  "41=\xFF\r\r*=FE\r",
                                                  TextEncoding::Windows1252,
                                                  false,
                                                  LineEnd::Cr,
                                                  {{U"41", U"\u00FF"}, {U"*", U"FE"}}}),
                         [](const testing::TestParamInfo<FileCase>& row) { return std::string(row.param.name); });

// Both spellings decode to the same character, so typedByte finds 0xE9 either way.
TEST(CharTableFile, LatinOneAndUtf8SpellingsOfOneCharacterTypeTheSameByte) {
    EXPECT_EQ(CharTable::fromFileBytes("E9=\xE9\r\n").typedByte(U'\u00E9'), std::optional<std::uint8_t>(0xE9));
    EXPECT_EQ(CharTable::fromFileBytes("E9=\xC3\xA9\r\n").typedByte(U'\u00E9'), std::optional<std::uint8_t>(0xE9));
}

// ----- display text, caret width and typed byte

struct DisplayCase {
    const char* name;
    std::u32string table;
    std::uint8_t byte;
    std::u32string shown;
};

class DisplayTextTest : public testing::TestWithParam<DisplayCase> {};

TEST_P(DisplayTextTest, ShowsWhatEveryMatchInTableOrderLeaves) {
    const DisplayCase& c = GetParam();
    EXPECT_EQ(CharTable::parse(c.table).displayText(c.byte), c.shown);
}

// The table is scanned in file order. The first match gives its whole text, and each later match
// replaces the last character built so far with its own text: ab, then cd, gives acd, and a third
// ef gives acef. An empty text removes the last character. A * or / entry matches the byte named
// by its upper-case hex text and contributes its own key. Only exact two-digit hex keys match a
// byte, and a byte with no match shows #.
INSTANTIATE_TEST_SUITE_P(
    Scan, DisplayTextTest,
    testing::Values(DisplayCase{"OneEntry", U"41=A", 0x41, U"A"}, DisplayCase{"NoMatch", U"41=A", 0x42, U"#"},
                    DisplayCase{"WholeLongText", U"41=the", 0x41, U"the"}, DisplayCase{"EmptyText", U"41=", 0x41, U""},
                    DisplayCase{"LastOfTwoWins", U"41=A\r\n41=B", 0x41, U"B"},
                    DisplayCase{"LaterMatchReplacesLastCharacter", U"41=ab\r\n41=cd", 0x41, U"acd"},
                    DisplayCase{"ThreeMatches", U"41=ab\r\n41=cd\r\n41=ef", 0x41, U"acef"},
                    DisplayCase{"LineBreakThenRegular", U"*=0A\r\n0A=x", 0x0A, U"x"},
                    DisplayCase{"RegularThenLineBreak", U"0A=x\r\n*=0A", 0x0A, U"*"},
                    DisplayCase{"EndThenRegular", U"/=FF\r\nFF=y", 0xFF, U"y"},
                    DisplayCase{"RegularThenEnd", U"FF=y\r\n/=FF", 0xFF, U"/"},
                    DisplayCase{"LineBreakAlone", U"*=FE", 0xFE, U"*"}, DisplayCase{"EndAlone", U"/=FF", 0xFF, U"/"},
                    DisplayCase{"LineBreakKeyIsNoByte", U"*=FE", 0x2A, U"#"},
                    DisplayCase{"LowerCaseLineBreakCode", U"*=fe", 0xFE, U"#"},
                    DisplayCase{"OneDigitKey", U"A=x", 0x0A, U"#"}, DisplayCase{"ThreeDigitKey", U"00A=x", 0x0A, U"#"},
                    DisplayCase{"BlankInKey", U"41 =A", 0x41, U"#"},
                    // An empty text followed by another match never reaches outside the byte's
                    // own display text.
                    DisplayCase{"EmptyThenText", U"41=\r\n41=x", 0x41, U"x"},
                    DisplayCase{"TwoEmptiesThenText", U"41=\r\n41=\r\n41=x", 0x41, U"x"},
                    DisplayCase{"TextEmptyText", U"41=ab\r\n41=\r\n41=x", 0x41, U"x"},
                    DisplayCase{"LineBreakEmptyText", U"*=41\r\n41=\r\n41=x", 0x41, U"x"},
                    DisplayCase{"EmptyThenLineBreak", U"41=\r\n*=41", 0x41, U"*"}),
    [](const testing::TestParamInfo<DisplayCase>& row) { return std::string(row.param.name); });

TEST(CharTableCaretWidth, MeasuresTheFirstRegularMatch) {
    // The width is the length of the text of the first entry whose two-digit key names the byte; *
    // and / entries and later matches are ignored, and with no such entry the width is 1. So 0x41
    // gives 3 from 'the', 0x42 gives 0 from its empty text, and 0x44 and 0x4A, matched only by /
    // and by a three-digit key, give 1.
    const CharTable table = CharTable::parse(U"41=the\r\n41=B\r\n42=\r\n*=43\r\n43=xy\r\n/=44\r\n04A=abc\r\n");
    EXPECT_EQ(table.caretWidth(0x41), 3);  // first match, although the page shows thB
    EXPECT_EQ(table.displayText(0x41), U"thB");
    EXPECT_EQ(table.caretWidth(0x42), 0);
    EXPECT_EQ(table.caretWidth(0x43), 2);  // the line-break entry has no key of two digits
    EXPECT_EQ(table.caretWidth(0x44), 1);
    EXPECT_EQ(table.caretWidth(0x4A), 1);
    EXPECT_EQ(table.caretWidth(0x00), 1);
}

struct TypedCase {
    const char* name;
    std::u32string table;
    char32_t character;
    // The expected byte, or nullopt when typing the character must give no byte.
    std::optional<int> byte;
};

class TypedByteTest : public testing::TestWithParam<TypedCase> {};

TEST_P(TypedByteTest, TheLastEntryWithTheCharacterDecides) {
    const TypedCase& c = GetParam();
    const auto byte = CharTable::parse(c.table).typedByte(c.character);
    ASSERT_EQ(byte.has_value(), c.byte.has_value());
    if (byte) {
        EXPECT_EQ(*byte, *c.byte);
    }
}

// Only entries whose text is exactly the one character count, and case matters; the last such
// entry decides. Its key must read as a hex number that fits a byte, so 04a gives 0x4A, while 100,
// 8140, ZZ, an empty key, * and / give nothing. If that last entry's key is unusable the result is
// nullopt, even when an earlier key would work.
INSTANTIATE_TEST_SUITE_P(Typing, TypedByteTest,
                         testing::Values(TypedCase{"OneEntry", U"41=A", U'A', 0x41},
                                         TypedCase{"LastOfTwoKeys", U"41=A\r\n61=A", U'A', 0x61},
                                         TypedCase{"LowerCaseKey", U"04a=a", U'a', 0x4A},
                                         TypedCase{"CaseSensitive", U"41=A", U'a', std::nullopt},
                                         TypedCase{"LongTextNeverTyped", U"41=the", U't', std::nullopt},
                                         TypedCase{"EmptyTextNeverTyped", U"41=", U'\0', std::nullopt},
                                         TypedCase{"LineBreakKey", U"*=A", U'A', std::nullopt},
                                         TypedCase{"EndKey", U"/=A", U'A', std::nullopt},
                                         TypedCase{"ThreeDigitKey", U"100=A", U'A', std::nullopt},
                                         TypedCase{"FourDigitKey", U"8140=A", U'A', std::nullopt},
                                         TypedCase{"NotHexKey", U"ZZ=A", U'A', std::nullopt},
                                         TypedCase{"EmptyKey", U"=A", U'A', std::nullopt},
                                         TypedCase{"LastEntryUnusable", U"41=A\r\n8140=A", U'A', std::nullopt},
                                         TypedCase{"LastEntryKeyAboveAByte", U"41=A\r\n100=A", U'A', std::nullopt},
                                         TypedCase{"UsableAfterUnusable", U"*=A\r\n42=A", U'A', 0x42},
                                         TypedCase{"Kana", U"01=\u30C8", U'\u30C8', 0x01}),
                         [](const testing::TestParamInfo<TypedCase>& row) { return std::string(row.param.name); });

// entriesForCharacter returns pointer-like elements, and the lookups run only after the original
// is destroyed, so the copy and the assigned table must each answer from their own data.
TEST(CharTableCopy, ACopyKeepsItsLookupsAfterTheOriginalIsGone) {
    std::optional<CharTable> original = CharTable::parse(U"41=A\r\n61=A\r\n42=xy\r\n");
    CharTable copy = *original;
    CharTable assigned;
    assigned = *original;
    original.reset();
    for (const CharTable* table : {&copy, &assigned}) {
        // Both 41 and 61 have the text A: the later one, 61, is typed, and entriesForCharacter
        // lists both in file order.
        EXPECT_EQ(table->typedByte(U'A'), std::optional<std::uint8_t>(0x61));
        ASSERT_EQ(table->entriesForCharacter(U'A').size(), 2u);
        EXPECT_EQ(table->entriesForCharacter(U'A')[0]->key, U"41");
        EXPECT_EQ(table->displayText(0x42), U"xy");
    }
}

// ----- real tables

TEST(RealTables, AsciiTable) {
    // TESSARY_REAL_DATA is joined to the file name by literal concatenation, so it must expand to
    // a string literal.
    const std::string bytes = readTestFile(TESSARY_REAL_DATA "/ascii.tbl");
    const CharTable table = CharTable::fromFileBytes(bytes);
    EXPECT_EQ(table.entries().size(), 96u);
    EXPECT_EQ(table.EndStr(), U"FF");
    EXPECT_EQ(table.nl(), U"");
    EXPECT_EQ(table.displayText(0x20), U" ");
    EXPECT_EQ(table.displayText(0x41), U"A");
    EXPECT_EQ(table.displayText(0x7E), U"~");
    // The end entry's key / is what byte 0xFF shows; 0x00 has no entry, so it shows #.
    EXPECT_EQ(table.displayText(0xFF), U"/");
    EXPECT_EQ(table.displayText(0x00), U"#");
    EXPECT_EQ(table.typedByte(U'z'), std::optional<std::uint8_t>(0x7A));
    EXPECT_EQ(table.fileFormat().lineEnd, LineEnd::CrLf);
    EXPECT_EQ(encodeText(table.txtTempTable(), table.fileFormat()), bytes);
}

TEST(RealTables, MedarotKanaTableWithLfLineEnds) {
    const std::string bytes = readTestFile(TESSARY_REAL_DATA "/medarot1.tbl");
    const CharTable table = CharTable::fromFileBytes(bytes);
    EXPECT_EQ(table.fileFormat().encoding, TextEncoding::Utf8);
    EXPECT_EQ(table.fileFormat().lineEnd, LineEnd::Lf);
    EXPECT_FALSE(table.fileFormat().byteOrderMark);
    EXPECT_EQ(table.entries().size(), 216u);
    ASSERT_FALSE(table.entries().empty());
    EXPECT_EQ(table.entries()[0], (TableEntry{U"00", U" "}));  // after the blank first line
    EXPECT_EQ(table.displayText(0x00), U" ");
    EXPECT_EQ(table.displayText(0x01), U"\u30F4");
    EXPECT_EQ(table.displayText(0x21), U"[\u3046\"]");
    EXPECT_EQ(table.caretWidth(0x21), 4);
    EXPECT_EQ(table.displayText(0x51), U"A");
    EXPECT_EQ(table.typedByte(U'A'), std::optional<std::uint8_t>(0x51));
    EXPECT_EQ(table.typedByte(U'\u30F4'), std::optional<std::uint8_t>(0x01));
    // One kept line per line of the file, blank ones included.
    std::size_t keptLines = 0;
    // Counts the CR LF pairs in the kept text, one per line of the file. 224 lines against 216
    // entries means eight lines give no entry, the blank first line among them.
    for (std::size_t i = 0; i + 1 < table.txtTempTable().size(); ++i)
        if (table.txtTempTable()[i] == U'\r' && table.txtTempTable()[i + 1] == U'\n') ++keptLines;
    EXPECT_EQ(keptLines, 224u);
    EXPECT_EQ(encodeText(table.txtTempTable(), table.fileFormat()), bytes);
}

TEST(RealTables, TelefangTableWithDuplicateKey) {
    const std::string bytes = readTestFile(TESSARY_REAL_DATA "/telefang-patch.tbl");
    const CharTable table = CharTable::fromFileBytes(bytes);
    EXPECT_EQ(table.fileFormat().encoding, TextEncoding::Utf8);
    EXPECT_EQ(table.fileFormat().lineEnd, LineEnd::CrLf);
    EXPECT_EQ(table.entries().size(), 99u);
    EXPECT_EQ(table.displayText(0x27), U"'");  // the later of 27=’ and 27='
    EXPECT_EQ(table.typedByte(U'\u2019'), std::optional<std::uint8_t>(0x27));
    EXPECT_EQ(table.typedByte(U'\''), std::optional<std::uint8_t>(0x27));
    EXPECT_EQ(table.displayText(0x3D), U"=");
    EXPECT_EQ(table.displayText(0xE2), U"\\n");  // a backslash and n, not a line break
    EXPECT_EQ(table.caretWidth(0xE2), 2);
    EXPECT_EQ(table.displayText(0xE0), U"\u00ABEND\u00BB");
    // Each guillemet counts as one character, so «END» has width 5.
    EXPECT_EQ(table.caretWidth(0xE0), 5);
    EXPECT_EQ(table.displayText(0xBB), U"0");
    EXPECT_EQ(table.displayText(0x00), U"#");
    EXPECT_EQ(encodeText(table.txtTempTable(), table.fileFormat()), bytes);
}

}  // namespace
}  // namespace tessary
