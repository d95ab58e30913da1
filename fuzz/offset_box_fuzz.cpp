// The offset boxes of Go to Offset, Script Dump and Script Insert: what the user types, read
// under either option, and the range and move made from it.
//
// Input: flags (1 byte: bit 0 Hex selected, bit 1 a lone box keeps its text in Decimal),
// document length (2 bytes, little-endian), then the start box's text, a line feed and the
// end box's text (UTF-8; bytes that are not UTF-8 read as Latin-1).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/editor.h"
#include "core/number_text.h"
#include "core/offset_box.h"
#include "core/page_view.h"
#include "core/text_codec.h"
#include "fuzz_support.h"
#include "navigation/go_to.h"
#include "script/insert_apply.h"
#include "script/script_messages.h"
#include "script/script_range.h"
#include "support/memory_text_box.h"

using tessary::fuzz::check;

namespace tessary {
namespace {

// Whatever a box shows after a reading must read as the same number the next time, in the
// base the option then shown gives it; otherwise a second press goes somewhere else.
void checkRereads(const std::u32string& text, bool hex, const std::optional<double>& number) {
    const OffsetBoxReading again = readOffsetBox(text, hex, DecimalBox::AsTyped);
    check(again.number == number, "a box's text reads as the number it was read as");
}

void checkOne(std::u32string_view text, bool hex, DecimalBox decimal) {
    const OffsetBoxReading reading = readOffsetBox(text, hex, decimal);
    if (!hex && decimal == DecimalBox::AsTyped) {
        check(reading.text == text, "a decimal box kept as typed keeps its text");
        return;
    }
    if (!reading.number) {
        check(reading.text.empty(), "a box without a number is emptied");
        return;
    }
    check(reading.text == formatDecimal(*reading.number), "a number is written back in decimal");
    checkRereads(reading.text, false, reading.number);
}

void checkPair(std::u32string_view start, std::u32string_view end, bool hex, std::size_t documentSize) {
    const OffsetPairReading pair = readOffsetBoxPair(start, end, hex);
    const bool decimalAfter = !hex || pair.selectDecimal;
    check(!pair.selectDecimal || hex, "only a hex reading selects Decimal");
    for (const auto* box : {&pair.start, &pair.end}) {
        if (box->number)
            checkRereads(box->text, !decimalAfter, box->number);
        else if (hex)
            check(box->text.empty(), "a hex box without a number is emptied");
    }
    if (hex) check(pair.selectDecimal == (pair.start.number && pair.end.number), "Decimal once both boxes read");
    if (!pair.start.number || !pair.end.number) return;

    const ScriptRange range = scriptRange(*pair.start.number, *pair.end.number);
    if (range.status != RangeStatus::Ok) {
        check(!rangeMessage(range.status).empty() || range.status == RangeStatus::NotANumber,
              "a refused range says why");
        return;
    }
    check(range.start >= 0 && range.start <= range.end, "a range runs forward from 0");
    check(static_cast<double>(range.end) <= kOffsetLimit, "a range stays within the offsets taken");
    check(insertRow(range) >= 0, "an insert scrolls to a row of the document");
    const InsertRoom room = insertRoom(range, documentSize);
    const auto from = static_cast<unsigned long long>(range.start);
    const unsigned long long left = from < documentSize ? documentSize - from : 0;
    check(room.bytes == std::min<unsigned long long>(static_cast<unsigned long long>(range.end - range.start), left),
          "the room is the range cut at the document's end");
}

void checkGoTo(std::u32string_view text, bool hex, std::size_t documentSize) {
    MemoryTextBox hexBox;
    MemoryTextBox textBox;
    Editor editor(hexBox, textBox);
    std::vector<std::uint8_t> bytes(documentSize);
    for (std::size_t i = 0; i < documentSize; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
    editor.openDocument(Document("memory.bin", bytes));
    editor.setNoTable();
    editor.finishStartUp();
    const std::u32string labelBefore = editor.lblBytes();

    const GoToResult result = goToOffsetBox(editor, text, hex);
    switch (result.outcome) {
        case GoToOutcome::NotANumber:
        case GoToOutcome::Refused:
            check(editor.scrollValue() == 0 && editor.lblBytes() == labelBefore, "a refused go-to moves nothing");
            break;
        case GoToOutcome::Moved:
            check(result.target >= 0 && static_cast<std::size_t>(result.target) < documentSize,
                  "a go-to lands inside the document");
            check(editor.Offset() <= result.target && result.target < editor.Offset() + kPageBytes,
                  "the page shows the target");
            check(hexBox.selStart() == kHexCellChars * (result.target - editor.Offset()),
                  "the hex caret stands on the target");
            check(editor.lblBytes() == offsetLabelText(result.target), "the label names the target");
            break;
    }
}

}  // namespace
}  // namespace tessary

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessary;
    fuzz::InputReader input(data, size);
    const std::uint8_t flags = input.byte();
    const std::size_t documentSize = input.u16();
    const std::u32string text = fromUtf8(input.rest());
    const std::size_t cut = text.find(U'\n');
    const std::u32string_view all(text);
    const std::u32string_view start = all.substr(0, cut);
    const std::u32string_view end = cut == std::u32string_view::npos ? std::u32string_view() : all.substr(cut + 1);
    const bool hex = (flags & 1) != 0;

    checkOne(start, hex, (flags & 2) != 0 ? DecimalBox::AsTyped : DecimalBox::Rewrite);
    checkPair(start, end, hex, documentSize);
    checkGoTo(start, hex, documentSize);
    return 0;
}
