#include "core/text_codec.h"

#include <gtest/gtest.h>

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
const TextEncoding L1 = TextEncoding::Latin1;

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
        DecodeCase{"BomDropped", "\xEF\xBB\xBF" "41=\xC3\xA9\r\n", U"41=\u00E9\r\n", U8, true, LineEnd::CrLf},
        DecodeCase{"OnlyBom", "\xEF\xBB\xBF", U"", U8, true, LineEnd::CrLf},
        DecodeCase{"Latin1Accent", "41=\xE9\r\n", U"41=\u00E9\r\n", L1, false, LineEnd::CrLf},
        // A mark followed by bytes that are not UTF-8: the mark's bytes are ordinary characters.
        DecodeCase{"BomThenLatin1", "\xEF\xBB\xBF\xFF\n", U"\u00EF\u00BB\u00BF\u00FF\n", L1, false, LineEnd::Lf},
        DecodeCase{"Overlong", std::string("\xC0\x80", 2), U"\u00C0\u0080", L1, false, LineEnd::CrLf},
        DecodeCase{"Surrogate", "\xED\xA0\x80", U"\u00ED\u00A0\u0080", L1, false, LineEnd::CrLf},
        DecodeCase{"Truncated", "a\xE3\x81", U"a\u00E3\u0081", L1, false, LineEnd::CrLf},
        DecodeCase{"AboveUnicode", "\xF4\x90\x80\x80", U"\u00F4\u0090\u0080\u0080", L1, false, LineEnd::CrLf},
        DecodeCase{"LoneContinuation", "A\x80" "B\r", U"A\u0080B\r", L1, false, LineEnd::Cr},
        // UTF-16 is read only behind its mark, and written back with it.
        DecodeCase{"Utf16Le", std::string("\xFF\xFE" "4\0" "1\0" "=\0" "\xE9\0" "\r\0\n\0", 14), U"41=\u00E9\r\n",
                   TextEncoding::Utf16Le, true, LineEnd::CrLf},
        DecodeCase{"Utf16Be", std::string("\xFE\xFF" "\0A" "\x30\xC8" "\0\n", 8), U"A\u30C8\n", TextEncoding::Utf16Be,
                   true, LineEnd::Lf},
        DecodeCase{"Utf16Surrogates", std::string("\xFF\xFE" "\x3D\xD8\x00\xDE", 6), U"\U0001F600",
                   TextEncoding::Utf16Le, true, LineEnd::CrLf},
        // A mark that lies: the bytes read one character each, so they still round-trip.
        DecodeCase{"Utf16OddLength", "\xFF\xFE" "A", U"\u00FF\u00FE" "A", L1, false, LineEnd::CrLf},
        DecodeCase{"Utf16LoneSurrogate", std::string("\xFF\xFE" "\x00\xDC", 4), std::u32string(U"\u00FF\u00FE\u0000\u00DC", 4), L1,
                   false, LineEnd::CrLf}),
    [](const testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

// Scripts choose between readings only when some character took several bytes.
TEST(TextCodec, TellsWhetherACharacterTookSeveralBytes) {
    EXPECT_FALSE(decodeText("41=A\r\n").multiByte);
    EXPECT_TRUE(decodeText("41=\xC3\xA9").multiByte);
    EXPECT_FALSE(decodeText("41=\xE9").multiByte);  // Latin-1
    EXPECT_TRUE(decodeText(std::string("\xFF\xFE\xE9\0", 4)).multiByte);
}

TEST(TextCodec, Utf16IsAlwaysWrittenWithItsMark) {
    EXPECT_EQ(encodeText(U"A\r\n", {TextEncoding::Utf16Le, false, LineEnd::CrLf}),
              std::string("\xFF\xFE" "A\0\r\0\n\0", 8));
    EXPECT_EQ(encodeText(U"\U0001F600", {TextEncoding::Utf16Be, false, LineEnd::CrLf}),
              std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6));
}

TEST(TextCodec, EveryByteValueRoundTripsAsLatin1) {
    std::string bytes;
    for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
    const DecodedText decoded = decodeText(bytes);
    EXPECT_EQ(decoded.format.encoding, TextEncoding::Latin1);
    ASSERT_EQ(decoded.text.size(), 256u);
    for (int b = 0; b < 256; ++b) EXPECT_EQ(decoded.text[static_cast<std::size_t>(b)], static_cast<char32_t>(b));
    const auto encoded = encodeText(decoded.text, decoded.format);
    ASSERT_TRUE(encoded.has_value());
    EXPECT_EQ(*encoded, bytes);
}

TEST(TextCodec, WritesEveryCrLfInTheFormatsLineEnd) {
    const std::u32string text = U"41=A\r\n42=B\r\n";
    EXPECT_EQ(encodeText(text, {TextEncoding::Utf8, false, LineEnd::CrLf}), std::string("41=A\r\n42=B\r\n"));
    EXPECT_EQ(encodeText(text, {TextEncoding::Utf8, false, LineEnd::Lf}), std::string("41=A\n42=B\n"));
    EXPECT_EQ(encodeText(text, {TextEncoding::Latin1, false, LineEnd::Cr}), std::string("41=A\r42=B\r"));
}

TEST(TextCodec, RestoresTheByteOrderMarkOnlyInUtf8) {
    EXPECT_EQ(encodeText(U"\u00E9", {TextEncoding::Utf8, true, LineEnd::CrLf}), std::string("\xEF\xBB\xBF\xC3\xA9"));
    EXPECT_EQ(encodeText(U"\u00E9", {TextEncoding::Latin1, false, LineEnd::CrLf}), std::string("\xE9"));
}

TEST(TextCodec, Latin1RefusesCodesAbove255) {
    const TextFormat latin1{TextEncoding::Latin1, false, LineEnd::CrLf};
    EXPECT_EQ(encodeText(U"\u00FF", latin1), std::string("\xFF"));
    EXPECT_FALSE(encodeText(U"41=\u0100", latin1).has_value());
    EXPECT_FALSE(encodeText(U"01=\u30C8", latin1).has_value());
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
