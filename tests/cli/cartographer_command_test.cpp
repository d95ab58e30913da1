/*
 * Runs the cartographer command, which reads a ROM and a Cartographer command file and writes an
 * Atlas script, and checks that atlas puts the dumped text back byte for byte. SetUp builds a NES
 * image with a 16-byte header, pointers $8030 and $8033 at $10, the strings AB and CA at $40, and
 * a command file with a pointer block over them and a raw block over $40 to $42. Both commands go
 * through runAtlasCommand, which picks its work by the first argument. On a refused run, no output
 * file may be created or changed.
 */
#include "cli/cartographer_command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/atlas_command.h"
#include "cli/command_line.h"
#include "cli/script_commands.h"
#include "support/temp_folder_fixture.h"

namespace tessary {
namespace {

class CartographerCommand : public testing::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        std::filesystem::create_directory(m_folder / "commands");
        std::filesystem::create_directory(m_folder / "out");
        writeFile("commands/game.tbl", "41=A\n42=B\n43=C\n/00=<end>\n");
        // A NES image: pointers at $10 to text in the bank at $8000 (offset $10).
        std::string image = std::string(16, 'H') + std::string(0x100, '\xEE');
        // $8030 and $8033 plus the block's base pointer, $-7FF0, give $40 and $43, where AB<end>
        // and CA<end> lie.
        image.replace(0x10, 4, std::string("\x30\x80\x33\x80", 4));
        image.replace(0x40, 6, std::string("AB\0CA\0", 6));
        rom = writeFile("game.nes", image);
        // The Menu block reads two 2-byte pointers at $10 to $13, and the Raw block dumps $40 to
        // $42 with no pointers.
        commands = writeFile("commands/dump.txt",
                             "#GAME NAME: Test\n"
                             "#BLOCK NAME: Menu\n#TYPE: NORMAL\n#METHOD: POINTER_RELATIVE\n#POINTER ENDIAN: LITTLE\n"
                             "#POINTER TABLE START: $10\n#POINTER TABLE STOP: $13\n#POINTER SIZE: $02\n"
                             "#POINTER SPACE: $00\n#BASE POINTER: $-7FF0\n#TABLE: game.tbl\n#COMMENTS: No\n"
                             "#ATLAS PTRS: Yes\n#END BLOCK\n"
                             "#BLOCK NAME: Raw\n#METHOD: RAW\n#SCRIPT START: $40\n#SCRIPT STOP: $42\n"
                             "#TABLE: game.tbl\n#COMMENTS: No\n#END BLOCK\n");
    }
    // The command word defaults to cartographer, and passing "atlas" runs the inserter through the
    // same entry point.
    int run(std::vector<std::string_view> args, std::string_view command = "cartographer") {
        out.clear();
        err.clear();
        args.insert(args.begin(), command);
        return runAtlasCommand(args, out, err);
    }
    std::string rom;
    std::string commands;
    std::string out;
    std::string err;
};

TEST_F(CartographerCommand, DumpsAScriptThatAtlasInsertsBackFromAnotherFolder) {
    const std::string script = pathOf("out/menu.txt");
    // Without -m, all blocks go into the one named script.
    ASSERT_EQ(run({rom, commands, script}), kCommandDone) << err;
    EXPECT_EQ(out, script + ": written\n");
    const std::string text = contents(script);
    // The table is named relative to the script's folder, out/, so atlas finds it from there.
    EXPECT_NE(text.find("#ADDTBL(\"../commands/game.tbl\", Table1)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("#W16($10)\nAB<end>\n"), std::string::npos) << text;

    const std::string original = contents(rom);
    // Zeroing both pointers and both strings means the atlas run has to rebuild every one of those
    // bytes.
    std::string cleared = original;
    cleared.replace(0x10, 4, std::string(4, '\0'));
    cleared.replace(0x40, 6, std::string(6, '\0'));
    writeFile("game.nes", cleared);
    ASSERT_EQ(run({rom, script}, "atlas"), kCommandDone) << err;
    EXPECT_EQ(contents(rom), original);
}

TEST_F(CartographerCommand, WritesOneScriptPerBlockWithMOrNothingOnAProblem) {
    // With -m each block gets its own script, named from the output with _001, _002 before the
    // extension.
    ASSERT_EQ(run({"-m", rom, commands, pathOf("out/menu.txt")}), kCommandDone) << err;
    EXPECT_EQ(out, pathOf("out/menu_001.txt") + ": written\n" + pathOf("out/menu_002.txt") + ": written\n");
    EXPECT_NE(contents(pathOf("out/menu_002.txt")).find("//BLOCK #002 NAME: Raw\n"), std::string::npos);
    // Numbers take at least three digits, a name with no extension gets .txt, and a dot in a
    // folder name is not an extension.
    EXPECT_EQ(blockScriptName("dump", 12), "dump_012.txt");
    EXPECT_EQ(blockScriptName("a.b/dump.tx", 1000), "a.b/dump_1000.tx");

    const std::string broken = writeFile("commands/broken.txt", "#BLOCK NAME: A\n#METHOD: RAW\n#SCRIPT BEGIN: 0\n");
    EXPECT_EQ(run({rom, broken, pathOf("out/broken.txt")}), kCommandRefused);
    EXPECT_EQ(err, broken + ":3: #SCRIPT BEGIN is not a Cartographer command\n" + pathOf("out/broken.txt") +
                       ": nothing was written\n");
    EXPECT_FALSE(std::filesystem::exists(pathOf("out/broken.txt")));
}

TEST_F(CartographerCommand, RefusesToWriteOverTheRomTheCommandFileOrATable) {
    const std::string romBefore = contents(rom);
    const std::string commandsBefore = contents(commands);
    // With -m the second block's script would be named dump_002.txt: here a link to the command file.
    const std::string secondBlock = pathOf("commands/dump_002.txt");
    // A hard link is the same file under another name, so the check has to compare files, not
    // paths.
    std::filesystem::create_hard_link(commands, secondBlock);
    const std::string table = pathOf("commands/game.tbl");
    const std::string tableBefore = contents(table);
    struct Case {
        std::vector<std::string_view> args;
        std::string refused;
        std::string what;
    };
    for (const Case& c :
         {Case{{rom, commands, rom}, rom, "ROM"}, Case{{rom, commands, commands}, commands, "command file"},
          Case{{rom, commands, table}, table, "table"},
          Case{{"-m", rom, commands, commands}, secondBlock, "command file"}}) {
        SCOPED_TRACE(c.refused);
        EXPECT_EQ(run(c.args), kCommandRefused);
        // The refused name is the one the run would have written, even when that name is a link.
        EXPECT_EQ(err, c.refused + ": is also the " + c.what + "; nothing was written\n");
        EXPECT_EQ(out, "");
    }
    EXPECT_EQ(contents(rom), romBefore);
    EXPECT_EQ(contents(commands), commandsBefore);
    EXPECT_EQ(contents(table), tableBefore);
    // The first block's script is not written either.
    EXPECT_FALSE(std::filesystem::exists(pathOf("commands/dump_001.txt")));
}

TEST_F(CartographerCommand, ReadsSubTablesBesideTheCommandFileAndNeverWritesOverThem) {
    // main.tbl's !F0 entry refers to the table with id kana, which kana.tbl declares; as the
    // expected script shows, the byte after $F0 is read through kana.
    writeFile("commands/main.tbl", "@main\n41=a\n!F0=,<@kana>:1\n/00=<end>\n");
    const std::string kana = writeFile("commands/kana.tbl", "@kana\n41=\xE3\x82\xA2\n");
    std::string image = contents(rom);
    // A through main, then $F0, then A through kana, then <end>; the pointer at $10 still points
    // at $40.
    image.replace(0x40, 4,
                  std::string("A\xF0"
                              "A\0",
                              4));
    writeFile("game.nes", image);
    const std::string subCommands =
        writeFile("commands/kana.txt",
                  "#SUB TABLE: kana.tbl\n#BLOCK NAME: Kana\n#METHOD: POINTER_RELATIVE\n#POINTER TABLE START: $10\n"
                  "#POINTER TABLE STOP: $11\n#POINTER SIZE: 2\n#BASE POINTER: $-7FF0\n#TABLE: main.tbl\n"
                  "#ATLAS PTRS: Yes\n#END BLOCK\n");
    const std::string script = pathOf("out/kana.txt");
    ASSERT_EQ(run({rom, subCommands, script}), kCommandDone) << err;
    const std::string text = contents(script);
    // The sub-table is loaded as Table2 and named from out/, like the main table.
    EXPECT_NE(text.find("#ADDTBL(\"../commands/kana.tbl\", Table2)\n"), std::string::npos) << text;
    // $F0 leaves no text of its own in the dump.
    EXPECT_NE(text.find("#W16($10)\na\xE3\x82\xA2<end>\n"), std::string::npos) << text;

    std::string cleared = image;
    cleared.replace(0x40, 4, std::string(4, '\0'));
    writeFile("game.nes", cleared);
    // Atlas rebuilds the cleared string, $F0 included, so the image comes back whole.
    ASSERT_EQ(run({rom, script}, "atlas"), kCommandDone) << err;
    EXPECT_EQ(contents(rom), image);

    // A sub-table counts as a table the run reads, so it may not be the output.
    EXPECT_EQ(run({rom, subCommands, kana}), kCommandRefused);
    EXPECT_EQ(err, kana + ": is also the table; nothing was written\n");
    EXPECT_EQ(contents(kana), "@kana\n41=\xE3\x82\xA2\n");
}

TEST_F(CartographerCommand, ReadsItsCommandLine) {
    // Two arguments are one short of the ROM, command file and output the command needs.
    EXPECT_EQ(run({rom, commands}), kUsageExitStatus);
    EXPECT_EQ(err,
              "tessary cartographer: give the ROM, the command file and the output (see tessary cartographer "
              "--help)\n");
    // An unknown option, -x, also gives the usage status.
    EXPECT_EQ(run({rom, commands, "x", "-x"}), kUsageExitStatus);
    EXPECT_EQ(run({"--help"}), kCommandDone);
    EXPECT_TRUE(out.starts_with("Usage: tessary cartographer ROM COMMANDS OUT [-s|-m]\n"));
    // A ROM that does not exist is refused, not treated as a usage error.
    EXPECT_EQ(run({pathOf("none.nes"), commands, "x"}), kCommandRefused);
}

}  // namespace
}  // namespace tessary
