// Properties every table codec keeps, run over each form.
#include "tables/table_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "core/char_table.h"
#include "core/page_view.h"

namespace tessary {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Each form's table gives "A" to 41, "B" to 42, "Hello" to 43 and "<" to 44; the rest of the
// bytes are what the form alone reads.
struct SimpleForm {
    static constexpr const char* kName = "Simple";
    static constexpr TableForm kForm = TableForm::Simple;
    static std::u32string table() { return U"41=A\n42=B\n43=Hello\n44=<\n45=He\n/=00\n*=0A\n"; }
    static Bytes alphabet() { return {0x00, 0x0A, 0x24, 0x41, 0x42, 0x43, 0x44, 0x45, 0x6C, 0xFF}; }
};

struct StandardForm {
    static constexpr const char* kName = "Standard";
    static constexpr TableForm kForm = TableForm::Standard;
    static std::u32string table() {
        return U"41=A\n42=B\n43=Hello\n44=<\n45=He\n4142=AB\n8140=\u3000\n/00=<end>\n*0A\n";
    }
    static Bytes alphabet() { return {0x00, 0x0A, 0x24, 0x41, 0x42, 0x43, 0x44, 0x45, 0x81, 0x40, 0xFF}; }
};

// The standard form with logical tables: 60 switches to S1 for one match, 61 to S2 until a
// byte has no entry there, 62 to S3 until 62 comes again; E0 and F0 take parameter bytes.
struct SwitchingForm {
    static constexpr const char* kName = "Switching";
    static constexpr TableForm kForm = TableForm::Standard;
    static std::u32string table() {
        return U"@main\n41=A\n42=B\n43=Hello\n44=<\n45=He\n/00=<end>\n*0A\n!60=,<@S1>:1\n!61=[S2],0\n"
               U"!62=,<@S3>:-1\n$E0=[Color],palette=%X,index=%D\n$F0=<name>,1\n@S1\nFD=\u8AB0\n41=a\n@S2\n68=\uFF10\n"
               U"69=\uFF11\n@S3\n41=Z\n42=B\n";
    }
    static Bytes alphabet() {
        return {0x00, 0x0A, 0x24, 0x41, 0x42, 0x43, 0x44, 0x45, 0x60, 0x61, 0x62, 0x68, 0x69, 0xE0, 0xF0, 0xFD, 0xFF};
    }
};

template <typename Form>
class TableCodecTest : public testing::Test {
protected:
    TableCodecTest() : table(CharTable::parse(Form::table())), codec(makeCodec(&table)) {}

    PageTexts page(const Bytes& document) const { return buildPage(document, 0, &table); }

    const CharTable table;
    const std::unique_ptr<TableCodec> codec;
};

using Forms = testing::Types<SimpleForm, StandardForm, SwitchingForm>;
class FormNames {
public:
    template <typename T>
    static std::string GetName(int) {
        return T::kName;
    }
};
TYPED_TEST_SUITE(TableCodecTest, Forms, FormNames);

TYPED_TEST(TableCodecTest, TableIsReadInItsForm) { EXPECT_EQ(this->table.form(), TypeParam::kForm); }

TYPED_TEST(TableCodecTest, DumpedBytesInsertBackTheSame) {
    const std::unique_ptr<ScriptWriter> writer = this->codec->writer();
    const std::unique_ptr<ScriptReader> reader = this->codec->reader();
    const Bytes alphabet = TypeParam::alphabet();
    std::mt19937 random(7);
    for (int round = 0; round < 1000; ++round) {
        Bytes bytes(random() % 24);
        for (std::uint8_t& b : bytes) b = alphabet[random() % alphabet.size()];
        const std::u32string script = writer->text(bytes);
        const auto read = reader->read(script, 0, InsertRoom{}, {});
        ASSERT_TRUE(std::holds_alternative<ScriptBytes>(read));
        const ScriptBytes& back = std::get<ScriptBytes>(read);
        EXPECT_EQ(back.bytes, bytes) << "round " << round;
        EXPECT_FALSE(back.loss.lost()) << "round " << round;
    }
}

TYPED_TEST(TableCodecTest, CopiedBytesPasteBackTheSame) {
    const Bytes alphabet = TypeParam::alphabet();
    std::mt19937 random(11);
    for (int round = 0; round < 300; ++round) {
        Bytes document(random() % 24);
        for (std::uint8_t& b : document) b = alphabet[random() % alphabet.size()];
        const std::size_t first = document.empty() ? 0 : random() % document.size();
        const std::size_t length = random() % (document.size() - first + 1);
        const std::u32string copied = this->codec->copyText(document, first, length);
        const PasteReading pasted = this->codec->pasteReading(copied);
        EXPECT_TRUE(pasted.uncovered.empty()) << "round " << round;
        // At least the selected bytes, and no more than the entry the last one begins.
        ASSERT_GE(pasted.bytes.size(), length) << "round " << round;
        ASSERT_LE(first + pasted.bytes.size(), document.size()) << "round " << round;
        EXPECT_TRUE(std::equal(pasted.bytes.begin(), pasted.bytes.end(), document.begin() + static_cast<long>(first)))
            << "round " << round;
    }
}

TYPED_TEST(TableCodecTest, TypingACharacterGivesTheByteThePageShowsItFor) {
    const Bytes document{0x42, 0x41, 0x44, 0x41};
    const PageTexts page = this->page(document);
    for (const PageToken& token : page.tokens) {
        ASSERT_EQ(token.textLength, 1);
        const char32_t shown = page.text[static_cast<std::size_t>(token.textStart)];
        const auto typed = this->codec->typedBytes(shown, 0);
        ASSERT_TRUE(typed.has_value()) << static_cast<unsigned>(shown);
        EXPECT_EQ(*typed,
                  Bytes(document.begin() + token.firstByte, document.begin() + token.firstByte + token.byteCount));
    }
    EXPECT_FALSE(this->codec->typedBytes(U'q', 0).has_value());
}

TYPED_TEST(TableCodecTest, CaretPassesAMultiCharacterEntryWhole) {
    const Bytes document{0x41, 0x43, 0x42};
    const PageTexts page = this->page(document);
    ASSERT_EQ(page.text, U"AHelloB");
    const PagePanes panes{page.hex, page.text, page.tokens};
    // The hex caret on each byte puts the text caret before that byte's text.
    EXPECT_EQ(this->codec->textCaret(panes, 0 * kHexCellChars), 0);
    EXPECT_EQ(this->codec->textCaret(panes, 1 * kHexCellChars), 1);
    EXPECT_EQ(this->codec->textCaret(panes, 2 * kHexCellChars), 6);
}

TYPED_TEST(TableCodecTest, SearchedTextGivesBytesFoundInTheDocument) {
    const Bytes document{0x42, 0x41, 0x44, 0x42, 0x41};
    const Bytes wanted = this->codec->searchBytes(U"<BA");
    EXPECT_EQ(wanted, (Bytes{0x44, 0x42, 0x41}));
    EXPECT_TRUE(std::search(document.begin(), document.end(), wanted.begin(), wanted.end()) != document.end());
}

}  // namespace
}  // namespace tessary
