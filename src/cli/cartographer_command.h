#pragma once
// tessary cartographer ROM COMMANDS OUT [-s|-m]: dumps the blocks a Cartographer command file
// names into one script, or one script per block; the ROM is only read.
#include <span>
#include <string>
#include <string_view>

#include "cli/command_progress.h"

namespace tessary {

// args: the arguments after the program's name, "cartographer" first. Problems go to err as
// "FILE:LINE: text", the scripts written to out.
[[nodiscard]] int runCartographerCommand(std::span<const std::string_view> args, std::string& out, std::string& err,
                                         CommandProgress* progress = nullptr);

// The name block n (from 1) is written to with -m: OUT's name with "_001" before its extension
// (".txt" when it has none).
std::string blockScriptName(const std::string& out, std::size_t block);

std::string cartographerHelpText();

}  // namespace tessary
