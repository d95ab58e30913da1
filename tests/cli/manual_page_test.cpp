#include "cli/manual_page.h"

#include <gtest/gtest.h>

#include <sstream>

#include "cli/atlas_command.h"
#include "cli/command_line.h"
#include "cli/script_commands.h"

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

}  // namespace
}  // namespace tessary
