#pragma once
// The project file beside a ROM (game.nes.tessary): what the user set up for that ROM, kept
// between runs as JSON. Reading it never fails the opening of the ROM: a damaged file, or one
// of a newer version, is reported and ignored; files it names that are gone are listed and
// left out. Toolkit-free.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "pointers/pointer_script.h"
#include "pointers/pointer_table.h"

namespace tessary {

// The newest version read and written. A project keeping a table of several files (or a
// start table) is written as version 2, which older builds refuse as newer; others stay 1.
inline constexpr int kProjectVersion = 2;

struct KeptPointerTable {
    PointerTableDefinition definition;
    std::vector<ByteSpan> freeRanges;  // for Insert by Pointers
    bool operator==(const KeptPointerTable& other) const;
};

struct Bookmark {
    std::string name;  // UTF-8
    std::uint64_t offset = 0;
    bool operator==(const Bookmark&) const = default;
};

// Paths are full paths, as the system's bytes.
struct Project {
    std::vector<std::string> tables;  // the table in use first; several files as tableSetText joins them
    std::size_t startTable = 0;       // the table in use's start table (LogicalTable::order)
    std::vector<KeptPointerTable> pointerTables;
    std::string originalRom;  // the untouched ROM patches are made from; empty when none
    std::vector<Bookmark> bookmarks;
    std::uint64_t lastOffset = 0;
    bool operator==(const Project&) const = default;
};

// Where a ROM's project file lies: beside it, its name and ".tessary".
std::string projectPathFor(const std::string& romPath);

// Whether a project is worth a file of its own: a table and the last offset alone are not
// (File > Recent keeps those), unless the file is there already.
bool projectWorthWriting(const Project& project, bool fileExists);

// The JSON text ("version": 1, or 2 as kProjectVersion says), paths relative to the ROM's folder where they lie under it.
std::string encodeProject(const Project& project, const std::string& romPath);

struct ProjectRead {
    Project project;                   // without the files that are gone
    std::vector<std::string> missing;  // full paths of named files that are gone
};

// Reads a project file's text for the ROM at romPath; exists tells whether a file is there.
// On a damaged file or a newer version, the reason to show (its name is the caller's to add).
std::variant<ProjectRead, std::string> decodeProject(std::string_view text, const std::string& romPath,
                                                     const std::function<bool(const std::string&)>& exists);

}  // namespace tessary
