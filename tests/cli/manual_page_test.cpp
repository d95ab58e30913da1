#include "cli/manual_page.h"

#include <gtest/gtest.h>

#include <sstream>

#include "cli/atlas_command.h"
#include "cli/cartographer_command.h"
#include "cli/command_line.h"
#include "cli/script_commands.h"
#include "patches/patch_commands.h"

namespace tessary {
namespace {

// Every line of the page is a macro the page uses or text: a help line starting with "." or
// "'" would otherwise be read as a request and vanish.
TEST(ManualPage, HoldsEveryHelpTextAsText) {
    const std::string page = manualPage();
    std::istringstream lines(page);
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with('.') && !line.starts_with('\'')) continue;
        const std::string macro = line.substr(0, line.find(' '));
        EXPECT_TRUE(macro == ".TH" || macro == ".SH" || macro == ".SS" || macro == ".nf" || macro == ".fi") << line;
    }
    for (const std::string& usage : {std::string("Usage: tessary [OPTION]"), std::string("Usage: tessary dump ROM"),
                                     std::string("Usage: tessary insert ROM"), std::string("Usage: tessary atlas ROM"),
                                     std::string("Usage: tessary cartographer ROM"),
                                     std::string("Usage: tessary patch ORIGINAL"), std::string("Usage: tessary apply")})
        EXPECT_NE(page.find(usage), std::string::npos) << usage;
    // Dashes and backslashes are escaped so that they print as themselves.
    EXPECT_NE(page.find("\\-\\-yes"), std::string::npos);
    EXPECT_EQ(page.find(" --yes"), std::string::npos);
}

// The usage that starts at from in help, with the indented lines that carry it on, its blanks
// as one space.
std::string usageAt(const std::string& help, std::size_t from) {
    std::string usage;
    bool blank = false;
    for (std::size_t at = from; at < help.size(); ++at) {
        const bool lineEnd = help[at] == '\n';
        if (lineEnd && (help.compare(at + 1, 2, "  ") != 0 || help.compare(at + 1, 6, "  or: ") == 0)) break;
        if (lineEnd || help[at] == ' ') {
            blank = true;
            continue;
        }
        if (blank && !usage.empty()) usage += ' ';
        blank = false;
        usage += help[at];
    }
    return usage;
}

// The general help lists each command with every option its own help gives.
TEST(ManualPage, TheGeneralHelpGivesEachCommandsOwnUsage) {
    const std::string general = helpText();
    for (const std::string& own : {dumpHelpText(), insertHelpText(), atlasHelpText(), cartographerHelpText(),
                                   patchHelpText(), applyHelpText()}) {
        const std::string usage = usageAt(own, own.find("tessary "));
        const std::size_t listed = general.find("or:  " + usage.substr(0, usage.find(' ', 8)) + " ");
        ASSERT_NE(listed, std::string::npos) << usage;
        EXPECT_EQ(usageAt(general, listed + 5), usage);
    }
}

}  // namespace
}  // namespace tessary
