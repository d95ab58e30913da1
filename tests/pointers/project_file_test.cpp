/*
 * Checks how a Project is written to its JSON text and read back. encodeProject stores table and
 * original-ROM paths relative to the ROM's folder where they lie under it, and absolute otherwise.
 * It moves to version 2 when a table set or a start table is kept. decodeProject makes paths
 * absolute again and asks a callback whether each file exists; it drops and lists the files that
 * do not. It returns an error message in place of a project when the text is damaged or newer. The
 * last test covers when a project is worth writing and where its file goes.
 */
#include "pointers/project_file.h"

#include "core/table_load.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tessary {
namespace {

// The ROM path that relative paths are taken against; its folder is /games/nes.
constexpr const char* kRom = "/games/nes/game.nes";

// A project using every field, with values that stress the encoding: a table outside the ROM's
// folder, a count above 255, and a negative base. It also holds free ranges out of order, which
// must come back in the same order, and bookmark names with quotes, a backslash and non-ASCII
// text.
Project fullProject() {
    Project project;
    project.tables = {"/games/nes/tables/game.tbl", "/elsewhere/kana.tbl"};
    KeptPointerTable nes;
    nes.definition.first = 0x10;
    nes.definition.count = 300;
    project.pointerTables.push_back(nes);
    KeptPointerTable snes;
    snes.definition.first = 0x20;
    snes.definition.count = 2;
    snes.definition.width = 2;
    snes.definition.bigEndian = true;
    snes.definition.gap = 1;
    snes.definition.highBytes = 0x400;
    snes.definition.mapping = PointerMapping::Relative;
    snes.definition.base = -0x7FF0;
    snes.definition.copierHeader = false;
    snes.freeRanges = {{0x7F00, 0x8000}, {0x10, 0x20}};
    project.pointerTables.push_back(snes);
    project.originalRom = "/games/nes/game-original.nes";
    project.bookmarks = {{"Menu \"Start\"", 0x8010}, {"名前\\n", 0}};
    project.lastOffset = 0x123456;
    return project;
}

TEST(ProjectFile, RoundTripsWithPathsRelativeToTheRom) {
    const Project project = fullProject();
    // Paths under /games/nes are written relative to it, while the one elsewhere stays absolute.
    const std::string text = encodeProject(project, kRom);
    EXPECT_NE(text.find("\"version\": 1,"), std::string::npos);
    EXPECT_NE(text.find("\"tables\": [\"tables/game.tbl\", \"/elsewhere/kana.tbl\"]"), std::string::npos) << text;
    EXPECT_NE(text.find("\"originalRom\": \"game-original.nes\""), std::string::npos) << text;

    std::set<std::string> asked;
    // The callback receives each path already made absolute again. Answering true for all of them
    // keeps every file.
    const auto read = decodeProject(text, kRom, [&](const std::string& path) {
        asked.insert(path);
        return true;
    });
    ASSERT_TRUE(std::holds_alternative<ProjectRead>(read)) << std::get<std::string>(read);
    // The comparison covers every field, so any field lost or changed in the round trip fails
    // here.
    EXPECT_EQ(std::get<ProjectRead>(read).project, project);
    EXPECT_TRUE(std::get<ProjectRead>(read).missing.empty());
    EXPECT_EQ(asked, (std::set<std::string>{"/games/nes/tables/game.tbl", "/elsewhere/kana.tbl",
                                            "/games/nes/game-original.nes"}));
}

TEST(ProjectFile, LeavesOutFilesThatAreGoneAndKeepsTheRest) {
    const std::string text = encodeProject(fullProject(), kRom);
    // Only the first table is reported gone. It is dropped from tables and listed in missing,
    // while the rest of the project comes through unchanged.
    const auto read =
        decodeProject(text, kRom, [](const std::string& path) { return path != "/games/nes/tables/game.tbl"; });
    ASSERT_TRUE(std::holds_alternative<ProjectRead>(read));
    const ProjectRead& project = std::get<ProjectRead>(read);
    EXPECT_EQ(project.missing, std::vector<std::string>{"/games/nes/tables/game.tbl"});
    EXPECT_EQ(project.project.tables, std::vector<std::string>{"/elsewhere/kana.tbl"});
    EXPECT_EQ(project.project.bookmarks, fullProject().bookmarks);
    EXPECT_EQ(project.project.pointerTables, fullProject().pointerTables);
}

// A table read from several files is kept as an array of them, the start file first.
TEST(ProjectFile, KeepsEveryFileOfATable) {
    Project project;
    // tableSetText joins several table files into one entry of project.tables, which encodeProject
    // writes as a nested array.
    const std::string set = tableSetText({"/games/nes/main.tbl", "/elsewhere/kana.tbl"});
    project.tables = {set, "/games/nes/other.tbl"};
    const std::string text = encodeProject(project, kRom);
    EXPECT_NE(text.find("\"tables\": [[\"main.tbl\", \"/elsewhere/kana.tbl\"], \"other.tbl\"]"), std::string::npos)
        << text;
    // An older build, which reads a table as one path, calls it newer rather than damaged.
    EXPECT_NE(text.find("\"version\": 2,"), std::string::npos) << text;
    const auto read = decodeProject(text, kRom, [](const std::string&) { return true; });
    ASSERT_TRUE(std::holds_alternative<ProjectRead>(read));
    EXPECT_EQ(std::get<ProjectRead>(read).project.tables, project.tables);
    // A file of the set that is gone is named; the others stay together.
    const auto partly =
        decodeProject(text, kRom, [](const std::string& path) { return path != "/games/nes/main.tbl"; });
    ASSERT_TRUE(std::holds_alternative<ProjectRead>(partly));
    EXPECT_EQ(std::get<ProjectRead>(partly).missing, std::vector<std::string>{"/games/nes/main.tbl"});
    EXPECT_EQ(std::get<ProjectRead>(partly).project.tables,
              (std::vector<std::string>{"/elsewhere/kana.tbl", "/games/nes/other.tbl"}));
}

// The start table chosen for the table in use is kept, and makes the file version 2; with a
// file of that table gone, the table left starts at its own.
TEST(ProjectFile, KeepsTheStartTable) {
    Project project;
    project.tables = {"/games/nes/main.tbl"};
    project.startTable = 2;
    const std::string text = encodeProject(project, kRom);
    EXPECT_NE(text.find("\"version\": 2,"), std::string::npos) << text;
    const auto read = decodeProject(text, kRom, [](const std::string&) { return true; });
    ASSERT_TRUE(std::holds_alternative<ProjectRead>(read));
    EXPECT_EQ(std::get<ProjectRead>(read).project, project);
    const auto gone = decodeProject(text, kRom, [](const std::string& path) { return path != "/games/nes/main.tbl"; });
    ASSERT_TRUE(std::holds_alternative<ProjectRead>(gone));
    EXPECT_EQ(std::get<ProjectRead>(gone).project.startTable, 0u);
}

// Each text must be refused with a message containing the given part. Parse errors name the line.
// A version 3 file is called newer even though its tables field is not valid. A lone surrogate
// escape, or nesting deeper than the reader allows, also counts as damage.
TEST(ProjectFile, ReportsADamagedOrNewerFileInsteadOfReadingIt) {
    const struct {
        const char* text;
        const char* says;
    } cases[] = {
        {"", "it is damaged (line 1: the text ends early)"},
        {"{\"version\": 1,\n \"tables\": [\"a.tbl\"", "it is damaged (line 2: ']' expected)"},
        {"[1]", "it is damaged (it is not a JSON object)"},
        {"{}", "it is damaged (it has no \"version\")"},
        {"{\"version\": 3, \"tables\": 7}", "it was written by a newer Tessary (version 3; this one reads version 2)"},
        {"{\"version\": 1, \"bookmarks\": [{\"name\": 3, \"offset\": 1}]}", "\"name\" is not text"},
        {"{\"version\": 1, \"bookmarks\": [{\"name\": \"a\", \"offset\": -1}]}", "\"offset\" is not a whole number"},
        {"{\"version\": 1, \"pointerTables\": [{\"first\": 0, \"count\": 1, \"width\": 2, \"bigEndian\": false, "
         "\"gap\": 0, \"mapping\": \"amiga\", \"base\": 0}]}",
         "\"amiga\" is not a mapping"},
        {"{\"version\": 1, \"lastOffset\": 1.5}", "a whole number expected"},
        {"{\"version\": 1} x", "text after the end"},
        {"{\"version\": 1, \"tables\": [\"\\ud800\"]}", "it is damaged"},
        {"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[", "nested too deep"},
    };
    for (const auto& c : cases) {
        const auto read = decodeProject(c.text, kRom, [](const std::string&) { return true; });
        ASSERT_TRUE(std::holds_alternative<std::string>(read)) << c.text;
        EXPECT_NE(std::get<std::string>(read).find(c.says), std::string::npos) << std::get<std::string>(read);
    }
}

// A project holding only tables and a last offset is written only when the second argument is
// true, while a bookmark makes it worth writing on its own. The project file sits next to the ROM,
// with .tessary appended to the ROM's full name.
TEST(ProjectFile, IsWrittenOnlyWhenItKeepsMoreThanTheTableAndOffset) {
    Project project;
    project.tables = {"/a.tbl"};
    project.lastOffset = 5;
    EXPECT_FALSE(projectWorthWriting(project, false));
    EXPECT_TRUE(projectWorthWriting(project, true));
    project.bookmarks.push_back({"x", 1});
    EXPECT_TRUE(projectWorthWriting(project, false));
    EXPECT_EQ(projectPathFor("/g/game.sfc"), "/g/game.sfc.tessary");
}

}  // namespace
}  // namespace tessary
