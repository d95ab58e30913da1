// The script reader and its check (decodeScript, ScriptInsert::read) on any script file, with
// a table read from the front of the input.
//
// Input: table length (2 bytes, little-endian), room (2 bytes; FFFF: no limit), flags (1 byte:
// bit 0 the document ends before the range), the table file's bytes, the script file's bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "core/char_table.h"
#include "fuzz_support.h"
#include "script/script_insert.h"
#include "script/script_messages.h"

using tessary::fuzz::check;

namespace tessary {
namespace {

void checkPlace(const ScriptPlace& place, bool wanted) {
    if (wanted) check(place.line >= 1 && place.column >= 1, "a place counts lines and columns from 1");
}

// Reading within a room keeps the first bytes of the reading without one and counts the rest;
// everything else it finds is the same.
void checkRoom(const ScriptBytes& whole, const ScriptBytes& kept, const InsertRoom& room) {
    const std::size_t fit = std::min(whole.bytes.size(), room.bytes);
    check(kept.bytes.size() == fit, "a room keeps as many bytes as fit");
    check(std::equal(kept.bytes.begin(), kept.bytes.end(), whole.bytes.begin()), "a room keeps the first bytes");
    check(kept.loss.overflow == whole.bytes.size() - fit, "a room counts every byte left out");
    check(kept.loss.overflowEndMarks <= kept.loss.overflow, "end marks left out are among the bytes left out");
    check(kept.loss.uncovered == whole.loss.uncovered, "a room changes no uncovered count");
    check(kept.loss.otherCaseEndMarks == whole.loss.otherCaseEndMarks, "a room changes no end mark count");
    checkPlace(kept.loss.firstOverflow, kept.loss.overflow > 0);
    checkPlace(kept.loss.firstUncovered, kept.loss.uncovered > 0);
    checkPlace(kept.loss.firstOtherCaseEndMark, kept.loss.otherCaseEndMarks > 0);
    if (kept.loss.any()) check(!scriptLossMessage(kept.loss).empty(), "a loss has a question");
}

}  // namespace
}  // namespace tessary

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessary;
    fuzz::InputReader input(data, size);
    const std::uint16_t tableLength = input.u16();
    const std::uint16_t roomBytes = input.u16();
    const std::uint8_t flags = input.byte();
    const CharTable table = CharTable::fromFileBytes(input.take(tableLength));
    const std::string_view file = input.rest();

    const auto decoded = decodeScript(file, table);
    if (const auto* refusal = std::get_if<ScriptRefusal>(&decoded)) {
        check(!scriptRefusalMessage(*refusal).empty(), "a refused script says why");
        return 0;
    }
    const std::u32string& script = std::get<std::u32string>(decoded);
    check(ScriptInsert::bodyStart(script) <= script.size(), "the body starts within the script");

    const ScriptInsert insert(table);
    const auto whole = insert.read(script);
    InsertRoom room;
    if (roomBytes != 0xFFFF) room.bytes = roomBytes;
    room.documentEnd = (flags & 1) != 0;
    const auto kept = insert.read(script, room);

    if (const auto* problem = std::get_if<ScriptProblem>(&whole)) {
        const auto* same = std::get_if<ScriptProblem>(&kept);
        check(same != nullptr, "a room never hides a problem");
        check(same->line == problem->line && same->column == problem->column, "a problem has one place");
        check(problem->line >= 1 && problem->column >= 1, "a problem's place counts from 1");
        check(!scriptProblemMessage(*problem).empty(), "a problem says what it is");
        return 0;
    }
    check(std::holds_alternative<ScriptBytes>(kept), "a room never makes a problem");
    const auto& wholeBytes = std::get<ScriptBytes>(whole);
    check(wholeBytes.loss.overflow == 0, "without a room nothing overflows");
    checkRoom(wholeBytes, std::get<ScriptBytes>(kept), room);
    return 0;
}
