// An unedited dump, inserted back over its range, gives back the bytes it was made from,
// with no question asked, for every table that makes that possible.
//
// In the simple form that is every table: the dump writes a byte as its first matching
// entry's form (CR LF for a line-break entry "*", <End> for an end entry "/", a regular
// entry's text) only where the insert reads that form back as the byte, and otherwise as the
// escape <$XX>: an empty text, one character that several entries share, a code or key that
// names another byte, a text that a longer entry text swallows together with what follows,
// a "<" that begins an escape or end mark with what follows.
// And the script file must read back as the text dumped: always for UTF-8 and UTF-16 tables
// (a UTF-16 script carries its mark). A script of a table in a one-byte encoding has no mark,
// and when its bytes happen to be valid UTF-8 with characters of several bytes, each made of
// characters the table all knows, the insert reads it as UTF-8 (what an editor most likely
// wrote). So such a table is built only from ASCII and A0 to BF, bytes that begin no UTF-8
// and no Shift-JIS sequence and mean the same in Latin-1 and Windows-1252.
//
// A table in the standard form always makes it possible: the dump writes an entry's text only
// where the insert's longest-match reading takes it back as that entry's bytes, and escapes
// the rest. The target takes the input's table as it is when it reads in the standard form,
// and otherwise the same lines after a table-ID line, which puts them in that form.
//
// With logical tables it is possible too: the dump reads bytes in the table the reading is
// in and writes a text only where the insert, from its own reading, writes exactly those
// bytes (a switch written as no text included). The target puts the input's entries in a
// start table and again, with other texts, in a second table that a switch of the input's
// choosing (either form, any count) sends the reading to.
//
// Input: table length (2 bytes, little-endian), a table file whose entries are made into
// such a table, the document's bytes; the last bytes choose the form, the encoding, the line
// ends and the range (read from the end).
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/char_table.h"
#include "core/hex_format.h"
#include "core/number_text.h"
#include "fuzz_support.h"
#include "script/insert_apply.h"
#include "script/script_dump.h"
#include "script/script_insert.h"
#include "script/script_range.h"
#include "tables/standard_table.h"

using tessary::fuzz::check;

namespace tessary {
namespace {

struct Line {
    std::u32string key;
    std::u32string text;
};

// A table file built from the input, with the entries it must read as and the byte values
// its entries name (a document made of them says more).
struct BuiltTable {
    std::string file;
    std::vector<Line> entries;
    std::vector<std::uint8_t> formed;
};

// A line the standard form gives no meaning of its own; one that it does would make the whole
// table a standard-form one, which its dump and insert read by other rules.
bool simpleLine(const TableEntry& entry) {
    return !StandardTable::usesStandardForm(std::u32string(entry.key) + U"=" + std::u32string(entry.text));
}

// The entries of any table, in its order, but for those that would put it in the standard form.
std::vector<Line> simpleEntries(const CharTable& source, std::vector<std::uint8_t>& formed) {
    std::vector<Line> kept;
    for (const TableEntry& entry : source.entries()) {
        if (!simpleLine(entry)) continue;
        const bool special = entry.key == U"*" || entry.key == U"/";
        if (const auto value = parseByteKey(special ? entry.text : entry.key)) formed.push_back(*value);
        kept.push_back(Line{std::u32string(entry.key), std::u32string(entry.text)});
    }
    return kept;
}

// Latin-1 characters that no other reading of the file's bytes takes for something else:
// ASCII, and A0 to BF, which can neither begin a UTF-8 sequence nor a double-byte one.
bool plainLatin1(char32_t c) { return c < 0x80 || (c >= 0xA0 && c <= 0xBF); }

BuiltTable simpleFormTable(const CharTable& source, FuzzedDataProvider& control) {
    BuiltTable built;
    built.entries = simpleEntries(source, built.formed);

    constexpr std::array<std::u32string_view, 3> kLineEnds{U"\r\n", U"\n", U"\r"};
    const std::u32string_view lineEnd = kLineEnds[control.ConsumeIntegralInRange<std::size_t>(0, 2)];
    const bool endsWithLineEnd = control.ConsumeBool();
    std::u32string text;
    for (std::size_t i = 0; i < built.entries.size(); ++i) {
        text += built.entries[i].key + U"=" + built.entries[i].text;
        if (i + 1 < built.entries.size() || endsWithLineEnd) text += lineEnd;
    }

    auto encoding = static_cast<fuzz::FileEncoding>(control.ConsumeIntegralInRange<int>(0, 4));
    if (encoding == fuzz::FileEncoding::Latin1 && !std::all_of(text.begin(), text.end(), plainLatin1))
        encoding = fuzz::FileEncoding::Utf8;
    // Without its mark, a UTF-8 file beginning with U+FEFF would lose it to the reader.
    if (encoding == fuzz::FileEncoding::Utf8 && !text.empty() && text[0] == 0xFEFF)
        encoding = fuzz::FileEncoding::Utf8WithMark;
    built.file = fuzz::encodeFile(text, encoding);
    return built;
}

// The table forms the target builds, one branch each: a form with other rules for its dump
// and insert (the standard form) gets its own builder and its own account of which tables
// read back.
enum class BuiltForm { Simple, Standard, Switching };
constexpr int kBuiltForms = 3;

// The input's table in the standard form, and the first bytes of its keys.
CharTable standardFormTable(const CharTable& source, std::vector<std::uint8_t>& formed) {
    CharTable table = source.form() == TableForm::Standard
                          ? source
                          : CharTable::fromFileBytes(toUtf8(U"@main\r\n" + source.txtTempTable()));
    check(table.form() == TableForm::Standard, "a table with a table-ID line reads in the standard form");
    for (const StandardEntry& entry : table.standard()->entries())
        if (!entry.bytes.empty()) formed.push_back(entry.bytes.front());
    return table;
}

// The input's entries in a start table, a switch to a second table holding the same keys
// with other texts ("·" after each), and the switch's own byte.
CharTable switchingFormTable(const CharTable& source, FuzzedDataProvider& control, std::vector<std::uint8_t>& formed) {
    const CharTable standard = standardFormTable(source, formed);
    const int matches = control.ConsumeIntegralInRange<int>(-1, 2);
    const auto switchByte = control.ConsumeIntegral<std::uint8_t>();
    const bool labelled = control.ConsumeBool();
    const std::u32string count = matches < 0 ? U"-1" : std::u32string(1, static_cast<char32_t>(U'0' + matches));
    std::u32string text = U"@main\r\n" + standard.txtTempTable();
    text += U"!" + hex2(switchByte) + (labelled ? U"=,<@sub>:" + count : U"=[sub]," + count) + U"\r\n@sub\r\n";
    for (const StandardEntry& entry : standard.standard()->entries()) {
        if (entry.kind != StandardKind::Text) continue;
        std::u32string key;
        for (const std::uint8_t b : entry.bytes) key += hex2(b);
        text += key + U"=" + entry.text + U"\u00B7\r\n";
    }
    CharTable table = CharTable::fromFileBytes(toUtf8(text));
    check(table.standard() != nullptr && table.standard()->switches(), "a switch to a table of the file is followed");
    formed.push_back(switchByte);
    return table;
}

std::u32string decimalText(long long value) {
    const std::string digits = std::to_string(value);
    return std::u32string(digits.begin(), digits.end());
}

void roundTrip(const CharTable& table, const std::vector<std::uint8_t>& document, long long start, long long end) {
    const std::u32string startText = decimalText(start);
    const std::u32string endText = decimalText(end);
    const ScriptRange range = scriptRange(static_cast<double>(start), static_cast<double>(end));
    check(range.status == RangeStatus::Ok, "the range reads back");
    const auto bytes = dumpRange(document, range.start, range.end);

    const ScriptDump dump(table);
    const std::optional<std::string> file = dump.file(startText, endText, bytes, table);
    check(file.has_value(), "a table's own characters can be dumped");

    const auto text = decodeScript(*file, table);
    check(std::holds_alternative<std::u32string>(text), "an unedited dump is read");
    const auto read = readForInsert(ScriptInsert(table), std::get<std::u32string>(text), range, document);
    check(std::holds_alternative<ScriptBytes>(read), "an unedited dump has no problem");
    const ScriptBytes& back = std::get<ScriptBytes>(read);
    check(!back.loss.any(), "an unedited dump loses nothing and fills its range, so the insert asks no question");
    check(std::equal(back.bytes.begin(), back.bytes.end(), bytes.begin(), bytes.end()),
          "an unedited dump gives back its bytes");
}

}  // namespace
}  // namespace tessary

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessary;
    fuzz::InputReader input(data, size);
    const std::uint16_t sourceLength = input.u16();
    const CharTable source = CharTable::fromFileBytes(input.take(sourceLength));
    const std::string_view rest = input.rest();
    FuzzedDataProvider control(reinterpret_cast<const std::uint8_t*>(rest.data()), rest.size());

    CharTable table;
    BuiltTable built;
    switch (static_cast<BuiltForm>(control.ConsumeIntegralInRange<int>(0, kBuiltForms - 1))) {
        case BuiltForm::Simple: {
            built = simpleFormTable(source, control);
            table = CharTable::fromFileBytes(built.file);
            check(table.form() == TableForm::Simple, "a table built in the simple form reads as one");
            check(table.entries().size() == built.entries.size(), "a written table reads back entry for entry");
            for (std::size_t i = 0; i < built.entries.size(); ++i)
                check(
                    table.entries()[i].key == built.entries[i].key && table.entries()[i].text == built.entries[i].text,
                    "a written table reads back entry for entry");
            break;
        }
        case BuiltForm::Standard: table = standardFormTable(source, built.formed); break;
        case BuiltForm::Switching: table = switchingFormTable(source, control, built.formed); break;
    }

    const bool onlyFormed = control.ConsumeBool();
    const auto startPick = control.ConsumeIntegral<std::uint16_t>();
    const auto lengthPick = control.ConsumeIntegral<std::uint16_t>();
    std::vector<std::uint8_t> document = control.ConsumeRemainingBytes<std::uint8_t>();
    if (onlyFormed && !built.formed.empty())
        for (auto& value : document) value = built.formed[value % built.formed.size()];

    const auto documentSize = static_cast<long long>(document.size());
    const long long start = startPick % (documentSize + 8);
    const long long end = start + lengthPick % (documentSize + 8);
    roundTrip(table, document, start, end);
    return 0;
}
