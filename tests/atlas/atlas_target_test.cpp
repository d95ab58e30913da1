// #SETTARGETFILE and #SETPTRFILE: text and pointers written into other files the caller holds,
// and which names a command file may use for them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "atlas/atlas_script.h"
#include "core/text_codec.h"
#include "support/temp_folder_fixture.h"

namespace tessary {
namespace {

struct TargetCase {
    const char* name;
    std::string body;  // after the table's three lines
    std::vector<int> rom;
    std::vector<int> text;      // text.bin's bytes after the run
    std::vector<int> pointers;  // ptrs.bin's
    std::string report;
};

// Lets gtest name a row by its name instead of printing the struct's bytes.
[[maybe_unused]] void PrintTo(const TargetCase& c, std::ostream* os) { *os << c.name; }

class AtlasTargets : public ::testing::TestWithParam<TargetCase> {};

TEST_P(AtlasTargets, WriteEachFileAsAtlasDoes) {
    const TargetCase& c = GetParam();
    // Each file starts with its own fill (0xEE, 0xDD, 0xCC), so a byte written into the wrong file
    // shows up as changed fill in the comparisons below.
    std::vector<std::uint8_t> rom(12, 0xEE);
    std::map<std::string, std::vector<std::uint8_t>> files{{"text.bin", std::vector<std::uint8_t>(6, 0xDD)},
                                                           {"ptrs.bin", std::vector<std::uint8_t>(4, 0xCC)}};
    // Whatever name #ADDTBL gives, the same table comes back: 41 to 43 read as A to C and FF as
    // <end>, so "AB<end>" writes 41 42 FF.
    const TableLoader tables = [](const std::string&) -> std::variant<CharTable, std::string> {
        return CharTable::fromFileBytes("41=A\n42=B\n43=C\n/FF=<end>\n");
    };
    // game.nes gives the ROM vector and the map's names give their vectors; the expected bytes are
    // later checked in these same vectors. Any other name yields the error text, which the report
    // repeats after the command and its line, as RefusedByTheCaller shows.
    const TargetOpener open = [&](const std::string& name) -> AtlasTarget {
        if (name == "game.nes") return {rom, {}};
        const auto file = files.find(name);
        if (file == files.end()) return {{}, "there is no file " + name};
        return {file->second, {}};
    };
    const AtlasResult result =
        runAtlas(rom, "s.txt", fromUtf8("#VAR(T, TABLE)\n#ADDTBL(\"game.tbl\", T)\n#ACTIVETBL(T)\n" + c.body), tables,
                 {}, {}, open);
    EXPECT_EQ(result.report(), c.report);
    // When the run reports errors, only the report is compared and no file's bytes are checked.
    if (!result.errors.empty()) return;
    // Builds a file's expected bytes, given first and the fill after: text {DD, DD, 41, 42, FF}
    // with size 6 and fill DD gives DD DD 41 42 FF DD.
    const auto expect = [](const std::vector<int>& given, std::size_t size, int rest) {
        std::vector<std::uint8_t> bytes(size, static_cast<std::uint8_t>(rest));
        for (std::size_t i = 0; i < given.size(); ++i) bytes[i] = static_cast<std::uint8_t>(given[i]);
        return bytes;
    };
    EXPECT_EQ(rom, expect(c.rom, 12, 0xEE));
    EXPECT_EQ(files["text.bin"], expect(c.text, 6, 0xDD));
    EXPECT_EQ(files["ptrs.bin"], expect(c.pointers, 4, 0xCC));
}

// Traced for TextToAnotherFile: #JMP(2) places text at offset 2 of text.bin, so 41 42 FF fill
// offsets 2 to 4 and one of the six bytes stays free; #W16(8) writes that offset, 02 00, at ROM
// offset 8, because pointers still go to the ROM. In PointersToAnotherFile the text lies in the
// ROM at 5 and 6, #W16(2) puts 05 00 at offset 2 of ptrs.bin and #WLB(0) puts 07, the offset just
// past the text, at its offset 0.
INSTANTIATE_TEST_SUITE_P(
    Runs, AtlasTargets,
    ::testing::Values(
        // The pointers stay in the ROM; they point to where the text lies in its own file.
        TargetCase{"TextToAnotherFile",
                   "#SETTARGETFILE(\"text.bin\")\n#JMP(2)\n#W16(8)\nAB<end>\n",
                   {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0x02, 0x00},
                   {0xDD, 0xDD, 0x41, 0x42, 0xFF},
                   {},
                   "s.txt:5: block at $2 in text.bin: 3 bytes written, 1 byte of space remaining before the "
                   "file's end\n"},
        TargetCase{"PointersToAnotherFile",
                   "#SETPTRFILE(\"ptrs.bin\")\n#JMP(5)\n#W16(2)\nA<end>\n#WLB(0)\n",
                   {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0x41, 0xFF},
                   {},
                   {0x07, 0xCC, 0x05, 0x00},
                   "s.txt:5: block at $5: 2 bytes written, 5 bytes of space remaining before the file's end\n"},
        TargetCase{"BackToTheRom",
                   "#SETTARGETFILE(\"text.bin\")\n#JMP(0)\nA<end>\n#SETTARGETFILE(\"game.nes\")\n#JMP(1)\nB<end>\n",
                   {0xEE, 0x42, 0xFF},
                   {0x41, 0xFF},
                   {},
                   "s.txt:5: block at $0 in text.bin: 2 bytes written, 4 bytes of space remaining before the file's "
                   "end\ns.txt:8: block at $1: 2 bytes written, 9 bytes of space remaining before the file's end\n"},
        // The room of an embedded pointer is text: it is kept, and written, in the text's file.
        TargetCase{
            "EmbeddedPointerInTheTextFile",
            "#SETTARGETFILE(\"text.bin\")\n#EMBTYPE(\"LINEAR\", 8, 0)\n#JMP(0)\n#EMBSET(0)\nA\n#EMBWRITE(0)\nB\n",
            {},
            {0x02, 0x41, 0x42},
            {},
            "s.txt:6: block at $0 in text.bin: 3 bytes written, 3 bytes of space remaining before the file's "
            "end\n"},
        TargetCase{"TextStopsAtTheOtherFilesEnd",
                   "#SETTARGETFILE(\"text.bin\")\n#JMP(4)\nABC<end>\n",
                   {},
                   {0xDD, 0xDD, 0xDD, 0xDD, 0x41, 0x42},
                   {},
                   "s.txt:5: block at $4 in text.bin: 2 bytes written, overflowed by 2 bytes; the first string that "
                   "did not fit begins at line 6, column 1\n"
                   "s.txt:6:1: this string does not fit: the text from #JMP at line 5 passes the file's end by 2 "
                   "bytes\n"},
        TargetCase{"TextWaitsForAJmpAfterASwitch",
                   "#JMP(0)\nA\n#SETTARGETFILE(\"text.bin\")\nB\n",
                   {},
                   {},
                   {},
                   "s.txt:4: block at $0: 1 byte written, 11 bytes of space remaining before the file's end\n"
                   "s.txt:7:1: text comes before any #JMP: give the offset to write it at first\n"},
        TargetCase{"RefusedByTheCaller",
                   "#SETPTRFILE(\"none.bin\")\n",
                   {},
                   {},
                   {},
                   "s.txt:4: #SETPTRFILE: there is no file none.bin\n"}),
    [](const ::testing::TestParamInfo<TargetCase>& row) { return std::string(row.param.name); });

// Files in the command file's folder: scripts/s.txt beside data.bin and sub/part.bin, the ROM
// and outside.bin one folder up.
class TargetNames : public testing::TempFolderTest {
protected:
    // Builds the layout named above with four links: in-link stays in scripts, out-link and sub/up
    // lead to outside.bin, rom-link to the ROM. A link that cannot be made is a fatal failure, so
    // the test body does not run.
    void SetUp() override {
        TempFolderTest::SetUp();
        std::filesystem::create_directories(m_folder / "scripts" / "sub");
        // script and rom keep the paths writeFile returns; targetBeside resolves names against
        // them.
        script = writeFile("scripts/s.txt", "");
        writeFile("scripts/data.bin", "d");
        writeFile("scripts/sub/part.bin", "p");
        writeFile("outside.bin", "o");
        rom = writeFile("game.nes", "r");
        // A link's target is read from the link's own folder, so ../outside.bin from scripts
        // reaches the top folder.
        ASSERT_EQ(::symlink("data.bin", pathOf("scripts/in-link").c_str()), 0);
        ASSERT_EQ(::symlink("../outside.bin", pathOf("scripts/out-link").c_str()), 0);
        ASSERT_EQ(::symlink("../game.nes", pathOf("scripts/rom-link").c_str()), 0);
        ASSERT_EQ(::symlink("../../outside.bin", pathOf("scripts/sub/up").c_str()), 0);
    }
    // Resolves links and dots, so expectations match the resolved path targetBeside returns; the
    // file must exist, since std::filesystem::canonical throws otherwise.
    std::string canonical(const std::string& name) const {
        return std::filesystem::canonical(m_folder / name).string();
    }
    std::string script;
    std::string rom;
};

TEST_F(TargetNames, TakeFilesInTheFolderAndTheRom) {
    // Names that resolve inside scripts, or to the ROM by a climb, a link or its absolute path;
    // each must give the real file's canonical path and an empty error.
    const std::pair<std::string, std::string> kept[] = {
        {"data.bin", "scripts/data.bin"}, {"./sub/part.bin", "scripts/sub/part.bin"},
        {"in-link", "scripts/data.bin"},  {"../game.nes", "game.nes"},
        {"rom-link", "game.nes"},         {canonical("game.nes"), "game.nes"},
    };
    for (const auto& [name, file] : kept) {
        const TargetPath found = targetBeside(script, rom, name);
        EXPECT_EQ(found.error, "") << name;
        EXPECT_EQ(found.path, canonical(file)) << name;
    }
}

TEST_F(TargetNames, RefuseWhatLeavesTheFolderOrIsMissing) {
    const std::string outside = canonical("outside.bin");
    // The ROM's absolute path is accepted above while outside.bin's is refused here;
    // sub/../data.bin is refused though it would end back in scripts.
    const std::pair<std::string, std::string> refused[] = {
        {outside, "\"" + outside + "\" is an absolute path"},
        {"../outside.bin", "\"../outside.bin\" climbs out of the command file's folder"},
        {"sub/../data.bin", "\"sub/../data.bin\" climbs out of the command file's folder"},
        {"out-link", "\"out-link\" leads through a link to " + outside + ", outside the command file's folder"},
        {"sub/up", "\"sub/up\" leads through a link to " + outside + ", outside"},
        {"none.bin", "there is no file " + pathOf("scripts/none.bin") + "; files other than the ROM"},
        {"", "give a file name"},
    };
    for (const auto& [name, reason] : refused) {
        const TargetPath found = targetBeside(script, rom, name);
        // rfind(reason, 0) is 0 only when the error begins with reason, so each message may go on
        // past it, as the link and missing-file messages do.
        EXPECT_EQ(found.error.rfind(reason, 0), 0u) << name << ": " << found.error;
        // A refusal gives no path.
        EXPECT_EQ(found.path, "") << name;
    }
}

}  // namespace
}  // namespace tessary
