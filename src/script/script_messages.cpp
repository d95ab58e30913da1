/*
 * Turns the results of a dump or an insert into the text shown to the user: dump failures,
 * problems and refusals of a script, the fewest-bytes comparison, the loss report and offset
 * errors. Messages that quote script characters, places or counts are built as char32_t text
 * through the small helpers and converted with toUtf8 once at the end. The rest are built directly
 * as UTF-8 strings. scriptLossMessage reads the fields that read fills in, and for its shortfall
 * part also those that compareWithCurrent fills in.
 */
#include "script/script_messages.h"

#include "core/hex_format.h"
#include "core/messages.h"
#include "core/number_text.h"
#include "core/text_codec.h"

namespace tessary {
namespace {

// A count as decimal digits, through the shared decimal formatter.
std::u32string numberText(std::size_t value) { return decimal(static_cast<long long>(value)); }

// Only a count of exactly 1 takes the singular: pluralText(1, U"byte", U"bytes") gives "1 byte",
// while 0 gives "0 bytes".
std::u32string pluralText(std::size_t count, std::u32string_view one, std::u32string_view many) {
    return numberText(count) + U" " + std::u32string(count == 1 ? one : many);
}

// Prints the line and column exactly as the place holds them, with nothing added or subtracted.
std::u32string placeText(const ScriptPlace& place) {
    return U"line " + numberText(place.line) + U", column " + numberText(place.column);
}

// A character as the user can recognise it in a message: itself in quotes, or its code.
std::u32string characterText(char32_t c) {
    // C0 and C1 control characters would be invisible or break the message, so they are shown by
    // code instead. The code is padded with leading zeros to four digits, so a line feed comes out
    // as U+000A.
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
        std::u32string code = hexUpper(c);
        while (code.size() < 4) code.insert(code.begin(), U'0');
        return U"U+" + code;
    }
    return U"\"" + std::u32string(1, c) + U"\"";
}

// The UTF-8 counterpart of pluralText, taking 64-bit counts.
std::string plural(std::uint64_t count, std::string_view one, std::string_view many) {
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// Only whole mebibytes use the short form: 268435456 (256 << 20) gives "256 MiB". 268435457 stays
// "268435457 bytes", and anything under 1 MiB is always given in bytes.
std::string sizeText(std::uint64_t bytes) {
    constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
    if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
    return plural(bytes, "byte", "bytes");
}

}  // namespace

// size is read only for TooLarge. The return after the switch covers a value outside the listed
// enumerators.
std::string dumpFailureMessage(DumpFailure failure, std::uint64_t size) {
    std::string lead = "The script dump was not written: ";
    switch (failure) {
        case DumpFailure::NotEncodable:
            return lead + "it holds characters that the table file's encoding cannot store.";
        case DumpFailure::TooLarge:
            return lead + "it would take " + std::to_string(size) + " bytes, more than the " +
                   std::to_string(kScriptDumpLimit) + " bytes (" + std::to_string(kScriptDumpLimit >> 20) +
                   " MiB) a script file may take. Dump a shorter range.";
        case DumpFailure::OutOfMemory: return lead + "there is not enough memory to build it.";
    }
    return lead;
}

std::string dumpWriteMessage(const FileError& error) {
    // Every byte is on disk when only a last step (a close, the journal's removal) failed.
    return (error.left == FileLeft::NewContent ? "The script dump was written.\n"
                                               : "The script dump was not written.\n") +
           fileErrorMessage(error);
}

// Each kind names what the table or the escape syntax lacks. The last return covers an unlisted
// kind.
std::string scriptProblemReason(const ScriptProblem& problem) {
    switch (problem.kind) {
        case ScriptProblem::Kind::BadEscape: return "an escape must be \"<$\", two hex digits and \">\".";
        case ScriptProblem::Kind::NoEndEntry: return "<End> needs an end entry (/=XX) in the table.";
        case ScriptProblem::Kind::NoLineBreakEntry: return "a line break needs a line-break entry (*=XX) in the table.";
        case ScriptProblem::Kind::KeyNamesNoByte:
            // The character and the table key are converted to UTF-8 so they fit into a
            // std::string message.
            return "the character \"" + toUtf8(std::u32string(1, problem.character)) +
                   "\" stands for the table key \"" + toUtf8(problem.key) + "\", which names no single byte.";
    }
    return "the script cannot be read here.";
}

// Line and column come from the problem as stored. The reason after the colon comes from
// scriptProblemReason.
std::string scriptProblemMessage(const ScriptProblem& problem) {
    return "The script was not inserted. Line " + std::to_string(problem.line) + ", column " +
           std::to_string(problem.column) + ": " + scriptProblemReason(problem);
}

std::string scriptRefusalMessage(const ScriptRefusal& refusal) {
    switch (refusal.kind) {
        case ScriptRefusal::Kind::TooLarge:
            // The file's size is given in exact bytes, while the limit goes through sizeText. With
            // the default limit it reads "256 MiB".
            return "The script was not inserted: it holds " + plural(refusal.size, "byte", "bytes") +
                   ", more than the " + sizeText(refusal.limit) + " an insert reads.";
        case ScriptRefusal::Kind::NotItsMark: {
            // The encoding's name is converted once and used twice in the sentence.
            const std::string name = toUtf8(encodingName(refusal.mark));
            return "The script was not inserted: it begins with the byte-order mark of " + name + " but is not valid " +
                   name + " text.";
        }
    }
    return "The script was not inserted.";
}

std::string scriptUnreadableMessage(const FileError& error) {
    return "The script could not be read.\n" + fileErrorMessage(error);
}

// A positive saving means the chosen reading took fewer bytes than the longest match. A negative
// one is negated before plural, which takes an unsigned count; for example, -3 gives "3 bytes
// more".
std::string fewestBytesMessage(const ScriptBytes& read) {
    const long long saved = read.savedBytes();
    if (saved > 0)
        return "Fewest bytes: the script takes " + plural(static_cast<std::uint64_t>(saved), "byte", "bytes") +
               " fewer than reading the longest text at each place.";
    if (saved < 0)
        return "Fewest bytes: the script takes " + plural(static_cast<std::uint64_t>(-saved), "byte", "bytes") +
               " more than reading the longest text at each place, which leaves characters out.";
    return "Fewest bytes: the script takes as many bytes as reading the longest text at each place.";
}

std::string scriptLossMessage(const ScriptLoss& loss) {
    // The lead sentence follows what happened. If nothing is lost, only the shortfall is reported.
    // If something is lost and the script is also short, both are reported. If something is lost
    // but the script is not short, only the loss is reported. Each section below starts with "\n-
    // ", so the sections follow as a list.
    std::u32string text = !loss.lost() ? U"The script is shorter than the range:\n"
                          : loss.shortBy > 0
                              ? U"Part of the script would not reach the document, and the rest is shorter "
                                U"than the range:\n"
                              : U"Part of the script would not reach the document:\n";
    if (loss.uncovered > 0) {
        text += U"\n- " + pluralText(loss.uncovered, U"character gives", U"characters give") +
                U" no byte: no table entry's text begins there. The first is " +
                characterText(loss.firstUncoveredCharacter) + U" at " + placeText(loss.firstUncovered) + U".";
    }
    if (loss.otherCaseEndMarks > 0)
        text += U"\n- " + pluralText(loss.otherCaseEndMarks, U"end mark is", U"end marks are") +
                U" not written \"<End>\" and " + (loss.otherCaseEndMarks == 1 ? U"is" : U"are") +
                U" read as plain characters, the first at " + placeText(loss.firstOtherCaseEndMark) + U".";
    if (loss.misread > 0)
        text += U"\n- " + pluralText(loss.misread, U"byte", U"bytes") +
                U" would read back as other text than the script's: the table's switches leave the reading in "
                U"another logical table there, or the next bytes complete a longer key. The first is written for "
                U"the text at " +
                placeText(loss.firstMisread) + U".";
    if (loss.overflow > 0) {
        // room.documentEnd tells whether the room was cut by the document's end or by the range.
        // With 16 bytes of room at the document's end, this reads "the document ends 16 bytes
        // after the starting offset".
        text += U"\n- " + pluralText(loss.overflow, U"byte does", U"bytes do") + U" not fit: " +
                (loss.room.documentEnd ? U"the document ends " + pluralText(loss.room.bytes, U"byte", U"bytes") +
                                             U" after the starting offset"
                                       : U"the range holds " + pluralText(loss.room.bytes, U"byte", U"bytes")) +
                U". They begin at " + placeText(loss.firstOverflow);
        if (loss.overflowEndMarks > 0)
            text += U" and hold " + pluralText(loss.overflowEndMarks, U"end mark", U"end marks");
        text += U".";
    }
    if (loss.shortBy > 0) {
        const std::u32string where = loss.room.documentEnd ? U"the document" : U"the range";
        text += U"\n- The script gives " + pluralText(loss.shortBy, U"byte", U"bytes") + U" fewer than the " +
                (loss.room.documentEnd ? pluralText(loss.room.bytes, U"byte", U"bytes") +
                                             U" from the starting offset to the end of "
                                             U"the document"
                                       : pluralText(loss.room.bytes, U"byte", U"bytes") + U" of the range") +
                U". ";
        // The checks run in a fixed order: a moved string first, then fewer strings, then more
        // strings, then only the last string being shorter. Each branch ends in "t" or "; t", so
        // the sentence after it completes the word "the" or "The". For example, with shortBy 1 it
        // reads "...; the last byte of the range keeps its old content."
        if (loss.moved) {
            text += U"From line " + numberText(loss.firstMoved.line);
            // A column of 1 is left out, so that a move at the start of a line names only the
            // line.
            if (loss.firstMoved.column > 1) text += U", column " + numberText(loss.firstMoved.column);
            text += U" on, the text starts " + pluralText(loss.movedBy, U"byte", U"bytes") +
                    (loss.movedEarlier ? U" earlier" : U" later") + U" than it does in " + where + U" now, and t";
        } else if (loss.fewerStrings) {
            text += U"The script holds fewer strings than " + where + U"; t";
        } else if (loss.moreStrings) {
            text += U"The script holds more strings than " + where + U"; t";
        } else {
            text += U"Only the last string is shorter; t";
        }
        text += loss.shortBy == 1 ? U"he last byte of " + where + U" keeps its old content."
                                  : U"he last " + pluralText(loss.shortBy, U"byte", U"bytes") + U" of " + where +
                                        U" keep their old content.";
    }
    // The closing question follows lost() and asks whether to insert "the rest" when part of the
    // script would not reach the document.
    text += loss.lost() ? U"\n\nInsert the rest anyway?" : U"\n\nInsert it anyway?";
    return toUtf8(text);
}

// Ok and NotANumber fall through to an empty string.
std::string rangeMessage(RangeStatus status) {
    switch (status) {
        case RangeStatus::EndBeforeStart: return "The ending offset lies before the starting offset.";
        case RangeStatus::NegativeStart: return "The starting offset is negative.";
        case RangeStatus::StartTooLarge:
            return "The starting offset is too large: offsets go up to " + toUtf8(formatDecimal(kOffsetLimit)) + ".";
        case RangeStatus::EndTooLarge:
            return "The ending offset is too large: offsets go up to " + toUtf8(formatDecimal(kOffsetLimit)) + ".";
        case RangeStatus::Ok:
        case RangeStatus::NotANumber: break;
    }
    return {};
}

}  // namespace tessary
