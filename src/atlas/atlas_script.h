#pragma once
// Atlas command files: text inserted through a table at #JMP places, with pointers to it
// written by #W16/#W24/#W32, run over the ROM's bytes in memory. The caller saves the ROM (the
// command line) or makes the changes an edit (Script Insert); tables are read through a
// TableLoader, tablesBeside for the real files.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/char_table.h"

namespace tessary {

// How a file offset becomes the address a pointer holds (#SMA).
enum class AddressMode {
    Linear,   // the offset less the header
    LoRom00,  // SNES LoROM: banks of 0x8000 bytes at $8000 of each bank from $00
    LoRom80,  // the same from bank $80
    HiRom,    // SNES HiROM: the offset at $C00000
    GameBoy,  // banks of 0x4000 bytes: bank 0 at $0000, bank n at $4000 of bank n
};

std::optional<AddressMode> addressModeNamed(std::string_view name);

// The address of a file offset, as Atlas maps it: the header (#HDR, may be negative) taken
// off first. Nothing when the offset lies inside the header.
std::optional<std::uint64_t> machineAddress(std::uint64_t offset, std::int64_t header, AddressMode mode);

// The file offset an address stands for: machineAddress's inverse, reading the mirrors the
// machine maps to the same bytes (LoROM banks $80-$FF as $00-$7F; HiROM banks $40-$7D and
// $00-$3F, $80-$BF at $8000 as $C0-$FF; Game Boy bank 0 at $4000 as bank 1, as the cartridge
// maps it at power-on). Nothing for an address no ROM byte answers, or one before the file.
std::optional<std::uint64_t> fileOffsetOf(std::uint64_t address, std::int64_t header, AddressMode mode);

// The value a pointer of width bits holds for an address: a banked mode keeps the address
// within its bank for a 16-bit pointer, as the games read it; nothing when it does not fit.
std::optional<std::uint32_t> pointerValue(std::uint64_t address, AddressMode mode, int bits);

// A text line through a table: the bytes, and where strings end (an end entry, or "<End>"
// with a simple-form table); or where it cannot be written: the first character no entry
// covers, or the first text whose bytes would read back as other text. "<$XX>" and "($XX)"
// are the raw byte XX.
struct EncodedLine {
    std::vector<std::uint8_t> bytes;
    // After each string's end: the count of bytes so far and the column that follows.
    std::vector<std::pair<std::size_t, std::size_t>> stringEnds;
    std::vector<std::u32string> endTexts;  // each end's text, as written
};
struct LineProblem {
    std::size_t column = 0;  // 1-based
    bool misread = false;    // bytes that would read back as other text, not an uncovered character
    // The message for the line: "no table entry covers 'X'", or that the bytes read otherwise.
    std::string text(std::u32string_view line) const;
};
std::variant<EncodedLine, LineProblem> encodeAtlasLine(const CharTable& table, std::u32string_view line);

struct AtlasMessage {
    std::string file;
    std::size_t line = 0;    // 0: none
    std::size_t column = 0;  // 0: none
    std::string text;
    std::string message() const;  // "FILE:LINE:COLUMN: text", "FILE:LINE: text" or "FILE: text"
};

// The comment ("// tessary-fill: $FF") that has the #JMP blocks after it keep each string at
// its own place: text may not pass a block's last offset, and what it leaves is padded with
// the byte. Other Atlas tools read it as a comment.
inline constexpr std::string_view kFillComment = "tessary-fill:";

// "$XX": a fill byte as the fill comment writes it.
std::string fillText(std::uint8_t value);

// What one #JMP block did.
struct AtlasBlock {
    std::string file;
    std::size_t line = 0;  // the #JMP's line
    std::uint64_t start = 0;
    std::uint64_t last = 0;      // the last offset text may take (inclusive)
    bool lastGiven = false;      // #JMP's second number, not the file's end
    std::uint64_t written = 0;   // text bytes written
    std::uint64_t overflow = 0;  // text bytes that did not fit
    std::size_t firstLostLine = 0;
    std::size_t firstLostColumn = 0;
    std::uint64_t remaining = 0;  // bytes left before the bound
    bool boundIsFileEnd = false;  // the file ends before #JMP's last offset, or none was given
    // A "// tessary-fill: $XX" line before a #JMP with a last offset: the text may not pass
    // that offset, and what it leaves is padded with this byte.
    std::optional<std::uint8_t> fill;
    std::uint64_t padded = 0;  // fill bytes written
    std::string target;        // the file #SETTARGETFILE named, empty for the ROM
    std::string summary() const;
};

struct AtlasResult {
    std::vector<AtlasMessage> errors;  // the file is not to be written
    std::vector<AtlasMessage> bounds;  // what passed a bound: written only up to it, if asked
    std::vector<AtlasBlock> blocks;
    // Each block's summary, then what passed a bound, then the errors: one line each.
    std::string report() const;
};

// Whether a text is an Atlas command file rather than a script: its first line that is not
// blank is a command ("#...") or a comment ("//...").
bool isAtlasCommandFile(std::u32string_view text);

// The file a command file at scriptPath names: a relative name is found beside it.
std::string fileBeside(const std::string& scriptPath, const std::string& name);

// A table file named by #ADDTBL: the table, or why it could not be read. A name may also be
// several files as tableSetText joins them, read as one table (CharTable::fromFilesBytes), the
// first file's start table first: the active table's switches reach the other files' tables.
using TableLoader = std::function<std::variant<CharTable, std::string>(const std::string& name)>;

// Tables read as the program reads a table file; a relative name is found beside the command
// file at scriptPath.
TableLoader tablesBeside(const std::string& scriptPath);

// A text file a command names (#PTRLIST): its bytes, or why it could not be read.
struct LoadedText {
    std::string bytes;
    std::string error;  // empty: read
};
using TextLoader = std::function<LoadedText(const std::string& name)>;

// Files read whole; a relative name is found beside the command file at scriptPath.
TextLoader textsBeside(const std::string& scriptPath);

// A file #SETTARGETFILE or #SETPTRFILE names: its bytes, held by the caller and changed in
// place (the same bytes each time it is named, the ROM's own when it names the ROM), or why
// it may not be written.
struct AtlasTarget {
    std::span<std::uint8_t> bytes;
    std::string error;  // empty: opened
};
using TargetOpener = std::function<AtlasTarget(const std::string& name)>;

// Whether #SETTARGETFILE or #SETPTRFILE may write the file name: it must already exist in the
// command file's folder (scriptPath's) or below it, found by a relative name that does not
// climb out with "..", and must not lead out of that folder through a link; or it is the ROM
// itself (romPath), however it is named.
struct TargetPath {
    std::string path;   // the file, links resolved
    std::string error;  // empty: it may be written
};
TargetPath targetBeside(const std::string& scriptPath, const std::string& romPath, const std::string& name);

// Runs one command file over rom (changed in place: the caller keeps the original). Text
// stops at each bound (a #JMP's last offset, the file's end), a pointer that would not fit
// is not written, and each is reported in bounds; the first other error ends the run.
// Text goes to rom and pointers too until #SETTARGETFILE or #SETPTRFILE switches them to a
// file openTarget gives; without openTarget those commands are refused, since the caller
// could not undo a change to another file. A pointer written where a #JMP block keeps its
// text is an error, unless the text writes the same bytes there.
// Called now and then during a run with the share of the file done, 0 to 100.
using AtlasProgress = std::function<void(double percent)>;

AtlasResult runAtlas(std::span<std::uint8_t> rom, const std::string& fileName, std::u32string_view script,
                     const TableLoader& loadTable, const TextLoader& loadText = {}, const AtlasProgress& progress = {},
                     const TargetOpener& openTarget = {});

// What the runs of several command files over the same ROM share, so that a pointer one file
// writes is checked against the #JMP text of every file, once all have run, not in each run.
class AtlasRunSet {
public:
    AtlasRunSet();
    ~AtlasRunSet();
    AtlasRunSet(const AtlasRunSet&) = delete;
    AtlasRunSet& operator=(const AtlasRunSet&) = delete;

    // Notes a command file's #JMP blocks: every file of the set, before any runs.
    void noteJumps(std::string_view scriptBytes);
    // After every file ran: each pointer written in a #JMP block's text, in any file of the set.
    std::vector<AtlasMessage> pointersInText();

    struct Checks;

private:
    friend AtlasResult runAtlas(std::span<std::uint8_t>, const std::string&, std::string_view, const TableLoader&,
                                const TextLoader&, const AtlasProgress&, const TargetOpener&, AtlasRunSet*);
    std::unique_ptr<Checks> m_checks;
};

// The same from the command file's bytes, read as decodeText reads them. A UTF-8 file is
// checked whole, then run a line at a time, so that no decoded copy of it is held; a file in
// another encoding is decoded whole first. With a set, pointers in #JMP text are left to its
// pointersInText.
AtlasResult runAtlas(std::span<std::uint8_t> rom, const std::string& fileName, std::string_view scriptBytes,
                     const TableLoader& loadTable, const TextLoader& loadText = {}, const AtlasProgress& progress = {},
                     const TargetOpener& openTarget = {}, AtlasRunSet* set = nullptr);

}  // namespace tessary
