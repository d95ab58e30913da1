#pragma once
// Pointer tables: runs of pointers at a fixed step, each a value the game reads as an
// address, mapped back to the file offset of the text it points to. Toolkit-free.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessary {

class CharTable;

// How a pointer's value becomes a file offset.
enum class PointerMapping {
    Nes8000,    // iNES: 16-byte header, the table's 16 KiB bank seen at $8000
    NesC000,    // the same bank seen at $C000
    SnesLoRom,  // banks of 0x8000 bytes at $8000; a 16-bit pointer stays in the table's bank
    SnesHiRom,  // the file at $C00000; a 16-bit pointer stays in the table's bank
    GameBoy,    // banks of 0x4000 bytes at $4000, bank 0 at $0000; the bank is the table's
    Gba,        // the file at $08000000
    Linear,     // the file offset is the value less the base
    Relative,   // the file offset is the pointer's own place plus the value plus the base
};

inline constexpr PointerMapping kAllPointerMappings[] = {
    PointerMapping::Nes8000, PointerMapping::NesC000, PointerMapping::SnesLoRom, PointerMapping::SnesHiRom,
    PointerMapping::GameBoy, PointerMapping::Gba,     PointerMapping::Linear,    PointerMapping::Relative,
};

// "NES ($8000)", "SNES LoROM", ...: the names the window lists.
std::string_view pointerMappingName(PointerMapping mapping);

// Whether a SNES image carries a 512-byte copier header: its size is whole 32 KiB banks and
// 512 bytes.
bool hasCopierHeader(std::uint64_t fileSize);

struct PointerTableDefinition {
    std::uint64_t first = 0;  // the first pointer's place
    std::size_t count = 1;
    int width = 2;  // bytes, 1 to 4
    bool bigEndian = false;
    std::uint64_t gap = 0;  // bytes between one pointer's end and the next one's start
    // Split tables: the low bytes at first and the high bytes here, one byte of each 2-byte
    // pointer in each table at the same step.
    std::optional<std::uint64_t> highBytes;
    PointerMapping mapping = PointerMapping::Nes8000;
    std::int64_t base = 0;  // Linear and Relative only
    // SNES only: nothing takes it from the file's size.
    std::optional<bool> copierHeader;

    std::uint64_t bytesAtPlace() const { return highBytes ? 1 : static_cast<std::uint64_t>(width); }
    std::uint64_t step() const { return bytesAtPlace() + gap; }
    // The pointer's place (its low byte's, in split tables).
    std::uint64_t placeOf(std::size_t number) const { return first + number * step(); }
};

// The count of pointers from the definition's first place through the pointer at last (its
// first byte); nothing when last lies before the first or off the step.
std::optional<std::size_t> pointerCountThrough(const PointerTableDefinition& definition, std::uint64_t last);

// What is wrong with a definition for a file of fileSize bytes ("A pointer's width must be 1
// to 4 bytes."), or nothing when its pointers (both tables of split ones) lie inside the file.
std::optional<std::string> definitionProblem(const PointerTableDefinition& definition, std::uint64_t fileSize);

struct PointerEntry {
    std::size_t number = 0;   // 0-based
    std::uint64_t place = 0;  // the low byte's, in split tables
    std::uint32_t value = 0;
    std::optional<std::uint64_t> target;  // nothing when it points outside the file
    bool shared = false;                  // another pointer of the table has the same target
};

// The file offset a pointer holding value at place points to, or nothing when that lies
// outside the file.
std::optional<std::uint64_t> pointerTarget(const PointerTableDefinition& definition, std::uint64_t place,
                                           std::uint32_t value, std::uint64_t fileSize);

// The value a pointer at place must hold to point to target, or nothing when none does.
std::optional<std::uint32_t> pointerValueFor(const PointerTableDefinition& definition, std::uint64_t place,
                                             std::uint64_t target, std::uint64_t fileSize);

// One pointer of a valid definition, without the shared mark (that needs every pointer).
PointerEntry pointerAt(std::span<const std::uint8_t> file, const PointerTableDefinition& definition,
                       std::size_t number);

// Each pointer of a valid definition (see definitionProblem), in order.
std::vector<PointerEntry> readPointerTable(std::span<const std::uint8_t> file,
                                           const PointerTableDefinition& definition);

// A place whose bytes point to the target, and the table around it: its neighbours at the
// same step that point inside the file too.
struct FoundPointer {
    std::uint64_t place = 0;
    PointerTableDefinition table;  // first and count cover the neighbours
    // The neighbours that point to a string's start: the byte after an end entry of the page's
    // table, or the first pointer's target when no pointer of the table points lower (where
    // its text area starts).
    std::size_t stringStarts = 0;
};

// Every place that points to target under each mapping, at the widths its machine uses
// (NES and Game Boy 2 bytes; SNES 2 and 3; GBA 4; Linear 2, 3 and 4 at base 0; Relative 2
// and 4, little-endian, base 0), 2-byte pointers in both byte orders, packed with no gap.
// One pass over the file for each. The most table-like first: by the neighbours that point to
// string starts (end entries come from table, when there is one), then by place, then mapping.
std::vector<FoundPointer> findPointersTo(std::span<const std::uint8_t> file, std::uint64_t target,
                                         const CharTable* table = nullptr);

// The first characters of the string at offset: through the table when there is one (up to
// an end entry), otherwise each byte as the page shows it. At most maxCharacters, "…" last
// when cut.
std::u32string stringPreview(std::span<const std::uint8_t> file, std::uint64_t offset, const CharTable* table,
                             std::size_t maxCharacters = 40);

}  // namespace tessary
