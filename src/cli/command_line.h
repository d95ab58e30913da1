#pragma once
// The program's command line: tessary [ROM [TABLE]], --help, --version, and the commands
// tessary patch ... and tessary apply ... (run by runPatchCommand, without a window), and
// tessary dump ... and tessary insert ... (runScriptCommand, script_commands.h), and
// tessary atlas ... and tessary cartographer ... (runAtlasCommand, atlas_command.h).
#include <span>
#include <string>
#include <string_view>

namespace tessary {

struct CommandLine {
    enum class Action { Run, Help, Version, Error, Patch, Script, Atlas };
    Action action = Action::Run;
    std::string rom;    // empty: ask with the Open ROM dialog
    std::string table;  // empty: ask with the Open Table dialog
    std::string error;  // one line, for Action::Error
};

// args: the arguments after the program's name. "--" ends the options, so a file whose name
// starts with "-" can be given after it. A first argument "patch" or "apply" is a command
// (Action::Patch), so are "dump" and "insert" (Action::Script) and "atlas" and "cartographer" (Action::Atlas);
// "tessary -- patch" opens a ROM named patch.
CommandLine parseCommandLine(std::span<const std::string_view> args);

std::string helpText();
std::string versionText();

// Exit status for a command line that could not be read.
inline constexpr int kUsageExitStatus = 2;

}  // namespace tessary
