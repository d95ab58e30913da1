/*
 * Reads the program's command line into a CommandLine. A first argument naming a command decides
 * the action alone and nothing more is read, since that command reads its own arguments. Otherwise
 * options are read up to "--", and up to two file names, the first becoming the ROM and the second
 * the table. helpText and versionText give the text --help and --version print, the version coming
 * from TESSARY_VERSION when the build defines it.
 */
#include "cli/command_line.h"

#include <vector>

#ifndef TESSARY_VERSION
// A build that defines no version still compiles, and versionText then says "unknown".
#define TESSARY_VERSION "unknown"
#endif

namespace tessary {

// Only the first argument is checked for a command name, before any option is read: "tessary
// --help patch" shows the help, and "tessary -- patch" reaches the loop and opens a ROM named
// patch.
CommandLine parseCommandLine(std::span<const std::string_view> args) {
    CommandLine line;
    // For a command, rom, table and error are left empty.
    if (!args.empty() && (args.front() == "patch" || args.front() == "apply")) {
        line.action = CommandLine::Action::Patch;
        return line;
    }
    if (!args.empty() && (args.front() == "dump" || args.front() == "insert")) {
        line.action = CommandLine::Action::Script;
        return line;
    }
    // Both names give the same action, so only the first argument still tells them apart.
    if (!args.empty() && (args.front() == "atlas" || args.front() == "cartographer")) {
        line.action = CommandLine::Action::Atlas;
        return line;
    }
    std::vector<std::string_view> files;
    bool options = true;
    // Options are read only until "--"; after it every argument, even "--help" or one starting
    // with "-", is a file name.
    for (const std::string_view arg : args) {
        if (options && arg == "--") {
            options = false;
        } else if (options && (arg == "--help" || arg == "-h")) {
            line.action = CommandLine::Action::Help;
            return line;
        } else if (options && arg == "--version") {
            line.action = CommandLine::Action::Version;
            return line;
        } else if (options && arg.size() > 1 && arg.front() == '-') {
            line.action = CommandLine::Action::Error;
            line.error = "tessary: unknown option '" + std::string(arg) + "' (see tessary --help)";
            return line;
        } else {
            files.push_back(arg);
        }
    }
    // The count is checked only after the whole loop, so a later --help still wins: "tessary a b c
    // --help" shows the help instead of this error.
    if (files.size() > 2) {
        line.action = CommandLine::Action::Error;
        line.error = "tessary: too many files: give a ROM and at most one table (see tessary --help)";
        return line;
    }
    // An empty name, as from an empty quoted argument, is refused, because an empty rom or table
    // means "ask with the dialog".
    for (const std::string_view file : files) {
        if (file.empty()) {
            line.action = CommandLine::Action::Error;
            line.error = "tessary: an empty file name was given (see tessary --help)";
            return line;
        }
    }
    // With one file only the ROM is set and the table is asked for; with none both are asked for.
    if (!files.empty()) line.rom = files[0];
    if (files.size() > 1) line.table = files[1];
    return line;
}

std::string helpText() {
    return "Usage: tessary [OPTION]... [ROM [TABLE]]\n"
           "  or:  tessary patch ORIGINAL MODIFIED -o PATCH\n"
           "  or:  tessary apply PATCH ROM [-o OUT]\n"
           "  or:  tessary dump ROM TABLE START END [-o SCRIPT] [-t FILE]...\n"
           "  or:  tessary insert ROM TABLE SCRIPT START [END] [--yes] [--fewest-bytes]\n"
           "                      [-t FILE]...\n"
           "  or:  tessary atlas ROM SCRIPT... [--yes]\n"
           "  or:  tessary cartographer ROM COMMANDS OUT [-s|-m]\n"
           "Edit the text of a game image (ROM) through its character table (.tbl).\n"
           "\n"
           "A ROM given here opens without the Open ROM dialog, and a table without the\n"
           "Open Table dialog; whatever is not given is asked for.\n"
           "\n"
           "  -h, --help     show this help and exit\n"
           "      --version  show the version and exit\n"
           "      --         end of options: the names after it are files\n"
           "\n"
           "tessary patch writes a BPS or IPS patch (by PATCH's extension) that turns\n"
           "ORIGINAL into MODIFIED; tessary apply applies one to ROM, or to a new file OUT.\n"
           "See tessary patch --help and tessary apply --help.\n"
           "\n"
           "tessary dump writes a range of ROM as a script, as Script Dump does; tessary\n"
           "insert writes a script's bytes into ROM, as Script Insert does, and saves it.\n"
           "Offsets: 0x1F, $1F and 1Fh are hex, plain digits decimal. See tessary dump\n"
           "--help and tessary insert --help.\n"
           "\n"
           "tessary atlas runs Atlas command files (#JMP, #W16 ...) over ROM, inserting\n"
           "their text and pointers. See tessary atlas --help. tessary cartographer dumps\n"
           "text by Cartographer command files, as scripts Atlas can insert back. See\n"
           "tessary cartographer --help.\n"
           "\n"
           "A ROM named like a command (patch, apply, dump, insert, atlas, cartographer)\n"
           "opens with tessary -- patch.\n";
}

std::string versionText() { return std::string("tessary ") + TESSARY_VERSION + "\n"; }

}  // namespace tessary
