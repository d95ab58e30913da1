/*
 * Checks the English text that fileErrorReason and fileErrorMessage build from a FileError. Each
 * row of a parameterized suite pairs a name, an error made by small builder functions, and the
 * exact reason expected. The one test compares both the reason and the message, so the two
 * functions cannot drift apart. Rows go through two instantiations: one by error kind, and one
 * where notes about what a failed save left behind follow the reason in the order given. All
 * errors share the path /roms/game.smc, so the message prefix is fixed.
 */
#include "core/messages.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace tessary {
namespace {

using Kind = FileError::Kind;
using Note = FileErrorNote::Kind;

// Sets only kind, code, other and notes on a fixed path. A code of 0 leaves the system text out:
// the ReadOnly row reads "it is read-only", while the EACCES row adds "(Permission denied)". other
// holds the second path a reason names, such as a journal or a link target. Notes are given as
// {kind, path, code} and appear after the reason, joined by "; ", in vector order; in
// JournalNotWrittenAnywhere the second note starts with "nor in".
FileError errorOf(Kind kind, int code = 0, std::string other = {}, std::vector<FileErrorNote> notes = {}) {
    FileError error;
    error.path = "/roms/game.smc";
    error.kind = kind;
    error.code = code;
    error.other = std::move(other);
    error.notes = std::move(notes);
    return error;
}

// name becomes the test's suffix through the naming lambda, so it must be unique within its
// instantiation and made only of letters, digits and underscores, as gtest requires.
struct ReasonCase {
    const char* name;
    FileError error;
    const char* reason;
};

class FileErrorReasonTest : public ::testing::TestWithParam<ReasonCase> {};

// The message must be exactly the path, a colon and a space, then the reason.
TEST_P(FileErrorReasonTest, SaysWhatFailedAndWhatIsLeft) {
    EXPECT_EQ(fileErrorReason(GetParam().error), GetParam().reason);
    EXPECT_EQ(fileErrorMessage(GetParam().error), std::string("/roms/game.smc: ") + GetParam().reason);
}

// The size is 3 GiB plus 512 MiB, that is 3758096384 bytes, against a limit of 2 GiB. The expected
// text shows them as "3.5 GiB" and "2 GiB", so a whole amount carries no fractional digit.
FileError tooLarge() {
    FileError error = errorOf(Kind::TooLargeForMemory);
    error.size = (std::int64_t{3} << 30) + (std::int64_t{1} << 29);
    error.limit = std::int64_t{2} << 30;
    return error;
}

// cause says why the journal could not be read. System with EIO gives "(Input/output error)", and
// IsLink gives "(it is a link, not a file)", both after the journal path.
FileError journalUnreadable(Kind cause, int code) {
    FileError error = errorOf(Kind::JournalUnreadable, code, "/roms/.game.smc.tessary-journal");
    error.cause = cause;
    return error;
}

// Shift-JIS is the saved-as encoding named in the reason. A nonzero character is quoted and also
// given as U+ with four hex digits, while 0 gives the unnamed "a character".
FileError unstorable(char32_t character) {
    FileError error = errorOf(Kind::Unstorable);
    error.character = character;
    error.savedAs.encoding = TextEncoding::ShiftJis;
    return error;
}

// With savedAs as Windows-1252, a different readAs names both encodings and says the lines "change
// meaning". The same encoding says they "read back differently". lines picks the number: 1 gives
// "1 line" and 2 gives "2 lines". firstChangedLine stays 2, and both texts end with a full stop,
// unlike the other reasons.
FileError readsBack(TextEncoding readAs, std::size_t lines) {
    FileError error = errorOf(Kind::ReadsBack);
    error.savedAs.encoding = TextEncoding::Windows1252;
    error.readAs.encoding = readAs;
    error.changedLines = lines;
    error.firstChangedLine = 2;
    return error;
}

// Each expected reason quotes this path character for character, so a change here must be made in
// those strings too.
const std::string kJournal = "/roms/.game.smc.tessary-journal";

// A nonzero code adds its strerror text in parentheses, except for System, where that text is the
// whole reason. Kinds with a path (other) place it inside the sentence, before the code's text.
INSTANTIATE_TEST_SUITE_P(
    Kinds, FileErrorReasonTest,
    ::testing::Values(
        ReasonCase{"System", errorOf(Kind::System, EIO), "Input/output error"},
        ReasonCase{"IsFolder", errorOf(Kind::IsFolder), "it is a folder, not a file"},
        ReasonCase{"NotRegular", errorOf(Kind::NotRegular), "it is not a regular file"},
        ReasonCase{"TooLargeForMemory", tooLarge(), "it is 3.5 GiB, more than this computer's memory (2 GiB) can hold"},
        ReasonCase{"OutOfMemory", errorOf(Kind::OutOfMemory), "there is not enough memory to hold the whole file"},
        ReasonCase{"ReadOnly", errorOf(Kind::ReadOnly), "it is read-only"},
        ReasonCase{"ReadOnlyByAccess", errorOf(Kind::ReadOnly, EACCES), "it is read-only (Permission denied)"},
        ReasonCase{"DanglingLink", errorOf(Kind::DanglingLink, 0, "../gone.smc"),
                   "it is a link to ../gone.smc, which does not exist"},
        ReasonCase{"NoLongerExists", errorOf(Kind::NoLongerExists), "the file no longer exists"},
        ReasonCase{"CreatedMeanwhile", errorOf(Kind::CreatedMeanwhile),
                   "another program created a file of that name meanwhile"},
        ReasonCase{"FolderNotFlushed", errorOf(Kind::FolderNotFlushed, EIO),
                   "it was written, but its folder could not be flushed to disk (Input/output error)"},
        ReasonCase{"SavedJournalNotRemoved", errorOf(Kind::SavedJournalNotRemoved, EACCES, kJournal),
                   "it was saved, but the save's journal /roms/.game.smc.tessary-journal could not be removed "
                   "(Permission denied); it may be deleted"},
        ReasonCase{"JournalInTheWay", errorOf(Kind::JournalInTheWay, 0, kJournal),
                   "an earlier save of it was interrupted, and its journal /roms/.game.smc.tessary-journal (the "
                   "file's bytes from before that save) is still there; open the file again to settle that save, "
                   "or delete the journal, before saving"},
        ReasonCase{"NoJournal", errorOf(Kind::NoJournal), "there is no journal of an interrupted save of it"},
        ReasonCase{"NotInterrupted", errorOf(Kind::NotInterrupted, 0, kJournal),
                   "the journal /roms/.game.smc.tessary-journal is not that of a save stopped half way through "
                   "this file"},
        ReasonCase{"ReadOnlyJournalKept", errorOf(Kind::ReadOnlyJournalKept, 0, kJournal),
                   "it is read-only; the journal /roms/.game.smc.tessary-journal is kept"},
        ReasonCase{"JournalBusy", errorOf(Kind::JournalBusy, 0, kJournal),
                   "its journal /roms/.game.smc.tessary-journal is held by another program, which is saving it"},
        ReasonCase{"JournalUnreadable", journalUnreadable(Kind::System, EIO),
                   "its journal /roms/.game.smc.tessary-journal cannot be read (Input/output error)"},
        ReasonCase{"JournalIsALink", journalUnreadable(Kind::IsLink, 0),
                   "its journal /roms/.game.smc.tessary-journal cannot be read (it is a link, not a file)"},
        ReasonCase{"JournalNotRemoved", errorOf(Kind::JournalNotRemoved, EBUSY, kJournal),
                   "its journal /roms/.game.smc.tessary-journal could not be removed (Device or resource busy)"},
        ReasonCase{"Unstorable", unstorable(U'\u00E9'),
                   "the text holds \"\u00E9\" (U+00E9), which the table file's encoding (Shift-JIS) cannot store"},
        ReasonCase{"UnstorableUnnamed", unstorable(0),
                   "the text holds a character, which the table file's encoding (Shift-JIS) cannot store"},
        ReasonCase{"ReadsBackInAnotherEncoding", readsBack(TextEncoding::ShiftJis, 2),
                   "Saved as Windows-1252, this table would read back as Shift-JIS, and 2 lines of it would change "
                   "meaning (the first is line 2)."},
        ReasonCase{"ReadsBackDifferently", readsBack(TextEncoding::Windows1252, 1),
                   "Saved as Windows-1252, 1 line of this table would read back differently (the first is line "
                   "2)."}),
    [](const auto& row) { return std::string(row.param.name); });

// What a failed save left behind follows its reason, in the order it happened.
INSTANTIATE_TEST_SUITE_P(
    Notes, FileErrorReasonTest,
    ::testing::Values(
        ReasonCase{"OldBytesUnkept", errorOf(Kind::System, ENOSPC, {}, {{Note::OldBytesUnkept, {}, 0}}),
                   "No space left on device; the file is left partly written, since its old bytes could not be "
                   "read to be put back"},
        ReasonCase{"UndoFailed", errorOf(Kind::System, ENOSPC, {}, {{Note::UndoFailed, kJournal, EIO}}),
                   "No space left on device; the file is left partly written, since putting its old bytes back "
                   "failed too (Input/output error); they are kept in /roms/.game.smc.tessary-journal, and "
                   "opening the file again offers to put them back"},
        ReasonCase{"JournalKept", errorOf(Kind::System, EIO, {}, {{Note::JournalKept, kJournal, EACCES}}),
                   "Input/output error; the file holds its old bytes again, but the save's journal "
                   "/roms/.game.smc.tessary-journal could not be removed (Permission denied) and may be deleted"},
        ReasonCase{"TemporaryLeftBehind",
                   errorOf(Kind::CreatedMeanwhile, 0, {}, {{Note::TemporaryLeftBehind, "/roms/.t", EIO}}),
                   "another program created a file of that name meanwhile; the temporary file /roms/.t is left "
                   "behind (Input/output error) and may be deleted"},
        ReasonCase{"JournalNotWrittenAnywhere",
                   errorOf(Kind::JournalNotWritten, EACCES, {},
                           {{Note::JournalLeftBehind, kJournal, EIO}, {Note::NotInStateFolder, "/state", ENOSPC}}),
                   "its journal, which keeps the old bytes until the save is done, could not be written "
                   "(Permission denied); /roms/.game.smc.tessary-journal is left behind (Input/output error) and "
                   "may be deleted; nor in /state (No space left on device)"},
        ReasonCase{"PartlyPutBack", errorOf(Kind::System, EIO, {}, {{Note::PartlyPutBack, kJournal, 0}}),
                   "Input/output error; the file may be left partly put back, and the journal "
                   "/roms/.game.smc.tessary-journal is kept for another try"}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace tessary
