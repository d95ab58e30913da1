#pragma once
// The command line's script commands, run before any window exists:
//   tessary dump ROM TABLE START END [-o SCRIPT]    (a range as Script Dump writes it)
//   tessary insert ROM TABLE SCRIPT START [END]     (as Script Insert, then saved)
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_progress.h"

namespace tessary {

// Exit statuses shared by the commands: done; refused or failed (a message per problem);
// the command line could not be read (kUsageExitStatus in command_line.h).
inline constexpr int kCommandDone = 0;
inline constexpr int kCommandRefused = 1;

// An offset as the commands take it: "0x1F", "$1F" and "1Fh" (either case) are hex, plain
// digits decimal. Nothing for any other text, or a value beyond the largest offset.
std::optional<std::uint64_t> parseOffset(std::string_view text);

struct ScriptCommandLine {
    enum class Command { Dump, Insert };
    Command command = Command::Dump;
    std::string rom;
    std::string table;
    std::vector<std::string> moreTables;  // --table: more files of the table, read after TABLE
    std::string script;                   // dump: -o's file, empty for standard output; insert: the script
    std::string startText;
    std::string endText;  // empty: insert writes the script's bytes, however many
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    bool yes = false;          // insert: write even what the window would ask about
    bool fewestBytes = false;  // insert: read texts by the fewest bytes
    bool help = false;
    std::string error;  // a usage error, one line
};

// args: the arguments after the program's name, "dump" or "insert" first.
ScriptCommandLine parseScriptCommand(std::span<const std::string_view> args);

// Writes the script (dump without -o) or what was done to out, each problem to err, one line
// each: "FILE:LINE:COLUMN: text", or "FILE: text" when there is no line.
// progress, when given, shows how far the dump or insert has got.
[[nodiscard]] int runScriptCommand(std::span<const std::string_view> args, std::string& out, std::string& err,
                                   CommandProgress* progress = nullptr);

std::string dumpHelpText();
std::string insertHelpText();

// A file a command reads, and what it is to the user ("ROM", "table" ...).
struct CommandInput {
    std::string_view path;
    std::string_view what;
};

// "OUT: is also the ROM; nothing was written" when out is the same file as an input (by any
// name or link), or empty. An output that does not exist yet is no input.
std::string sameFileRefusal(const std::string& out, std::span<const CommandInput> inputs);

}  // namespace tessary
