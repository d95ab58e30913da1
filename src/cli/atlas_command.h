#pragma once
// tessary atlas ROM SCRIPT... [--yes]: runs Atlas command files over the ROM and saves it as
// a save in the window does, only when every file ran without a problem.
#include <span>
#include <string>
#include <string_view>

#include "cli/command_progress.h"

namespace tessary {

// args: the arguments after the program's name, "atlas" first ("cartographer" first runs
// runCartographerCommand, cartographer_command.h). Each block's summary and each
// problem go to err, one line each ("FILE:LINE: text"); what was saved to out.
// progress, when given, shows how far the run has got.
[[nodiscard]] int runAtlasCommand(std::span<const std::string_view> args, std::string& out, std::string& err,
                                  CommandProgress* progress = nullptr);

std::string atlasHelpText();

}  // namespace tessary
