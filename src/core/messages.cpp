#include "core/messages.h"

namespace tessary {

std::string fileErrorReason(const FileError& error) { return error.reason; }

std::string fileErrorMessage(const FileError& error) { return error.path + ": " + fileErrorReason(error); }

std::string tableLoadErrorMessage(const TableLoadError& error) {
    std::string reason;
    switch (error.kind) {
        case TableLoadError::Kind::TooLarge:
            reason = "it is larger than " + std::to_string(error.limit >> 20) + " MiB, the most a table file may hold";
            break;
        case TableLoadError::Kind::Unreadable: reason = fileErrorReason(error.file); break;
        case TableLoadError::Kind::OutOfMemory: reason = "there is not enough memory to hold it"; break;
    }
    return "Cannot read the table file " + error.path + ":\n" + reason;
}

std::vector<std::string> tableLoadWarningMessages(const TableLoadWarnings& warnings, std::string_view tableName) {
    std::vector<std::string> messages;
    const std::string name(tableName);
    if (warnings.unreadLines > 0)
        messages.push_back(std::to_string(warnings.unreadLines) + " line(s) of the table " + name +
                           " are neither entries nor comments and give no byte a meaning; the first is line " +
                           std::to_string(warnings.firstUnreadLine) + ".");
    if (warnings.shortenedTexts > 0)
        messages.push_back(std::to_string(warnings.shortenedTexts) + " byte value(s) of the table " + name +
                           " have a text longer than " + std::to_string(kShownTextLimit) +
                           " characters; the page shows the first " + std::to_string(kShownTextLimit - 1) +
                           " and \u2026.");
    return messages;
}

}  // namespace tessary
