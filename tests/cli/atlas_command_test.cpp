#include "cli/atlas_command.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/script_commands.h"
#include "support/temp_folder_fixture.h"

namespace tessary {
namespace {

class AtlasCommand : public testing::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        std::filesystem::create_directory(m_folder / "text");
        // Bytes $41 to $43 are A to C and $00 is <end>, so "AB<end>" encodes as 41 42 00.
        writeFile("text/game.tbl", "41=A\n42=B\n43=C\n/00=<end>\n");
        // A NES image: the header, then 32 KiB at $8000 whose first bytes are a pointer table.
        rom = writeFile("game.nes", std::string(16, 'H') + std::string(0x8000, '\xEE'));
    }
    // Each call clears out and err first, so a check sees only that run's report; "atlas" goes in
    // front of the arguments as the subcommand word.
    int run(std::vector<std::string_view> args) {
        out.clear();
        err.clear();
        args.insert(args.begin(), "atlas");
        return runAtlasCommand(args, out, err);
    }
    // Every call writes over the same text/script.txt, so a path taken earlier now holds the
    // newest body.
    std::string script(const std::string& body) {
        return writeFile("text/script.txt",
                         "#VAR(T, TABLE)\n#ADDTBL(\"game.tbl\", T)\n#ACTIVETBL(T)\n"
                         "#HDR($-7FF0)\n" +
                             body);
    }
    std::string rom;
    std::string out;
    std::string err;
};

TEST_F(AtlasCommand, WritesTextAndPointersIntoTheSameFile) {
    // $40 + $7FF0 = $8030, and the second string starts three bytes on, at $43, so its pointer is
    // $8033; both pointers go little-endian at $10 and $12.
    const std::string path = script("#JMP($40, $4F)\n#W16($10)\nAB<end>\n#W16($12)\nCA<end>\n");
    // A hard link shares the ROM's file, so link.nes shows the new bytes only if the command
    // writes into that file in place rather than putting a new file under the name.
    ASSERT_EQ(::link(rom.c_str(), pathOf("link.nes").c_str()), 0);
    ASSERT_EQ(run({rom, path}), kCommandDone) << err;
    const std::string bytes = contents(pathOf("link.nes"));
    EXPECT_EQ(bytes.substr(0x10, 4), std::string("\x30\x80\x33\x80", 4));
    // Byte $46 keeps its $EE, so nothing past the second <end> is touched.
    EXPECT_EQ(bytes.substr(0x40, 7), std::string("AB\0CA\0\xEE", 7));
    EXPECT_EQ(err, path + ":5: block at $40 to $4F: 6 bytes written, 10 bytes of space remaining\n");
    // Ten changed bytes: four pointer bytes and six text bytes.
    EXPECT_EQ(out, rom + ": 10 bytes changed\n");
}

TEST_F(AtlasCommand, RefusesAProblemAndWritesWhatFitsOnlyWithYes) {
    const std::string original = contents(rom);
    const std::string overflowing = script("#JMP($40, $43)\nAB<end>\nCAB<end>\n");
    EXPECT_EQ(run({rom, overflowing}), kCommandRefused);
    EXPECT_NE(err.find(overflowing + ":7:1: this string does not fit"), std::string::npos) << err;
    EXPECT_NE(err.find(rom + ": nothing was written (give --yes"), std::string::npos) << err;
    EXPECT_EQ(contents(rom), original);

    // With --yes the run writes what fits, so C lands at $43, the rest of that string is dropped
    // and $44 keeps its $EE.
    EXPECT_EQ(run({"--yes", rom, overflowing}), kCommandDone) << err;
    EXPECT_EQ(contents(rom).substr(0x40, 5), std::string("AB\0C\xEE", 5));

    // This problem is refused even with --yes, here given after the files, and the ROM stays as
    // the last run left it.
    const std::string unknown = script("#JMP($40)\n#AUTOWRITE(T, \"<end>\")\nAB\n");
    const std::string before = contents(rom);
    EXPECT_EQ(run({rom, unknown, "--yes"}), kCommandRefused);
    EXPECT_NE(err.find(unknown + ":6: #AUTOWRITE"), std::string::npos) << err;
    EXPECT_EQ(contents(rom), before);
}

// A pointer list's file is found beside the command file, as its tables are.
TEST_F(AtlasCommand, ReadsAPointerListBesideTheScript) {
    // The run skips the // line, so $10 and $14 are the only places in the list.
    writeFile("text/places.txt", "// the menu's pointers\n$10\n$14\n");
    // #AUTOWRITE writes the list's next place each time an <end> closes a string, so AB gets $10
    // and C gets $14.
    const std::string path = script(
        "#VAR(P, CUSTOMPOINTER)\n#CREATEPTR(P, \"LINEAR\", 0, 16)\n#VAR(L, POINTERLIST)\n"
        "#PTRLIST(L, \"places.txt\", P)\n#AUTOWRITE(L, \"<end>\")\n#JMP($40)\nAB<end>C<end>\n");
    ASSERT_EQ(run({rom, path}), kCommandDone) << err;
    // $12 and $13 lie between the two places and keep their $EE.
    EXPECT_EQ(contents(rom).substr(0x10, 6), std::string("\x30\x80\xEE\xEE\x33\x80", 6));

    const std::string missing = script(
        "#VAR(L, POINTERLIST)\n#VAR(P, CUSTOMPOINTER)\n"
        "#CREATEPTR(P, \"LINEAR\", 0, 16)\n#PTRLIST(L, \"none.txt\", P)\n");
    EXPECT_EQ(run({rom, missing}), kCommandRefused);
    EXPECT_NE(err.find(missing + ":8: #PTRLIST: " + pathOf("text/none.txt") + ": "), std::string::npos) << err;
}

// Text into one file beside the script, pointers into another and into the ROM named from there.
TEST_F(AtlasCommand, WritesOtherFilesBesideTheScript) {
    const std::string data = writeFile("text/data.bin", std::string(8, '\xDD'));
    const std::string pointers = writeFile("text/ptrs.bin", std::string(4, '\xCC'));
    struct stat before {};
    ASSERT_EQ(::stat(data.c_str(), &before), 0);
    // Text goes into data.bin at 2. Both #W16 lines stand before the one string, so ptrs.bin at 0
    // and the ROM at $10 each get its pointer: 2 + $7FF0 = $7FF2.
    const std::string path = script(
        "#SETTARGETFILE(\"data.bin\")\n#JMP(2)\n#SETPTRFILE(\"ptrs.bin\")\n#W16(0)\n#SETPTRFILE(\"../game.nes\")\n"
        "#W16($10)\nAB<end>\n");
    ASSERT_EQ(run({rom, path}), kCommandDone) << err;
    EXPECT_EQ(contents(data), std::string("\xDD\xDD"
                                          "AB\0\xDD\xDD\xDD",
                                          8));
    EXPECT_EQ(contents(pointers), std::string("\xF2\x7F\xCC\xCC", 4));
    EXPECT_EQ(contents(rom).substr(0x10, 3), std::string("\xF2\x7F\xEE", 3));
    struct stat after {};
    ASSERT_EQ(::stat(data.c_str(), &after), 0);
    // An unchanged inode shows that data.bin was written in place, not replaced.
    EXPECT_EQ(after.st_ino, before.st_ino);
    const auto real = [](const std::string& name) { return std::filesystem::canonical(name).string(); };
    // The ROM is reported under the name it was given, and the other files under their canonical
    // paths.
    EXPECT_EQ(
        out, rom + ": 2 bytes changed\n" + real(data) + ": 3 bytes changed\n" + real(pointers) + ": 2 bytes changed\n");
}

// A pointer one command file writes into the text another writes is refused, whichever runs first.
TEST_F(AtlasCommand, RefusesAPointerInTheTextOfAnotherCommandFile) {
    const std::string prefix = "#VAR(T, TABLE)\n#ADDTBL(\"game.tbl\", T)\n#ACTIVETBL(T)\n";
    // The block on the first line, after a byte order mark.
    const std::string text = writeFile("text/text.txt", "\xEF\xBB\xBF#JMP($40)\n" + prefix + "ABCABC<end>\n");
    const std::string pointer = writeFile("text/pointer.txt", prefix + "#JMP($60)\n#W16($42)\nAB<end>\n");
    const std::string original = contents(rom);
    const struct {
        std::vector<std::string_view> files;
        std::string why;
    } cases[] = {
        {{text, pointer}, "it would overwrite the text there"},
        {{pointer, text}, "the text would overwrite it"},
    };
    // Both orders name the same line and area but give different reasons, and neither run writes
    // the ROM.
    for (const auto& [files, why] : cases) {
        std::vector<std::string_view> args{rom};
        args.insert(args.end(), files.begin(), files.end());
        EXPECT_EQ(run(args), kCommandRefused) << err;
        EXPECT_NE(err.find(pointer +
                           ":5: the pointer written here at $42 to $43 lies in the text area $40 to $46 of "
                           "#JMP at " +
                           text + ":1: " + why),
                  std::string::npos)
            << err;
        EXPECT_NE(err.find(rom + ": nothing was written"), std::string::npos) << err;
        EXPECT_EQ(contents(rom), original);
    }
}

// A ROM the run left as it was is not written, so it may be read-only.
TEST_F(AtlasCommand, LeavesAnUnchangedRomAlone) {
    const std::string data = writeFile("text/data.bin", std::string(4, '\xDD'));
    // Writing a read-only ROM would fail, so a successful run shows that an unchanged ROM is
    // skipped.
    ASSERT_EQ(::chmod(rom.c_str(), 0444), 0);
    const std::string original = contents(rom);
    ASSERT_EQ(run({rom, script("#SETTARGETFILE(\"data.bin\")\n#JMP(1)\nAB<end>\n")}), kCommandDone) << err;
    EXPECT_EQ(contents(data), std::string("\xDD"
                                          "AB\0",
                                          4));
    EXPECT_EQ(contents(rom), original);
    EXPECT_EQ(out,
              std::filesystem::canonical(data).string() + ": 3 bytes changed\n" + rom + ": unchanged, not written\n");
}

// Every file is checked before any is written: one read-only file leaves them all as they were.
TEST_F(AtlasCommand, WritesNoFileWhenOneCannotBeWritten) {
    const std::string data = writeFile("text/data.bin", std::string(8, '\xDD'));
    const std::string pointers = writeFile("text/ptrs.bin", std::string(4, '\xCC'));
    ASSERT_EQ(::chmod(pointers.c_str(), 0444), 0);
    const std::string original = contents(rom);
    // ptrs.bin is read-only, and data.bin, named later in the script, is left unwritten too.
    const std::string path = script(
        "#SETPTRFILE(\"ptrs.bin\")\n#JMP($40)\n#W16(2)\n#W16(0)\nAB<end>\n#SETTARGETFILE(\"data.bin\")\n"
        "#JMP(0)\nC<end>\n");
    EXPECT_EQ(run({rom, path}), kCommandRefused);
    const std::string realPointers = std::filesystem::canonical(pointers).string();
    const std::string realData = std::filesystem::canonical(data).string();
    EXPECT_NE(err.find(realPointers + ": it is read-only"), std::string::npos) << err;
    // Each of the three files the run would have touched gets its own "nothing was written" line.
    for (const std::string& file : {rom, realPointers, realData})
        EXPECT_NE(err.find(file + ": nothing was written\n"), std::string::npos) << file << "\n" << err;
    EXPECT_EQ(contents(rom), original);
    EXPECT_EQ(contents(data), std::string(8, '\xDD'));
    EXPECT_EQ(contents(pointers), std::string(4, '\xCC'));
    EXPECT_EQ(out, "");

    // A name that leaves the script's folder is refused at its line.
    writeFile("other.bin", "o");
    const std::string outside = script("#SETTARGETFILE(\"../other.bin\")\n");
    EXPECT_EQ(run({rom, outside}), kCommandRefused);
    EXPECT_EQ(err.rfind(outside + ":5: #SETTARGETFILE: \"../other.bin\" climbs out of", 0), 0u) << err;
    EXPECT_EQ(contents(pathOf("other.bin")), "o");
}

// A file the run reads (a command file, a table, a pointer list) is never one it writes,
// whichever comes first.
TEST_F(AtlasCommand, RefusesToWriteAFileItReads) {
    writeFile("text/places.txt", "$10\n");
    writeFile("text/other.tbl", "41=A\n");
    // script.txt must exist before the cases are built, because std::filesystem::canonical throws
    // for a missing path.
    script("");
    const std::string list =
        "#VAR(P, CUSTOMPOINTER)\n#CREATEPTR(P, \"LINEAR\", 0, 16)\n#VAR(L, POINTERLIST)\n#PTRLIST(L, \"places.txt\", "
        "P)\n";
    // Three of the messages name the canonical path; the #ADDTBL case expects the joined path from
    // pathOf.
    const auto real = [this](const std::string& name) { return std::filesystem::canonical(pathOf(name)).string(); };
    const struct {
        std::string body;
        std::string file;  // what must stay as it was
        std::string error;
    } cases[] = {
        {"#JMP($40)\nAB<end>\n#SETTARGETFILE(\"game.tbl\")\n", "text/game.tbl",
         ":7: #SETTARGETFILE: " + real("text/game.tbl") + " is a table this run reads; it may not be written"},
        {"#SETPTRFILE(\"script.txt\")\n", "text/script.txt",
         ":5: #SETPTRFILE: " + real("text/script.txt") + " is a command file this run reads; it may not be written"},
        {list + "#SETPTRFILE(\"./places.txt\")\n", "text/places.txt",
         ":9: #SETPTRFILE: " + real("text/places.txt") + " is a pointer list this run reads; it may not be written"},
        {"#SETTARGETFILE(\"other.tbl\")\n#VAR(U, TABLE)\n#ADDTBL(\"other.tbl\", U)\n", "text/other.tbl",
         ":7: #ADDTBL: " + pathOf("text/other.tbl") +
             ": the run writes this file (#SETTARGETFILE or #SETPTRFILE named it), so it may not be read as a table"},
    };
    const std::string original = contents(rom);
    for (const auto& c : cases) {
        const std::string path = script(c.body);
        const std::string before = contents(pathOf(c.file));
        EXPECT_EQ(run({rom, path}), kCommandRefused) << c.body;
        // The whole message must end a line of err.
        EXPECT_NE(err.find(path + c.error + "\n"), std::string::npos) << err;
        EXPECT_EQ(contents(pathOf(c.file)), before) << c.file;
        EXPECT_EQ(contents(rom), original);
    }
}

TEST_F(AtlasCommand, UsageAndUnreadableFiles) {
    // A ROM alone lacks a command file, and --force is not an option, so both give the usage
    // status.
    EXPECT_EQ(run({rom}), kUsageExitStatus);
    EXPECT_EQ(run({rom, "s.txt", "--force"}), kUsageExitStatus);
    EXPECT_EQ(run({"--help"}), kCommandDone);
    EXPECT_EQ(out.rfind("Usage: tessary atlas", 0), 0u);
    // parseCommandLine maps the word atlas to Action::Atlas.
    const std::vector<std::string_view> line{"atlas", "game.nes", "s.txt"};
    EXPECT_EQ(parseCommandLine(line).action, CommandLine::Action::Atlas);

    EXPECT_EQ(run({rom, pathOf("missing.txt")}), kCommandRefused);
    // An unreadable command file is refused with an error that starts with its path.
    EXPECT_EQ(err.rfind(pathOf("missing.txt") + ": ", 0), 0u) << err;
    // With the ROM read-only and a script that changes $40, the run is refused and the report
    // names the ROM.
    ASSERT_EQ(::chmod(rom.c_str(), 0444), 0);
    EXPECT_EQ(run({rom, script("#JMP($40)\nA\n")}), kCommandRefused);
    EXPECT_NE(err.find(rom + ": "), std::string::npos) << err;
}

}  // namespace
}  // namespace tessary
