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

// The command file (UTF-8) for the bytes of document from start to end (excluded, cut at the
// document's end). tableName is what #ADDTBL names: the table file, as the run will find it
// from where the file lies. fill: one byte for every string, or, when
// none is given, each string's end byte (the last of its end entry), or 00 for a string
// without an end.
std::string dumpAtPlaces(std::span<const std::uint8_t> document, std::size_t start, std::size_t end,
                         const CharTable& table, const std::string& tableName, std::optional<std::uint8_t> fill);

// What #ADDTBL names for the table file at tablePath in a file written at scriptPath: the
// path from the script's folder when there is one, else the whole path; '/' between folders.
std::string tableNameFor(const std::string& scriptPath, const std::string& tablePath);

}  // namespace tessary
