#include "core/text_codec.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace tessary {
namespace {

struct DecodeCase {
    const char* name;
    std::string bytes;
    std::u32string text;
    TextEncoding encoding;
    bool byteOrderMark;
    LineEnd lineEnd;
};

class DecodeTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, FindsEncodingMarkAndLineEnd) {
    const DecodeCase& c = GetParam();
    const DecodedText decoded = decodeText(c.bytes);
    EXPECT_EQ(decoded.text, c.text);
    EXPECT_EQ(decoded.format.encoding, c.encoding);
    EXPECT_EQ(decoded.format.byteOrderMark, c.byteOrderMark);
    EXPECT_EQ(decoded.format.lineEnd, c.lineEnd);
}

// Every file here uses one line-end style, so writing it back in its own format gives its
// bytes again.
TEST_P(DecodeTest, WritesBackByteForByte) {
    const DecodeCase& c = GetParam();
    const DecodedText decoded = decodeText(c.bytes);
    const auto encoded = encodeText(decoded.text, decoded.format);
    ASSERT_TRUE(encoded.has_value());
    EXPECT_EQ(*encoded, c.bytes);
}

const TextEncoding U8 = TextEncoding::Utf8;
const TextEncoding W1252 = TextEncoding::Windows1252;
const TextEncoding Sjis = TextEncoding::ShiftJis;

INSTANTIATE_TEST_SUITE_P(
    Files, DecodeTest,
    testing::Values(
        DecodeCase{"Empty", "", U"", U8, false, LineEnd::CrLf},
        DecodeCase{"AsciiCrLf", "41=A\r\n42=B\r\n", U"41=A\r\n42=B\r\n", U8, false, LineEnd::CrLf},
        DecodeCase{"AsciiLf", "41=A\n42=B\n", U"41=A\n42=B\n", U8, false, LineEnd::Lf},
        DecodeCase{"AsciiCr", "41=A\r42=B", U"41=A\r42=B", U8, false, LineEnd::Cr},
        DecodeCase{"NoLineEnd", "41=A", U"41=A", U8, false, LineEnd::CrLf},
        DecodeCase{"Utf8Kana", "01=\xE3\x83\x88\n", U"01=\u30C8\n", U8, false, LineEnd::Lf},
        DecodeCase{"Utf8FourBytes", "41=\xF0\x9F\x98\x80\r\n", U"41=\U0001F600\r\n", U8, false, LineEnd::CrLf},
        DecodeCase{"BomDropped",
                   "\xEF\xBB\xBF"
                   "41=\xC3\xA9\r\n",
                   U"41=\u00E9\r\n", U8, true, LineEnd::CrLf},
        DecodeCase{"OnlyBom", "\xEF\xBB\xBF", U"", U8, true, LineEnd::CrLf},
        DecodeCase{"Latin1Accent", "41=\xE9\r\n", U"41=\u00E9\r\n", W1252, false, LineEnd::CrLf},
        // A mark followed by bytes that are not UTF-8: the mark's bytes are ordinary characters.
        DecodeCase{"BomThenLatin1", "\xEF\xBB\xBF\xFF\n", U"\u00EF\u00BB\u00BF\u00FF\n", W1252, false, LineEnd::Lf},
        DecodeCase{"Overlong", std::string("\xC0\x80", 2), U"\u00C0\u20AC", W1252, false, LineEnd::CrLf},
        DecodeCase{"Surrogate", "\xED\xA0\x80", U"\u00ED\u00A0\u20AC", W1252, false, LineEnd::CrLf},
        DecodeCase{"Truncated", "a\xC3", U"a\u00C3", W1252, false, LineEnd::CrLf},
        DecodeCase{"AboveUnicode", "\xF4\x90\x80\x80", U"\u00F4\u0090\u20AC\u20AC", W1252, false, LineEnd::CrLf},
        DecodeCase{"LoneContinuation",
                   "A\x80"
                   "B\r",
                   U"A\u20ACB\r", W1252, false, LineEnd::Cr},
        // Not UTF-8 but Shift-JIS with characters of two bytes: kana, a full-width blank, kanji.
        DecodeCase{"ShiftJisKana", "82A0=\x82\xA0\r\n8140=\x81\x40\r\n889F=\x88\x9F",
                   U"82A0=\u3042\r\n8140=\u3000\r\n889F=\u4E9C", Sjis, false, LineEnd::CrLf},
        // Truncated UTF-8 that is a kanji in Shift-JIS.
        DecodeCase{"TruncatedUtf8IsShiftJis", "a\xE3\x81", U"a\u7E3A", Sjis, false, LineEnd::CrLf},
        // German Windows-1252: every byte is also valid Shift-JIS (half-width katakana), but
        // no character takes two bytes, so the table stays Windows-1252.
        DecodeCase{"GermanNotShiftJis",
                   "53=Stra\xDF"
                   "e\r\nC4=\xC4\r\n",
                   U"53=Stra\u00DF"
                   "e\r\nC4=\u00C4\r\n",
                   W1252, false, LineEnd::CrLf},
        // Windows-1252's own characters between 80 and 9F, as real European tables use them.
        DecodeCase{"Windows1252Punctuation", "85=\x85\n94=\x94\n80=\x80\n", U"85=\u2026\n94=\u201D\n80=\u20AC\n", W1252,
                   false, LineEnd::Lf},
        // 87 90 is one of the characters with two codes: it would not write back as itself.
        DecodeCase{"ShiftJisThatWouldNotWriteBack", "\x87\x90\r\n", U"\u2021\u0090\r\n", W1252, false, LineEnd::CrLf},
        // UTF-16 is read only behind its mark, and written back with it.
        DecodeCase{"Utf16Le",
                   std::string("\xFF\xFE"
                               "4\0"
                               "1\0"
                               "=\0"
                               "\xE9\0"
                               "\r\0\n\0",
                               14),
                   U"41=\u00E9\r\n", TextEncoding::Utf16Le, true, LineEnd::CrLf},
        DecodeCase{"Utf16Be",
                   std::string("\xFE\xFF"
                               "\0A"
                               "\x30\xC8"
                               "\0\n",
                               8),
                   U"A\u30C8\n", TextEncoding::Utf16Be, true, LineEnd::Lf},
        DecodeCase{"Utf16Surrogates",
                   std::string("\xFF\xFE"
                               "\x3D\xD8\x00\xDE",
                               6),
                   U"\U0001F600", TextEncoding::Utf16Le, true, LineEnd::CrLf},
        // A mark that lies: the bytes read one character each, so they still round-trip.
        DecodeCase{"Utf16OddLength",
                   "\xFF\xFE"
                   "A",
                   U"\u00FF\u00FE"
                   "A",
                   W1252, false, LineEnd::CrLf},
        DecodeCase{"Utf16LoneSurrogate",
                   std::string("\xFF\xFE"
                               "\x00\xDC",
                               4),
                   std::u32string(U"\u00FF\u00FE\u0000\u00DC", 4), W1252, false, LineEnd::CrLf}),
    [](const testing::TestParamInfo<DecodeCase>& row) { return std::string(row.param.name); });

// Bytes that are valid Shift-JIS and Windows-1252 alike read as what a table most likely
// holds: kana, kanji and full-width punctuation, or Latin letters with accents. Each
// European table here is valid Shift-JIS that writes back as itself (its accented small
// letters sit in pairs, before a letter, as dual-tile entries do), so only likelihood decides.
struct LikelyCase {
    const char* name;
    std::string bytes;
    TextEncoding encoding;
};

class LikelyEncodingTest : public testing::TestWithParam<LikelyCase> {};

TEST_P(LikelyEncodingTest, ReadsTheLikelierOfTwoValidEncodings) {
    const LikelyCase& c = GetParam();
    const auto shiftJis = decodeAs(c.bytes, TextEncoding::ShiftJis);
    ASSERT_TRUE(shiftJis.has_value()) << "not a contest: the bytes are not Shift-JIS";
    ASSERT_EQ(encodeText(*shiftJis, {TextEncoding::ShiftJis, false, LineEnd::CrLf}), c.bytes)
        << "not a contest: the Shift-JIS reading does not write back";
    ASSERT_LT(shiftJis->size(), c.bytes.size()) << "not a contest: no character of two bytes";
    const DecodedText decoded = decodeText(c.bytes);
    EXPECT_EQ(decoded.format.encoding, c.encoding);
    EXPECT_EQ(decoded.text, decodeAs(c.bytes, c.encoding));
    EXPECT_EQ(encodeText(decoded.text, decoded.format), c.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, LikelyEncodingTest,
    testing::Values(
        LikelyCase{"FrenchPairs",
                   "# Police\r\n20= \r\n41=A\r\n65=e\r\nC9=\xC9\r\nC0=\xC0\r\n80=\xE9"
                   "a\r\n81=\xE8r\r\n82=\xE0l\r\n83=\xEAt\r\n84=\xE7o\r\n85=e \r\n",
                   TextEncoding::Windows1252},
        LikelyCase{"SpanishPairs",
                   "41=A\r\nD1=\xD1\r\nBF=\xBF\r\nA1=\xA1\r\n80=\xF1o\r\n81=\xF3n\r\n82=\xE9s\r\n83=\xE1n\r\n",
                   TextEncoding::Windows1252},
        LikelyCase{"GermanPairs",
                   "53=Stra\xDF"
                   "e\r\nC4=\xC4\r\nD6=\xD6\r\nDC=\xDC\r\nDF=\xDF\r\n80=\xE4u\r\n81=\xF6r\r\n",
                   TextEncoding::Windows1252},
        LikelyCase{"ItalianPairs", "C8=\xC8\r\n80=\xE0t\r\n81=\xE8l\r\n82=\xF2r\r\n83=\xF9n\r\n84=\xE8n\r\n",
                   TextEncoding::Windows1252},
        LikelyCase{"PortuguesePairs",
                   "C7=\xC7\r\n80=\xE3o\r\n81=\xE7\xE3o\r\n82=\xF5"
                   "e\r\n83=\xEAn\r\n84=\xF3t\r\n",
                   TextEncoding::Windows1252},
        // One accented pair is enough when nothing else tells the two readings apart.
        LikelyCase{"OnePair",
                   "41=A\r\n80=\xE9"
                   "a\r\n",
                   TextEncoding::Windows1252},
        LikelyCase{
            "Kana",
            "00=\x82\xA0\r\n01=\x82\xA2\r\n02=\x82\xA4\r\n03=\x82\xA6\r\n04=\x82\xA8\r\n0A=\x83\x41\r\n0B=\x83\x43"
            "\r\n0C=\x83\x45\r\n",
            TextEncoding::ShiftJis},
        LikelyCase{"KanjiOnTwoByteKeys",
                   "889F=\x88\x9F\r\n8ABF=\x8A\xBF\r\n8E9A=\x8E\x9A\r\n95B6=\x95\xB6\r\n89EF=\x89\xEF\r\n",
                   TextEncoding::ShiftJis},
        LikelyCase{
            "FullWidthPunctuation",
            "8140=\x81\x40\r\n8141=\x81\x41\r\n8142=\x81\x42\r\n8175=\x81\x75\r\n8176=\x81\x76\r\n815B=\x81\x5B\r\n",
            TextEncoding::ShiftJis},
        // Half-width katakana read as Windows-1252 capitals and signs too, but the
        // hiragana beside them are Japanese.
        LikelyCase{"HalfWidthKatakana",
                   "B1=\xB1\r\nB2=\xB2\r\nB3=\xB3\r\nB4=\xB4\r\nB5=\xB5\r\nC0=\xC0\r\nC1=\xC1\r\nC2=\xC2\r\nC3=\xC3\r\n"
                   "C4=\xC4\r\nDE=\xDE\r\nDF=\xDF\r\n82A0=\x82\xA0\r\n82A2=\x82\xA2\r\n",
                   TextEncoding::ShiftJis},
        // Second-level kanji whose lead bytes are accented letters in Windows-1252, among kana.
        LikelyCase{"RareKanjiAmongKana", "01=\x82\xA0\r\n02=\x82\xA9\r\nE0A0=\xE0\xA0\r\nE9A0=\xE9\xA0\r\n",
                   TextEncoding::ShiftJis},
        // Second-level kanji alone: their bytes read as Windows-1252 signs and accented letters,
        // but no European word spells them.
        LikelyCase{"SecondLevelKanjiFewLines", "01=\x98\x9F\r\n02=\x98\xA0\r\n03=\x98\xA1\r\n", TextEncoding::ShiftJis},
        LikelyCase{"SecondLevelKanjiSeveralLines",
                   "10=\xE0\x9F\r\n11=\xE0\xA0\r\n12=\xE0\xB5\r\n13=\xE9\x9F\r\n14=\xEA\x40\r\n15=\xE9\xE3\r\n"
                   "16=\xE8\xF0\r\n17=\xE0\x41\r\n18=\x9C\x41\r\n19=\xE5\xFC\r\n",
                   TextEncoding::ShiftJis},
        LikelyCase{"SecondLevelKanjiOutnumberKana",
                   "00=\x82\xA0\r\n01=\xE0\xE0\r\n02=\xE4\xE4\r\n03=\xE9\xE3\r\n04=\xE8\xF0\r\n05=\xE5\xFC\r\n",
                   TextEncoding::ShiftJis},
        // A character of the user-defined area costs, but does not outweigh a table of kana.
        LikelyCase{
            "UserDefinedCharacterAmongKana",
            "00=\x82\xA0\r\n01=\x82\xA2\r\n02=\x82\xA4\r\n03=\x82\xA6\r\n04=\x82\xA8\r\n05=\x82\xA9\r\nF0=\xF0\x40\r\n",
            TextEncoding::ShiftJis},
        // Only a private-use character, against an accented letter: Windows-1252.
        LikelyCase{"UserDefinedCharacterAlone",
                   "F1=\xF1"
                   "a\r\n",
                   TextEncoding::Windows1252}),
    [](const testing::TestParamInfo<LikelyCase>& row) { return std::string(row.param.name); });

// Every table the tests hold, real ones included, reads as it always has.
TEST(TextCodec, TheTestTablesKeepTheirEncoding) {
    const std::map<std::string, TextEncoding> notUtf8 = {
        {"tables/cp1252_german.tbl", TextEncoding::Windows1252},
        {"tables/sjis_two_byte_keys.tbl", TextEncoding::ShiftJis},
        {"tables/utf16le_kanji.tbl", TextEncoding::Utf16Le},
        {"script/dump/latin1_table/table.tbl", TextEncoding::Windows1252},
    };
    const std::filesystem::path root(TESSARY_TEST_DATA);
    std::size_t tables = 0;
    std::size_t legacy = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.path().extension() != ".tbl") continue;
        const std::string name = entry.path().lexically_relative(root).generic_string();
        SCOPED_TRACE(name);
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto expected = notUtf8.find(name);
        legacy += expected != notUtf8.end() ? 1u : 0u;
        EXPECT_EQ(decodeText(bytes).format.encoding, expected != notUtf8.end() ? expected->second : TextEncoding::Utf8);
        ++tables;
    }
    EXPECT_EQ(legacy, notUtf8.size());
    EXPECT_GE(tables, 40u);
}

// Only the first few kilobytes are looked at before a UTF-8 reading is tried: a character cut
// by that look must not make a UTF-8 file read as anything else.
TEST(TextCodec, LongFilesKeepTheirEncodingWhereverTheFirstLookEnds) {
    for (std::size_t lead = 4090; lead <= 4096; ++lead) {
        SCOPED_TRACE(lead);
        const std::string utf8 = std::string(lead, 'a') + "\xF0\x9F\x98\x80\xE3\x81\x82" + std::string(5000, 'b');
        EXPECT_EQ(decodeText(utf8).format.encoding, TextEncoding::Utf8);
        const std::string shiftJis = std::string(lead, 'a') + "\x82\xA0" + std::string(5000, 'b');
        EXPECT_EQ(decodeText(shiftJis).format.encoding, TextEncoding::ShiftJis);
    }
}

// Scripts choose between readings only when some character took several bytes.
TEST(TextCodec, TellsWhetherACharacterTookSeveralBytes) {
    EXPECT_FALSE(decodeText("41=A\r\n").multiByte);
    EXPECT_TRUE(decodeText("41=\xC3\xA9").multiByte);
    EXPECT_FALSE(decodeText("41=\xE9").multiByte);  // Windows-1252
    EXPECT_TRUE(decodeText(std::string("\xFF\xFE\xE9\0", 4)).multiByte);
}

TEST(TextCodec, Utf16IsAlwaysWrittenWithItsMark) {
    EXPECT_EQ(encodeText(U"A\r\n", {TextEncoding::Utf16Le, false, LineEnd::CrLf}), std::string("\xFF\xFE"
                                                                                               "A\0\r\0\n\0",
                                                                                               8));
    EXPECT_EQ(encodeText(U"\U0001F600", {TextEncoding::Utf16Be, false, LineEnd::CrLf}),
              std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6));
}

TEST(TextCodec, EveryByteValueRoundTripsAsWindows1252) {
    std::string bytes;
    for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
    const DecodedText decoded = decodeText(bytes);
    EXPECT_EQ(decoded.format.encoding, TextEncoding::Windows1252);
    ASSERT_EQ(decoded.text.size(), 256u);
    for (int b = 0; b < 256; ++b)
        if (b < 0x80 || b >= 0xA0) {
            EXPECT_EQ(decoded.text[static_cast<std::size_t>(b)], static_cast<char32_t>(b));
        }
    // The unassigned bytes are their control characters; the others Windows-1252's own.
    EXPECT_EQ(decoded.text[0x81], U'\u0081');
    EXPECT_EQ(decoded.text[0x9D], U'\u009D');
    EXPECT_EQ(decoded.text[0x8A], U'\u0160');
    const auto encoded = encodeText(decoded.text, decoded.format);
    ASSERT_TRUE(encoded.has_value());
    EXPECT_EQ(*encoded, bytes);
}

TEST(TextCodec, WritesEveryCrLfInTheFormatsLineEnd) {
    const std::u32string text = U"41=A\r\n42=B\r\n";
    EXPECT_EQ(encodeText(text, {TextEncoding::Utf8, false, LineEnd::CrLf}), std::string("41=A\r\n42=B\r\n"));
    EXPECT_EQ(encodeText(text, {TextEncoding::Utf8, false, LineEnd::Lf}), std::string("41=A\n42=B\n"));
    EXPECT_EQ(encodeText(text, {TextEncoding::Windows1252, false, LineEnd::Cr}), std::string("41=A\r42=B\r"));
}

TEST(TextCodec, RestoresTheByteOrderMarkOnlyInUtf8) {
    EXPECT_EQ(encodeText(U"\u00E9", {TextEncoding::Utf8, true, LineEnd::CrLf}), std::string("\xEF\xBB\xBF\xC3\xA9"));
    EXPECT_EQ(encodeText(U"\u00E9", {TextEncoding::Windows1252, false, LineEnd::CrLf}), std::string("\xE9"));
}

TEST(TextCodec, LegacyEncodingsRefuseWhatTheyCannotStore) {
    const TextFormat latin1{TextEncoding::Windows1252, false, LineEnd::CrLf};
    EXPECT_EQ(encodeText(U"\u00FF\u20AC", latin1), std::string("\xFF\x80"));
    EXPECT_FALSE(encodeText(U"41=\u0100", latin1).has_value());
    EXPECT_FALSE(encodeText(U"01=\u30C8", latin1).has_value());
    EXPECT_EQ(firstUnencodable(U"41=A\u0100\u30C8", TextEncoding::Windows1252), U'\u0100');
    const TextFormat shiftJis{TextEncoding::ShiftJis, false, LineEnd::Lf};
    EXPECT_EQ(encodeText(U"82A0=\u3042\r\n", shiftJis), std::string("82A0=\x82\xA0\n"));
    EXPECT_FALSE(encodeText(U"41=\u00E9", shiftJis).has_value());
    EXPECT_EQ(firstUnencodable(U"\u3042\u00E9\u00C4", TextEncoding::ShiftJis), U'\u00E9');
    EXPECT_EQ(firstUnencodable(U"\u00E9", TextEncoding::Utf8), std::nullopt);
    // UTF-8 stores the same text.
    EXPECT_EQ(encodeText(U"01=\u30C8", {TextEncoding::Utf8, false, LineEnd::CrLf}), std::string("01=\xE3\x83\x88"));
}

TEST(TextCodec, Utf8HelpersRoundTrip) {
    const std::u32string text = U"A\u00E9\u30C8\U0001F600";
    EXPECT_EQ(toUtf8(text), std::string("A\xC3\xA9\xE3\x83\x88\xF0\x9F\x98\x80"));
    EXPECT_EQ(fromUtf8(toUtf8(text)), text);
    EXPECT_EQ(fromUtf8("\xE9t\xE9"), U"\u00E9t\u00E9");  // not UTF-8: Latin-1
}

}  // namespace
}  // namespace tessary
