/*
 * Builds the tessary(1) page as roff text. It begins with a title line carrying the version and a
 * synopsis made from the top-level help. Then comes one subsection per command holding that
 * command's help. Every text is kept as no-fill lines, so the help's own layout survives.
 */
#include "cli/manual_page.h"

#include <sstream>

#include "cli/atlas_command.h"
#include "cli/cartographer_command.h"
#include "cli/command_line.h"
#include "cli/script_commands.h"
#include "patches/patch_commands.h"

namespace tessary {
namespace {

// A line as roff shows it: backslashes escaped, a leading "." or "'" kept as text.
std::string roffLine(const std::string& line) {
    // roff reads a line starting with "." or "'" as a request; the zero-width "\&" in front makes
    // it text.
    std::string shown = line.starts_with('.') || line.starts_with('\'') ? "\\&" : "";
    for (const char c : line) {
        // A backslash becomes \e, so roff prints it rather than starting an escape, and "-"
        // becomes \-, so options show a true minus sign.
        if (c == '\\')
            shown += "\\e";
        else if (c == '-')
            shown += "\\-";
        else
            shown += c;
    }
    return shown;
}

std::string preformatted(const std::string& text) {
    std::string page = ".nf\n";
    std::istringstream lines(text);
    // getline drops each newline and one is added after escaping, so the help's final newline
    // gives no empty line.
    for (std::string line; std::getline(lines, line);) page += roffLine(line) + "\n";
    return page + ".fi\n";
}

}  // namespace

std::string manualPage() {
    // versionText ends in a newline; its last character is cut so the version fits inside the
    // quoted title field.
    std::string page = ".TH TESSARY 1 \"\" \"" + roffLine(versionText().substr(0, versionText().size() - 1)) +
                       "\" \"User Commands\"\n"
                       ".SH NAME\n"
                       "tessary \\- edit the text of game images (ROMs) through their character tables\n"
                       ".SH SYNOPSIS\n";
    page += preformatted(helpText());
    const std::pair<const char*, std::string> commands[] = {
        {"tessary dump", dumpHelpText()},   {"tessary insert", insertHelpText()},
        {"tessary atlas", atlasHelpText()}, {"tessary cartographer", cartographerHelpText()},
        {"tessary patch", patchHelpText()}, {"tessary apply", applyHelpText()},
    };
    page += ".SH COMMANDS\n";
    for (const auto& [name, help] : commands) page += ".SS " + std::string(name) + "\n" + preformatted(help);
    return page;
}

}  // namespace tessary
