#pragma once
// A byte range dumped as an Atlas command file with every string at its own place: a
// #JMP(start, last) before each string, so that running the file puts each string back at its
// offset and a string cannot grow past its own room. The strings are cut after each end entry
// (or the simple form's end byte), as a script dump cuts its lines; a fill comment
// (kFillComment) has a shorter string padded to its last offset.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "atlas/atlas_script.h"
#include "core/char_table.h"

namespace tessary {

// The #VAR, #ADDTBL and #ACTIVETBL lines that make an Atlas run read through table: one
// variable for each file (tableNames, as #ADDTBL names them, in the table's file order), the
// start table's file first, then the others, so that a switch reaches a table of any of them.
// The first variable is firstVariable, the others Table2, Table3... Nothing when the start
// table is not the first table of its file: a run can only start at a file's first table.
std::optional<std::string> atlasTableCommands(const CharTable& table, std::span<const std::string> tableNames,
                                              const std::string& firstVariable);
// How the start table is named to the user: "@kana", or "the start table" when it has no ID.
std::string startTableName(const CharTable& table);
// Why an Atlas command file was not written when atlasTableCommands gives nothing.
std::string startTableRefusal(const CharTable& table);

// The command file (UTF-8) for the bytes of document from start to end (excluded, cut at the
// document's end), or nothing when atlasTableCommands gives nothing. tableNames are what
// #ADDTBL names: the table's files, as the run will find them from where the file lies. fill: one byte for every string, or, when
// none is given, each string's end byte (the last of its end entry), or 00 for a string
// without an end.
std::optional<std::string> dumpAtPlaces(std::span<const std::uint8_t> document, std::size_t start, std::size_t end,
                                        const CharTable& table, std::span<const std::string> tableNames,
                                        std::optional<std::uint8_t> fill);

// What #ADDTBL names for the table file at tablePath in a file written at scriptPath: the
// path from the script's folder when there is one, else the whole path; '/' between folders.
std::string tableNameFor(const std::string& scriptPath, const std::string& tablePath);

}  // namespace tessary
