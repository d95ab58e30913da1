/*
 * Drives CommandProgress with a fake clock and a sink that collects everything written, so each
 * test compares the exact text a terminal would receive. The object takes the sink, whether output
 * is a terminal, and a clock. step(name) returns a reporter fed the share done, and finish()
 * clears the last line shown. Nothing shows until a second has passed, and each whole percent
 * shows once. Off a terminal, step returns a reporter that tests false and the clock is never
 * read. The last test runs each long command through it both ways.
 */
#include "cli/command_progress.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "cli/atlas_command.h"
#include "cli/script_commands.h"
#include "support/temp_folder_fixture.h"

namespace tessary {
namespace {

using std::chrono::milliseconds;
using TimePoint = std::chrono::steady_clock::time_point;

struct ProgressCase {
    const char* name;
    std::vector<std::pair<int, double>> calls;  // milliseconds since the start, share done
    std::string shown;                          // everything written, the clearing included
};

[[maybe_unused]] void PrintTo(const ProgressCase& c, std::ostream* os) { *os << c.name; }

class Progress : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(Progress, ShowsTheShareOnceASecondHasPassed) {
    std::string shown;
    TimePoint now{};
    // The clock returns whatever now holds, so the loop sets the time before each call to the
    // reporter.
    CommandProgress progress([&](std::string_view text) { shown += text; }, true, [&] { return now; });
    const auto step = progress.step("tessary dump");
    for (const auto& [elapsed, percent] : GetParam().calls) {
        now = TimePoint{} + milliseconds(elapsed);
        step(percent);
    }
    progress.finish();
    EXPECT_EQ(shown, GetParam().shown);
}

// EachWholePercentOnce: nothing shows at 500 ms. At exactly 1000 ms, 10.4 shows as 10%. At 1100
// ms, 10.9 also rounds down to 10 and is not written again. finish writes \r, then 18 spaces for
// the 18 characters of "tessary dump: 100%", then \r. AShorterLineCoversTheLonger: the 7% line is
// padded with two spaces to the width of the 100% line, but finish clears only the 16 characters
// of the unpadded text.
INSTANTIATE_TEST_SUITE_P(
    Calls, Progress,
    ::testing::Values(ProgressCase{"QuickCommandShowsNothing", {{0, 10}, {400, 60}, {999, 100}}, ""},
                      ProgressCase{"EachWholePercentOnce",
                                   {{500, 5}, {1000, 10.4}, {1100, 10.9}, {1500, 100}},
                                   "\rtessary dump: 10%\rtessary dump: 100%\r" + std::string(18, ' ') + "\r"},
                      ProgressCase{"AShorterLineCoversTheLonger",
                                   {{2000, 100}, {2100, 7}},
                                   "\rtessary dump: 100%\rtessary dump: 7%  \r" + std::string(16, ' ') + "\r"}),
    [](const ::testing::TestParamInfo<ProgressCase>& row) { return std::string(row.param.name); });

TEST(Progress, NothingWhenNotATerminal) {
    std::string shown;
    int clockReads = 0;
    CommandProgress progress([&](std::string_view text) { shown += text; }, false,
                             [&] {
                                 ++clockReads;
                                 return TimePoint{} + std::chrono::hours(1);
                             });
    // A reporter that tests false lets a command skip its progress work. The clock count of zero
    // shows that nothing is timed.
    EXPECT_FALSE(progress.step("tessary atlas"));
    progress.finish();
    EXPECT_EQ(shown, "");
    EXPECT_EQ(clockReads, 0);
}

// Each long command reports its steps; its own messages stay in err.
class CommandsShowProgress : public testing::TempFolderTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(CommandsShowProgress, OnTheTerminalOnly) {
    // A 32-byte ROM with two texts, each ending in 00, in its first six bytes. The table, script,
    // atlas file and block file below all describe those texts, so each command works on the same
    // bytes.
    const std::string rom = writeFile("game.nes", std::string("AB\0CA\0", 6) + std::string(26, '\xEE'));
    const std::string table = writeFile("game.tbl", "41=A\n42=B\n43=C\n/00=<end>\n");
    const std::string script = writeFile("script.txt", "Start: 0 End: 6\r\n\r\nBA<end>AC<end>");
    const std::string atlas = writeFile(
        "atlas.txt", "#VAR(T, TABLE)\n#ADDTBL(\"game.tbl\", T)\n#ACTIVETBL(T)\n#JMP(0, 5)\nBA<end>\nAC<end>\n");
    const std::string commands = writeFile("commands.txt",
                                           "#BLOCK NAME: one\n#TYPE: NORMAL\n#METHOD: RAW\n#SCRIPT START: $0\n"
                                           "#SCRIPT STOP: $5\n#TABLE: game.tbl\n#END BLOCK\n");
    const std::string command = GetParam();
    const std::string output = pathOf("out.txt");
    std::vector<std::string_view> args;
    if (command == "dump") args = {"dump", rom, table, "0", "6", "-o", output};
    if (command == "insert") args = {"insert", rom, table, script, "0", "6"};
    if (command == "atlas") args = {"atlas", rom, atlas};
    if (command == "cartographer") args = {"cartographer", rom, commands, output};

    // Each command runs twice, with fresh out and err and a fresh clock, once as a terminal and
    // once not.
    for (const bool terminal : {true, false}) {
        std::string shown;
        std::string out;
        std::string err;
        TimePoint now{};
        // Every look at the clock finds another 600 ms gone.
        CommandProgress progress([&](std::string_view text) { shown += text; }, terminal,
                                 [&] {
                                     now += milliseconds(600);
                                     return now;
                                 });
        const int status = command == "atlas" || command == "cartographer"
                               ? runAtlasCommand(args, out, err, &progress)
                               : runScriptCommand(args, out, err, &progress);
        progress.finish();
        EXPECT_EQ(status, kCommandDone) << err;
        EXPECT_EQ(err.find('%'), std::string::npos) << err;
        if (terminal) {
            const std::string last = "\rtessary " + command + ": 100%";
            EXPECT_NE(shown.find(last), std::string::npos) << shown;
            // The clearing is as long as the last line without its leading \r.
            EXPECT_TRUE(shown.ends_with("\r" + std::string(last.size() - 1, ' ') + "\r")) << shown;
        } else {
            EXPECT_EQ(shown, "");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, CommandsShowProgress, ::testing::Values("dump", "insert", "atlas", "cartographer"),
                         [](const ::testing::TestParamInfo<const char*>& row) { return std::string(row.param); });

}  // namespace
}  // namespace tessary
