/*
 * Turns the core's error and warning records into the English text shown to the user.
 * fileErrorReason asks kindReason for the reason of the error's kind, then appends one clause from
 * noteText for each stored note, in order; fileErrorMessage puts the path in front of that. Table
 * load errors reuse fileErrorReason for a file that cannot be read. The warning messages gather
 * every kind of unused content into one multi-line message and give shortened texts a message of
 * their own. Sizes are written in binary units through sizeText, and error codes through strerror.
 */
#include "core/messages.h"

#include <cstdio>
#include <cstring>
#include <iterator>

namespace tessary {
namespace {

// The C library's text for an errno value, copied into a std::string.
std::string systemText(int error) { return std::strerror(error); }

// "512 bytes", "1.5 MiB", "1 TiB".
std::string sizeText(std::int64_t bytes) {
    static constexpr const char* kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    // Below 1024 the exact count is shown with no fraction, so 512 gives "512 bytes".
    if (bytes < 1024) return std::to_string(bytes) + " bytes";
    auto value = static_cast<double>(bytes);
    std::size_t unit = 0;
    // The first division gives KiB, and each later division moves up one unit while the value is
    // still 1024 or more. It stops at the last unit, so a larger size shows as many EiB. Example:
    // 1572864 bytes gives 1536 KiB, then 1.5 with unit 1, "MiB".
    for (value /= 1024; value >= 1024 && unit + 1 < std::size(kUnits); value /= 1024) ++unit;
    char number[32];
    std::snprintf(number, sizeof number, "%.1f", value);
    std::string text = number;
    // A whole number drops its ".0", so 1099511627776 bytes gives "1.0", then "1 TiB".
    if (text.ends_with(".0")) text.resize(text.size() - 2);
    return text + " " + kUnits[unit];
}

// The reason of a failure of a kind alone, without its notes.
std::string kindReason(const FileError& error, FileError::Kind kind, int code) {
    using Kind = FileError::Kind;
    // The second path some kinds name, a journal or a link target. Kinds that do not mention it
    // ignore it.
    const std::string& other = error.other;
    switch (kind) {
        case Kind::System: return systemText(code);
        case Kind::IsFolder: return "it is a folder, not a file";
        case Kind::NotRegular: return "it is not a regular file";
        case Kind::IsLink: return "it is a link, not a file";
        case Kind::TooLargeForMemory:
            // Both size and limit are byte counts, each written through sizeText.
            return "it is " + sizeText(error.size) + ", more than this computer's memory (" + sizeText(error.limit) +
                   ") can hold";
        case Kind::OutOfMemory: return "there is not enough memory to hold the whole file";
        // A code of 0 means no system error goes with it, so only the plain words are given.
        case Kind::ReadOnly: return code == 0 ? "it is read-only" : "it is read-only (" + systemText(code) + ")";
        case Kind::DanglingLink: return "it is a link to " + other + ", which does not exist";
        case Kind::NoLongerExists: return "the file no longer exists";
        case Kind::CreatedMeanwhile: return "another program created a file of that name meanwhile";
        case Kind::FolderNotFlushed:
            return "it was written, but its folder could not be flushed to disk (" + systemText(code) + ")";
        case Kind::SavedJournalNotRemoved:
            return "it was saved, but the save's journal " + other + " could not be removed (" + systemText(code) +
                   "); it may be deleted";
        case Kind::JournalNotWritten:
            return "its journal, which keeps the old bytes until the save is done, could not be written (" +
                   systemText(code) + ")";
        case Kind::JournalInTheWay:
            return "an earlier save of it was interrupted, and its journal " + other +
                   " (the file's bytes from before that save) is still there; open the file again to settle that "
                   "save, or delete the journal, before saving";
        case Kind::NoJournal: return "there is no journal of an interrupted save of it";
        case Kind::NotInterrupted:
            return "the journal " + other + " is not that of a save stopped half way through this file";
        case Kind::ReadOnlyJournalKept: return "it is read-only; the journal " + other + " is kept";
        case Kind::JournalBusy: return "its journal " + other + " is held by another program, which is saving it";
        case Kind::JournalUnreadable:
            // The inner reason is read with error.cause as the kind but the same code and the same
            // error's fields. A System cause thus puts the strerror text inside the parentheses.
            return "its journal " + other + " cannot be read (" + kindReason(error, error.cause, code) + ")";
        case Kind::JournalNotRemoved:
            return "its journal " + other + " could not be removed (" + systemText(code) + ")";
        case Kind::Unstorable:
            // A character of 0 stands for one not known, so general words replace its name.
            return "the text holds " +
                   (error.character != 0 ? toUtf8(characterName(error.character)) : std::string("a character")) +
                   ", which the table file's encoding (" + toUtf8(encodingName(error.savedAs.encoding)) +
                   ") cannot store";
        case Kind::ReadsBack:
            // Uses the public sentence, so a read-back failure reads the same here as when it is
            // reported directly.
            return tableReadBackMessage(error.savedAs, error.readAs, error.changedLines, error.firstChangedLine);
    }
    // Reached when the switch returns nothing for the kind; the code's system text is given
    // instead.
    return systemText(code);
}

// Every note's text starts with "; ", so notes chain after the reason as one sentence.
std::string noteText(const FileErrorNote& note) {
    using Kind = FileErrorNote::Kind;
    switch (note.kind) {
        case Kind::OldBytesUnkept:
            return "; the file is left partly written, since its old bytes could not be read to be put back";
        case Kind::UndoFailed:
            return "; the file is left partly written, since putting its old bytes back failed too (" +
                   systemText(note.code) + "); they are kept in " + note.other +
                   ", and opening the file again offers to put them back";
        case Kind::JournalKept:
            return "; the file holds its old bytes again, but the save's journal " + note.other +
                   " could not be removed (" + systemText(note.code) + ") and may be deleted";
        case Kind::TemporaryLeftBehind:
            return "; the temporary file " + note.other + " is left behind (" + systemText(note.code) +
                   ") and may be deleted";
        case Kind::JournalLeftBehind:
            return "; " + note.other + " is left behind (" + systemText(note.code) + ") and may be deleted";
        case Kind::NotInStateFolder: return "; nor in " + note.other + " (" + systemText(note.code) + ")";
        case Kind::PartlyPutBack:
            return "; the file may be left partly put back, and the journal " + note.other + " is kept for another try";
    }
    // A kind the switch does not return for adds nothing.
    return {};
}

}  // namespace

std::string fileErrorReason(const FileError& error) {
    std::string reason = kindReason(error, error.kind, error.code);
    // The reason comes first, then the notes in their stored order. A System error with a
    // TemporaryLeftBehind note reads "<strerror text>; the temporary file <other> is left behind
    // (<strerror text>) and may be deleted".
    for (const FileErrorNote& note : error.notes) reason += noteText(note);
    return reason;
}

std::string fileErrorMessage(const FileError& error) { return error.path + ": " + fileErrorReason(error); }

std::string tableReadBackMessage(const TextFormat& savedAs, const TextFormat& readAs, std::size_t changedLines,
                                 std::size_t firstChangedLine) {
    // The line number is printed as given; its counting base is the caller's.
    const std::string first = " (the first is line " + std::to_string(firstChangedLine) + ")";
    const std::string lines = std::to_string(changedLines) + (changedLines == 1 ? " line" : " lines");
    // When the encoding itself would change, both encodings are named. Otherwise only the saved
    // format's whole name is given.
    if (readAs.encoding != savedAs.encoding)
        return "Saved as " + toUtf8(encodingName(savedAs.encoding)) + ", this table would read back as " +
               toUtf8(encodingName(readAs.encoding)) + ", and " + lines + " of it would change meaning" + first + ".";
    return "Saved as " + toUtf8(formatName(savedAs)) + ", " + lines + " of this table would read back differently" +
           first + ".";
}

std::string tableLoadErrorReason(const TableLoadError& error) {
    switch (error.kind) {
        case TableLoadError::Kind::TooLarge:
            // Shifting by 20 gives whole MiB, rounded down: a limit of 16777216 shows as 16.
            return "it is larger than " + std::to_string(error.limit >> 20) + " MiB, the most a table file may hold";
        case TableLoadError::Kind::Unreadable: return fileErrorReason(error.file);
        case TableLoadError::Kind::OutOfMemory: return "there is not enough memory to hold it";
    }
    // Reached for a kind the switch does not return for.
    return "it cannot be read";
}

std::string tableLoadErrorMessage(const TableLoadError& error) {
    return "Cannot read the table file " + error.path + ":\n" + tableLoadErrorReason(error);
}

std::vector<std::string> tableLoadWarningMessages(const TableLoadWarnings& warnings, std::string_view tableName) {
    // The single name is wrapped in a one-element span. The result therefore equals the
    // several-file form with one file, where inFile never adds a file name.
    const std::string name(tableName);
    return tableLoadWarningMessages(warnings, std::span(&name, 1));
}

std::vector<std::string> tableLoadWarningMessages(const TableLoadWarnings& warnings,
                                                  std::span<const std::string> fileNames) {
    std::vector<std::string> messages;
    std::string name;
    // Names are joined with " + " in the given order: {"a.tbl", "b.tbl"} gives "a.tbl + b.tbl".
    for (const std::string& fileName : fileNames) name += (name.empty() ? "" : " + ") + fileName;
    // Of several files, a line number says whose it is.
    auto inFile = [&](std::size_t file) {
        return fileNames.size() > 1 && file < fileNames.size() ? " of " + fileNames[file] : std::string();
    };
    // What the table does not use, in one message: one line for each kind.
    std::vector<std::string> unused;
    // Each block is written only when its count is non-zero, and only then are its first* fields
    // read.
    if (warnings.unreadLines > 0) {
        std::string unread = std::to_string(warnings.unreadLines) + " line(s) of the table " + name +
                             " are neither entries nor comments and give no byte a meaning; the first is line " +
                             std::to_string(warnings.firstUnreadLine) + inFile(warnings.firstUnreadFile) + ".";
        // The character-first hint is added to the same line, not as a line of its own.
        if (warnings.looksCharacterFirst())
            unread += " It looks like a table written character first (text=$hex), which Tessary does not read.";
        unused.push_back(std::move(unread));
    }
    if (warnings.duplicateKeys > 0)
        unused.push_back(std::to_string(warnings.duplicateKeys) + " entry(ies) of the table " + name +
                         " repeat a key given on an earlier line; the first is " + warnings.firstDuplicateKey +
                         ", on lines " + std::to_string(warnings.firstDuplicateEarlierLine) + " and " +
                         std::to_string(warnings.firstDuplicateLaterLine) + inFile(warnings.firstDuplicateFile) + ".");
    if (warnings.unknownTargets > 0)
        unused.push_back(std::to_string(warnings.unknownTargets) + " table switch(es) of the table " + name +
                         " name a table ID no \"@\" line gives, and are read as plain entries; the first is @" +
                         warnings.firstUnknownTarget + ", on line " + std::to_string(warnings.firstUnknownTargetLine) +
                         inFile(warnings.firstUnknownTargetFile) + ".");
    if (warnings.unnamedTables > 0)
        unused.push_back(std::to_string(warnings.unnamedTables) + " file(s) of the table " + name +
                         " have entries before any \"@\" line: they make a table without an ID, which no switch "
                         "can reach; the first is line " +
                         std::to_string(warnings.firstUnnamedTableLine) + inFile(warnings.firstUnnamedTableFile) +
                         ". Put an \"@ID\" line above them to switch to them.");
    if (warnings.noText) unused.push_back("The table " + name + " gives no byte value a text.");
    // The unused-content lines are joined with "\n" into one message, in the fixed order: unread
    // lines, repeated keys, unknown targets, unnamed tables, no text.
    if (!unused.empty()) {
        std::string message = unused.front();
        for (std::size_t i = 1; i < unused.size(); ++i) message += "\n" + unused[i];
        messages.push_back(std::move(message));
    }
    // Kept as a separate message. kShownTextLimit - 1 characters plus the ellipsis make the shown
    // text kShownTextLimit characters long.
    if (warnings.shortenedTexts > 0)
        messages.push_back(std::to_string(warnings.shortenedTexts) + " byte value(s) of the table " + name +
                           " have a text longer than " + std::to_string(kShownTextLimit) +
                           " characters; the page shows the first " + std::to_string(kShownTextLimit - 1) +
                           " and \u2026.");
    // Empty when no warning count is set and noText is false.
    return messages;
}

}  // namespace tessary
