#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "app/frm_main.h"
#include "app/qt_application.h"
#include "cli/atlas_command.h"
#include "cli/command_line.h"
#include "cli/script_commands.h"
#include "patches/patch_commands.h"
#include "ui/qt_dialog_service.h"

namespace {

// Writes a command's output and messages. A full disk or closed pipe on standard output
// fails the command: what was asked for never arrived.
int finish(const std::string& out, const std::string& err, int status) {
    // A script may be UTF-16: written whole, zero bytes included.
    const bool written = std::fwrite(out.data(), 1, out.size(), stdout) == out.size() && std::fflush(stdout) == 0 &&
                         std::ferror(stdout) == 0;
    std::fputs(err.c_str(), stderr);
    if (written) return status;
    std::fputs("standard output could not be written\n", stderr);
    return tessary::kCommandRefused;
}

// Progress of a long command, on standard error when a person watches it there.
void showOnStandardError(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

}  // namespace

int main(int argc, char* argv[]) {
    // Read before any window exists, so --help and --version work without a display.
    const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const tessary::CommandLine line = tessary::parseCommandLine(args);
    switch (line.action) {
        case tessary::CommandLine::Action::Help: return finish(tessary::helpText(), {}, 0);
        case tessary::CommandLine::Action::Version: return finish(tessary::versionText(), {}, 0);
        case tessary::CommandLine::Action::Error:
            std::fprintf(stderr, "%s\n", line.error.c_str());
            return tessary::kUsageExitStatus;
        case tessary::CommandLine::Action::Patch: {
            std::string out;
            std::string err;
            const int status = tessary::runPatchCommand(args, out, err);
            return finish(out, err, status);
        }
        case tessary::CommandLine::Action::Script: {
            std::string out;
            std::string err;
            tessary::CommandProgress progress(showOnStandardError, ::isatty(STDERR_FILENO) == 1);
            const int status = tessary::runScriptCommand(args, out, err, &progress);
            progress.finish();
            return finish(out, err, status);
        }
        case tessary::CommandLine::Action::Atlas: {
            std::string out;
            std::string err;
            tessary::CommandProgress progress(showOnStandardError, ::isatty(STDERR_FILENO) == 1);
            const int status = tessary::runAtlasCommand(args, out, err, &progress);
            progress.finish();
            return finish(out, err, status);
        }
        case tessary::CommandLine::Action::Run: break;
    }

    // Qt reads its own options (-platform, -display ...) from what is left; the files were
    // taken above and are not options.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    tessary::TessaryApplication app(qtArgc, qtArgv);
    QApplication::setApplicationName(QStringLiteral("Tessary"));
    // Controls are placed in twips for an 8-point face; a larger one clips their captions.
    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(8);
    QApplication::setFont(font);
    tessary::QtDialogService dialogs;
    tessary::frmMain window(dialogs);
    app.setOutOfMemoryHandler([&dialogs] {
        dialogs.message(
            QStringLiteral("There was not enough memory to finish the last command, so it was stopped. "
                           "Your edits are kept: save them now."));
    });
    // The paths stay the system's bytes from here to open(): a name need not be UTF-8.
    if (!window.startUp(line.rom, line.table)) return 0;
    return QApplication::exec();
}
