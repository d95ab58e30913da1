/*
 * Checks that parseCommandLine picks the right action from each table row and fills the ROM and
 * table paths, and that helpText and versionText open as expected. Every row also checks that the
 * error text is set exactly when the action is Error, and that it fits on one line.
 */
#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace tessary {
namespace {

// One row: args are the words after the program name. rom and table stay empty wherever the action
// is not a plain run.
struct LineCase {
    const char* name;
    std::vector<std::string_view> args;
    CommandLine::Action action;
    std::string rom;
    std::string table;
};

[[maybe_unused]] void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class CommandLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(CommandLineTest, ReadsTheFilesAndOptions) {
    const LineCase& c = GetParam();
    const CommandLine line = parseCommandLine(c.args);
    EXPECT_EQ(line.action, c.action);
    EXPECT_EQ(line.rom, c.rom);
    EXPECT_EQ(line.table, c.table);
    EXPECT_EQ(line.error.empty(), c.action != CommandLine::Action::Error);
    EXPECT_EQ(line.error.find('\n'), std::string::npos);
}

using A = CommandLine::Action;
// A help flag wins even after a file and leaves rom empty. Only the first word picks a command, so
// apply as the second word is a table. After -- every word is a file, even a dashed word or a
// command word, and a lone - is a file too. An empty name or a third file is an error. A command
// word hands the rest to its command, so apply --help is Patch.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineTest,
    testing::Values(LineCase{"Nothing", {}, A::Run, "", ""}, LineCase{"RomOnly", {"game.nes"}, A::Run, "game.nes", ""},
                    LineCase{"RomAndTable", {"game.nes", "game.tbl"}, A::Run, "game.nes", "game.tbl"},
                    LineCase{"Help", {"--help"}, A::Help, "", ""},
                    LineCase{"ShortHelp", {"game.nes", "-h"}, A::Help, "", ""},
                    LineCase{"Version", {"--version"}, A::Version, "", ""},
                    LineCase{"UnknownOption", {"--fast", "game.nes"}, A::Error, "", ""},
                    LineCase{"UnknownShortOption", {"-x"}, A::Error, "", ""},
                    LineCase{"ThreeFiles", {"a", "b", "c"}, A::Error, "", ""},
                    LineCase{"EmptyName", {""}, A::Error, "", ""}, LineCase{"DashIsAFile", {"-"}, A::Run, "-", ""},
                    LineCase{"PatchCommand", {"patch", "a", "b", "-o", "c.bps"}, A::Patch, "", ""},
                    LineCase{"ApplyCommand", {"apply", "--help"}, A::Patch, "", ""},
                    LineCase{"CartographerCommand", {"cartographer", "a", "b", "c"}, A::Atlas, "", ""},
                    LineCase{"RomNamedPatch", {"--", "patch"}, A::Run, "patch", ""},
                    LineCase{"TableNamedApply", {"game.nes", "apply"}, A::Run, "game.nes", "apply"},
                    LineCase{
                        "DashedNamesAfterEndOfOptions", {"--", "-game.nes", "--help"}, A::Run, "-game.nes", "--help"}),
    [](const testing::TestParamInfo<LineCase>& row) { return std::string(row.param.name); });

TEST(CommandLine, HelpAndVersionSayWhatTheyAre) {
    EXPECT_NE(helpText().find("Usage: tessary"), std::string::npos);
    // rfind at position 0 is a starts-with test: the version line opens with the program name.
    EXPECT_EQ(versionText().rfind("tessary ", 0), 0u);
    EXPECT_EQ(versionText().find("unknown"), std::string::npos);
}

}  // namespace
}  // namespace tessary
