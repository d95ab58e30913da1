/*
 * Turns pointer values into file offsets and back for each mapping, reads whole pointer tables,
 * searches a file for pointers to one offset, and previews the text at an offset. pointerTarget
 * decodes a value read at a place; valueFromAnywhere and pointerValueFor go the other way, and
 * their result is only kept once pointerTarget, run on it, lands on the same target.
 * readPointerTable validates the definition with definitionProblem before pointerAt reads any
 * byte, so its reads stay inside the file. findPointersTo tries each mapping at its searched
 * widths, grows every hit into a guessed table with guessTable, and ranks the hits by how many of
 * their neighbours point where strings start.
 */
#include "pointers/pointer_table.h"

#include <string.h>  // memmem

#include <algorithm>
#include <bit>
#include <cstring>
#include <unordered_map>

#include "atlas/atlas_script.h"
#include "core/char_table.h"
#include "core/number_text.h"
#include "core/page_view.h"

namespace tessary {

namespace {

// Every NES bank sum below skips these 16 leading bytes before splitting the rest into 0x4000-byte
// banks; SNES offsets skip the 512 copier bytes when headerOf finds them, and GBA addresses count
// from kGbaBase.
constexpr std::uint64_t kNesHeader = 16;
constexpr std::uint64_t kNesBank = 0x4000;
constexpr std::uint64_t kCopierHeader = 512;
constexpr std::uint64_t kGbaBase = 0x08000000;
// A guessed table stops here: runs of filler bytes can read as pointers for ever.
constexpr std::size_t kGuessedTableLimit = 65536;

// One past the largest value width bytes hold: width 2 gives 0x10000, width 4 gives 0x100000000,
// which still fits the 64-bit result; widths are 1 to 4 once definitionProblem passes.
std::uint64_t valueLimit(int width) { return std::uint64_t{1} << (8 * width); }

// Only the two SNES mappings and the Game Boy have an Atlas address mode; callers dereference the
// result only inside those cases.
std::optional<AddressMode> atlasMode(PointerMapping mapping) {
    switch (mapping) {
        case PointerMapping::SnesLoRom: return AddressMode::LoRom00;
        case PointerMapping::SnesHiRom: return AddressMode::HiRom;
        case PointerMapping::GameBoy: return AddressMode::GameBoy;
        default: return std::nullopt;
    }
}

// Bytes that precede the first bank: 16 for both NES mappings, 512 for SNES when the definition
// says so or, left unset, when hasCopierHeader finds the file size 512 over a multiple of 0x8000,
// and none for the rest.
std::int64_t headerOf(const PointerTableDefinition& definition, std::uint64_t fileSize) {
    switch (definition.mapping) {
        case PointerMapping::Nes8000:
        case PointerMapping::NesC000: return static_cast<std::int64_t>(kNesHeader);
        case PointerMapping::SnesLoRom:
        case PointerMapping::SnesHiRom:
            return definition.copierHeader.value_or(hasCopierHeader(fileSize))
                       ? static_cast<std::int64_t>(kCopierHeader)
                       : 0;
        default: return 0;
    }
}

std::uint64_t nesWindow(PointerMapping mapping) { return mapping == PointerMapping::Nes8000 ? 0x8000 : 0xC000; }

std::optional<std::uint64_t> inside(std::uint64_t offset, std::uint64_t fileSize) {
    if (offset >= fileSize) return std::nullopt;
    return offset;
}

// Builds the value from width bytes at place, first byte highest when bigEndian: bytes 34 12 at
// width 2 give 0x1234 little-endian and 0x3412 big-endian. The caller keeps place + width within
// the file.
std::uint32_t readValue(std::span<const std::uint8_t> file, std::uint64_t place, int width, bool bigEndian) {
    std::uint32_t value = 0;
    for (int i = 0; i < width; ++i) {
        const int shift = 8 * (bigEndian ? width - 1 - i : i);
        value |= static_cast<std::uint32_t>(file[static_cast<std::size_t>(place) + static_cast<std::size_t>(i)])
                 << shift;
    }
    return value;
}

// The value that points to target from a place in the target's own bank: every mapping but
// Relative gives one value whatever the place, which pointerTarget then confirms.
std::optional<std::uint32_t> valueFromAnywhere(const PointerTableDefinition& definition, std::uint64_t target,
                                               std::uint64_t fileSize) {
    std::uint64_t value = 0;
    switch (definition.mapping) {
        case PointerMapping::Nes8000:
        case PointerMapping::NesC000:
            if (target < kNesHeader) return std::nullopt;
            // The target's offset within its 0x4000-byte bank, moved into the window: target
            // 0x4133 under Nes8000 gives 0x8000 + 0x4123 % 0x4000 = 0x8123. Targets inside the
            // header have no value.
            value = nesWindow(definition.mapping) + (target - kNesHeader) % kNesBank;
            break;
        case PointerMapping::SnesLoRom:
        case PointerMapping::SnesHiRom:
        case PointerMapping::GameBoy: {
            const AddressMode mode = *atlasMode(definition.mapping);
            const auto address = machineAddress(target, headerOf(definition, fileSize), mode);
            if (!address) return std::nullopt;
            const auto atlasValue = pointerValue(*address, mode, 8 * definition.width);
            if (!atlasValue) return std::nullopt;
            value = *atlasValue;
            break;
        }
        // Only the low width bytes of the GBA address are kept; pointerTarget restores the high
        // ones from the pointer's own place.
        case PointerMapping::Gba: value = (kGbaBase + target) % valueLimit(definition.width); break;
        case PointerMapping::Linear: {
            // Linear values are the offset plus base, so a negative base larger than the target
            // gives no value.
            const std::int64_t signedValue = static_cast<std::int64_t>(target) + definition.base;
            if (signedValue < 0) return std::nullopt;
            value = static_cast<std::uint64_t>(signedValue);
            break;
        }
        // A relative value depends on the place it is stored at, so pointerValueFor works it out
        // instead.
        case PointerMapping::Relative: return std::nullopt;
    }
    // A value wider than the pointer, such as 0x12345 for width 2, cannot be stored.
    if (value >= valueLimit(definition.width)) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

}  // namespace

std::string_view pointerMappingName(PointerMapping mapping) {
    switch (mapping) {
        case PointerMapping::Nes8000: return "NES (bank at $8000)";
        case PointerMapping::NesC000: return "NES (bank at $C000)";
        case PointerMapping::SnesLoRom: return "SNES LoROM";
        case PointerMapping::SnesHiRom: return "SNES HiROM";
        case PointerMapping::GameBoy: return "Game Boy";
        case PointerMapping::Gba: return "GBA ($08000000)";
        case PointerMapping::Linear: return "Linear";
        case PointerMapping::Relative: return "Relative to the pointer";
    }
    return {};
}

// True when the size is 512 over a multiple of 0x8000: 0x100200 leaves 0x200.
bool hasCopierHeader(std::uint64_t fileSize) { return fileSize % 0x8000 == kCopierHeader; }

// The number of pointers from first through last, when last lies on the step grid: first 0x100,
// step 2 and last 0x106 give 4; a last before first or off the grid gives nothing.
std::optional<std::size_t> pointerCountThrough(const PointerTableDefinition& definition, std::uint64_t last) {
    if (last < definition.first || (last - definition.first) % definition.step() != 0) return std::nullopt;
    return static_cast<std::size_t>((last - definition.first) / definition.step() + 1);
}

std::optional<std::string> definitionProblem(const PointerTableDefinition& definition, std::uint64_t fileSize) {
    if (definition.width < 1 || definition.width > 4) return "A pointer's width must be 1 to 4 bytes.";
    if (definition.highBytes && definition.width != 2) return "Split low and high tables hold 2-byte pointers.";
    if (definition.count == 0) return "The table must hold at least one pointer.";
    const std::uint64_t bytes = definition.bytesAtPlace();
    // Checks one table's start: first > fileSize is tested before the subtraction so it cannot
    // wrap. fitting counts the places where a whole pointer still fits: file size 0x20, first
    // 0x10, 2 bytes a place and step 2 give (0x20 - 0x10 - 2) / 2 + 1 = 8.
    const auto fits = [&](std::uint64_t first, const char* which) -> std::optional<std::string> {
        if (first > fileSize || fileSize - first < bytes) return std::string(which) + " lies past the file's end.";
        const std::uint64_t fitting = (fileSize - first - bytes) / definition.step() + 1;
        if (definition.count > fitting)
            return std::string(which) + " runs past the file's end: it holds at most " + std::to_string(fitting) +
                   " pointers.";
        return std::nullopt;
    };
    if (auto problem = fits(definition.first, definition.highBytes ? "The low bytes' table" : "The table"))
        return problem;
    // Split tables also need their high bytes' table to hold count places inside the file.
    if (definition.highBytes) return fits(*definition.highBytes, "The high bytes' table");
    return std::nullopt;
}

std::optional<std::uint64_t> pointerTarget(const PointerTableDefinition& definition, std::uint64_t place,
                                           std::uint32_t value, std::uint64_t fileSize) {
    const int bits = 8 * definition.width;
    switch (definition.mapping) {
        case PointerMapping::Nes8000:
        case PointerMapping::NesC000: {
            const std::uint64_t window = nesWindow(definition.mapping);
            // The bank is the one holding the pointer itself: place 0x4020 lies in bank 0x4000
            // (counted after the header), so value 0x8123 under Nes8000 gives 16 + 0x4000 + 0x123
            // = 0x4133; values below the window point nowhere.
            if (place < kNesHeader || value < window) return std::nullopt;
            const std::uint64_t bankStart = (place - kNesHeader) / kNesBank * kNesBank;
            return inside(kNesHeader + bankStart + (value - window), fileSize);
        }
        case PointerMapping::SnesLoRom:
        case PointerMapping::SnesHiRom:
        case PointerMapping::GameBoy: {
            const AddressMode mode = *atlasMode(definition.mapping);
            const std::int64_t header = headerOf(definition, fileSize);
            std::uint64_t address = value;
            // A short pointer reaches within the table's own bank; on the Game Boy bank 0,
            // always mapped, is reached from every bank.
            const bool bankZero = mode == AddressMode::GameBoy && value < 0x4000;
            if (bits < 24 && !bankZero) {
                const auto tableAddress = machineAddress(place, header, mode);
                if (!tableAddress) return std::nullopt;
                // Keeps the table's own address above the pointer's bits and puts the value below
                // them: a 2-byte value replaces the low 16 bits of the machine address the table
                // sits at.
                address = (*tableAddress & ~(valueLimit(definition.width) - 1)) | value;
            }
            const auto offset = fileOffsetOf(address, header, mode);
            return offset ? inside(*offset, fileSize) : std::nullopt;
        }
        case PointerMapping::Gba: {
            std::uint64_t address = value;
            // A pointer narrower than 32 bits takes its high bits from its own place's address:
            // place 0x1234 and 2-byte value 0x5678 give 0x08005678, offset 0x5678. An address
            // below kGbaBase points nowhere.
            if (bits < 32) address |= (kGbaBase + place) & ~(valueLimit(definition.width) - 1);
            if (address < kGbaBase) return std::nullopt;
            return inside(address - kGbaBase, fileSize);
        }
        case PointerMapping::Linear: {
            // Inverse of valueFromAnywhere's Linear case: value 0x120 with base 0x100 points to
            // 0x20.
            const std::int64_t offset = static_cast<std::int64_t>(value) - definition.base;
            if (offset < 0) return std::nullopt;
            return inside(static_cast<std::uint64_t>(offset), fileSize);
        }
        case PointerMapping::Relative: {
            // Counted from the pointer's own place: place 0x100, value 0x20 and base 2 point to
            // 0x122.
            const std::int64_t offset = static_cast<std::int64_t>(place) + value + definition.base;
            if (offset < 0) return std::nullopt;
            return inside(static_cast<std::uint64_t>(offset), fileSize);
        }
    }
    return std::nullopt;
}

// The value that makes a pointer stored at place point to target, or nothing when none does.
// Relative values are target minus place minus base and must fit the width; the others come from
// valueFromAnywhere. Either way the value is decoded again at place, so a NES target in another
// bank than the pointer is refused.
std::optional<std::uint32_t> pointerValueFor(const PointerTableDefinition& definition, std::uint64_t place,
                                             std::uint64_t target, std::uint64_t fileSize) {
    std::optional<std::uint32_t> value;
    if (definition.mapping == PointerMapping::Relative) {
        const std::int64_t signedValue =
            static_cast<std::int64_t>(target) - static_cast<std::int64_t>(place) - definition.base;
        if (signedValue >= 0 && static_cast<std::uint64_t>(signedValue) < valueLimit(definition.width))
            value = static_cast<std::uint32_t>(signedValue);
    } else {
        value = valueFromAnywhere(definition, target, fileSize);
    }
    if (!value || pointerTarget(definition, place, *value, fileSize) != target) return std::nullopt;
    return value;
}

PointerEntry pointerAt(std::span<const std::uint8_t> file, const PointerTableDefinition& definition,
                       std::size_t number) {
    PointerEntry entry;
    entry.number = number;
    entry.place = definition.placeOf(number);
    // Split tables keep each pointer's low byte at its place and its high byte at the same
    // distance into the high bytes' table: number 3 with step 1 reads first + 3 and highBytes + 3.
    if (definition.highBytes) {
        const std::uint64_t high = *definition.highBytes + number * definition.step();
        entry.value = static_cast<std::uint32_t>(file[static_cast<std::size_t>(entry.place)] |
                                                 file[static_cast<std::size_t>(high)] << 8);
    } else {
        entry.value = readValue(file, entry.place, definition.width, definition.bigEndian);
    }
    entry.target = pointerTarget(definition, entry.place, entry.value, file.size());
    return entry;
}

std::vector<PointerEntry> readPointerTable(std::span<const std::uint8_t> file,
                                           const PointerTableDefinition& definition) {
    std::vector<PointerEntry> entries;
    // An invalid definition gives no entries, which also keeps every read below inside the file.
    if (definitionProblem(definition, file.size())) return entries;
    entries.reserve(definition.count);
    // Targets are counted over the whole table first, so the second pass can mark each pointer
    // whose target another pointer shares.
    std::unordered_map<std::uint64_t, std::size_t> pointersTo;
    for (std::size_t number = 0; number < definition.count; ++number) {
        const PointerEntry entry = pointerAt(file, definition, number);
        if (entry.target) ++pointersTo[*entry.target];
        entries.push_back(entry);
    }
    for (PointerEntry& entry : entries) entry.shared = entry.target && pointersTo[*entry.target] > 1;
    return entries;
}

namespace {

// The table around a pointer found at place: its neighbours one step apart that point
// inside the file, and not into the run of pointers itself. A value of all zero or all one
// bits is taken for filler, which free space is made of.
PointerTableDefinition guessTable(std::span<const std::uint8_t> file, PointerTableDefinition definition,
                                  std::uint64_t place) {
    const std::uint64_t step = definition.step();
    const auto width = static_cast<std::uint64_t>(definition.width);
    // True when at holds a value that is not filler and points inside the file but outside
    // [runStart, runEnd), the run grown so far plus the place tried; a run that points into itself
    // is read as data, not a table.
    const auto pointsAway = [&](std::uint64_t at, std::uint64_t runStart, std::uint64_t runEnd) {
        const std::uint32_t value = readValue(file, at, definition.width, definition.bigEndian);
        if (value == 0 || value == valueLimit(definition.width) - 1) return false;
        const auto target = pointerTarget(definition, at, value, file.size());
        return target && (*target < runStart || *target >= runEnd);
    };
    std::uint64_t first = place;
    std::size_t count = 1;
    // Grows the table backwards one step at a time while the earlier place still points away;
    // count caps the whole table at kGuessedTableLimit.
    while (count < kGuessedTableLimit && first >= step && pointsAway(first - step, first - step, place + width)) {
        first -= step;
        ++count;
    }
    std::uint64_t last = place;
    // Then forwards, while step + width bytes remain after last so the next read stays inside the
    // file.
    while (count < kGuessedTableLimit && file.size() - last >= step + width &&
           pointsAway(last + step, first, last + step + width)) {
        last += step;
        ++count;
    }
    definition.first = first;
    definition.count = count;
    return definition;
}

void findEncoded(std::span<const std::uint8_t> file, std::uint64_t target, const PointerTableDefinition& definition,
                 std::vector<FoundPointer>& found) {
    // The target's value is encoded once, in the table's byte order, and searched for as bytes;
    // mappings with no single value (Relative) are left to findRelative.
    const auto value = valueFromAnywhere(definition, target, file.size());
    if (!value) return;
    std::uint8_t needle[4];
    const auto width = static_cast<std::size_t>(definition.width);
    for (std::size_t i = 0; i < width; ++i)
        needle[i] = static_cast<std::uint8_t>(*value >> (8 * (definition.bigEndian ? width - 1 - i : i)));
    const std::uint8_t* const begin = file.data();
    const std::uint8_t* at = begin;
    const std::uint8_t* const end = begin + file.size();
    while (static_cast<std::size_t>(end - at) >= width) {
        const void* hit = memmem(at, static_cast<std::size_t>(end - at), needle, width);
        if (!hit) break;
        const auto* hitByte = static_cast<const std::uint8_t*>(hit);
        const auto place = static_cast<std::uint64_t>(hitByte - begin);
        // Every occurrence is checked, overlapping ones too since the search resumes one byte
        // after each hit, and kept only if the value decodes to target at that place, which drops
        // hits in another bank.
        if (pointerTarget(definition, place, *value, file.size()) == target)
            found.push_back({place, guessTable(file, definition, place)});
        at = hitByte + 1;
    }
}

// A place-by-place pass: each place wants its own value. Loads of whole words keep it
// near memmem's speed.
template <typename Word>
void findRelativeWords(std::span<const std::uint8_t> file, std::uint64_t target,
                       const PointerTableDefinition& definition, std::vector<FoundPointer>& found) {
    constexpr std::uint64_t kWidth = sizeof(Word);
    if (file.size() < kWidth) return;
    // value = target - place must lie in 0 to reach, so only places from target - reach up to
    // target can hold one; to also stops where a whole Word still fits. Target 0x1000 at width 2
    // scans places 0 to 0x1000.
    const std::uint64_t reach = valueLimit(definition.width) - 1;
    const std::uint64_t from = target > reach ? target - reach : 0;
    const std::uint64_t to = std::min<std::uint64_t>(target, file.size() - kWidth);
    for (std::uint64_t place = from; place <= to; ++place) {
        Word value = 0;
        // Little-endian machines read the word directly; elsewhere readValue assembles it
        // little-endian, the only order searched here.
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(&value, file.data() + place, kWidth);
        } else {
            value = static_cast<Word>(readValue(file, place, definition.width, false));
        }
        // A pointer to itself points to no text.
        if (value != 0 && place + value == target) found.push_back({place, guessTable(file, definition, place)});
    }
}

void findRelative(std::span<const std::uint8_t> file, std::uint64_t target, const PointerTableDefinition& definition,
                  std::vector<FoundPointer>& found) {
    // Relative pointers are searched only at widths 2 and 4, so every other width here is 4.
    if (definition.width == 2)
        findRelativeWords<std::uint16_t>(file, target, definition, found);
    else
        findRelativeWords<std::uint32_t>(file, target, definition, found);
}

}  // namespace

namespace {

// The widths a mapping's pointers are looked for at: the machine's own.
std::span<const int> searchedWidths(PointerMapping mapping) {
    static constexpr int kShort[] = {2};
    static constexpr int kSnes[] = {2, 3};
    static constexpr int kLong[] = {4};
    static constexpr int kAny[] = {2, 3, 4};
    static constexpr int kRelative[] = {2, 4};
    switch (mapping) {
        case PointerMapping::Nes8000:
        case PointerMapping::NesC000:
        case PointerMapping::GameBoy: return kShort;
        case PointerMapping::SnesLoRom:
        case PointerMapping::SnesHiRom: return kSnes;
        case PointerMapping::Gba: return kLong;
        case PointerMapping::Linear: return kAny;
        case PointerMapping::Relative: return kRelative;
    }
    return {};
}

}  // namespace

namespace {

// The byte runs that end a string under the table.
std::vector<std::vector<std::uint8_t>> endEntries(const CharTable* table) {
    std::vector<std::vector<std::uint8_t>> ends;
    if (!table) return ends;
    if (const StandardTable* coded = table->standard()) {
        for (const StandardEntry& entry : coded->entries())
            if (entry.kind == StandardKind::End && !entry.bytes.empty()) ends.push_back(entry.bytes);
    } else if (const auto end = parseByteKey(table->EndStr())) {
        ends.push_back({*end});
    }
    return ends;
}

// A pointer found by chance lands among its neighbours' bytes; a real table's neighbours
// point where strings start. Bytes read one byte early often point to the same strings, all
// but their first and last pointer, so the text area's start counts only as the first
// pointer's target: a real table usually lists its strings from there.
std::size_t stringStartsAround(std::span<const std::uint8_t> file, const FoundPointer& found,
                               std::span<const std::vector<std::uint8_t>> ends) {
    // Scores a found table by its other pointers (not the found one) whose target follows one of
    // the end runs or is the text area's start. The area start counts only when pointer 0 points
    // lowest of all; five neighbours of which three follow an end byte score 3.
    const PointerTableDefinition& table = found.table;
    std::vector<std::uint64_t> targets;
    targets.reserve(table.count);
    std::optional<std::uint64_t> lowest;
    for (std::size_t number = 0; number < table.count; ++number) {
        const PointerEntry entry = pointerAt(file, table, number);
        if (!entry.target) continue;
        lowest = std::min(lowest.value_or(*entry.target), *entry.target);
        if (entry.place != found.place) targets.push_back(*entry.target);
    }
    const auto first = pointerAt(file, table, 0).target;
    const std::optional<std::uint64_t> areaStart = first == lowest ? first : std::nullopt;
    const auto afterEnd = [&](std::uint64_t target) {
        return std::ranges::any_of(ends, [&](const std::vector<std::uint8_t>& end) {
            // target >= end.size() keeps the look-back before target inside the file.
            return target >= end.size() &&
                   std::equal(end.begin(), end.end(), file.begin() + static_cast<std::ptrdiff_t>(target - end.size()));
        });
    };
    return static_cast<std::size_t>(
        std::ranges::count_if(targets, [&](std::uint64_t target) { return target == areaStart || afterEnd(target); }));
}

}  // namespace

std::vector<FoundPointer> findPointersTo(std::span<const std::uint8_t> file, std::uint64_t target,
                                         const CharTable* table) {
    std::vector<FoundPointer> found;
    // An offset past the file has no pointers.
    if (target >= file.size()) return found;
    for (const PointerMapping mapping : kAllPointerMappings) {
        PointerTableDefinition definition;
        definition.mapping = mapping;
        for (const int width : searchedWidths(mapping)) {
            definition.width = width;
            if (mapping == PointerMapping::Relative) {
                findRelative(file, target, definition, found);
                continue;
            }
            for (const bool bigEndian : {false, true}) {
                // Big-endian order is tried only for 2-byte pointers.
                if (bigEndian && width != 2) continue;
                definition.bigEndian = bigEndian;
                findEncoded(file, target, definition, found);
            }
        }
    }
    const auto ends = endEntries(table);
    for (FoundPointer& candidate : found) candidate.stringStarts = stringStartsAround(file, candidate, ends);
    // Most string starts first, then lowest place; stable, so candidates at one place keep the
    // order the mappings were searched in.
    std::stable_sort(found.begin(), found.end(), [](const FoundPointer& a, const FoundPointer& b) {
        if (a.stringStarts != b.stringStarts) return a.stringStarts > b.stringStarts;
        return a.place < b.place;
    });
    return found;
}

std::u32string stringPreview(std::span<const std::uint8_t> file, std::uint64_t offset, const CharTable* table,
                             std::size_t maxCharacters) {
    std::u32string text;
    const StandardTable* coded = table ? table->standard() : nullptr;
    const std::optional<std::uint8_t> simpleEnd =
        table && !coded ? parseByteKey(table->EndStr()) : std::optional<std::uint8_t>{};
    // The offset is clamped, so a start past the end gives empty text.
    std::size_t at = static_cast<std::size_t>(std::min<std::uint64_t>(offset, file.size()));
    // A pointed string starts in the start table; switches and control codes' parameters are
    // read as the page and the dump read them.
    ReadState state = StandardTable::startState();
    // One character past the limit is read so the truncation below can tell the text was cut.
    while (at < file.size() && text.size() < maxCharacters + 1) {
        if (coded) {
            const StandardMatch match = coded->read(file.subspan(at), state);
            // A coded match either ends the preview at an End entry or adds the entry's text and,
            // for bytes matched past its own, their parameter text; no match falls through to one
            // raw byte.
            if (match.entry >= 0) {
                const StandardEntry& entry = coded->entries()[static_cast<std::size_t>(match.entry)];
                if (entry.kind == StandardKind::End) break;
                text += coded->shownText(match.entry);
                if (match.length > entry.bytes.size())
                    text += coded->parameterText(
                        match.entry, file.subspan(at + entry.bytes.size(), match.length - entry.bytes.size()));
                at += match.length;
                continue;
            }
        } else if (table) {
            // An EndStr that does not parse leaves simpleEnd empty, which no byte equals, so a
            // simple table then reads to the limit or the file's end.
            if (file[at] == simpleEnd) break;
            text += table->displayText(file[at]);
            ++at;
            continue;
        }
        text += rawDisplayCharacter(file[at]);
        ++at;
    }
    // Cut text keeps maxCharacters - 1 characters and an ellipsis, so maxCharacters 10 shows 9 and
    // the ellipsis; a limit of 0 shows the ellipsis alone.
    if (text.size() > maxCharacters) {
        text.resize(maxCharacters > 0 ? maxCharacters - 1 : 0);
        text += U'\u2026';
    }
    return text;
}

}  // namespace tessary
