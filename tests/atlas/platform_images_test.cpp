// Images laid out as the consoles' ROMs are: a Cartographer dump of each puts it back byte for
// byte, and an Atlas file written the way translators write one for that console lengthens
// every string and leaves pointers the console reads as the new strings. The test maps
// pointers by each console's rules itself rather than through the code under test.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "atlas/cartographer_dump.h"
#include "core/text_codec.h"

namespace tessary {
namespace {

// Letters, a space and the end byte. The end's text has no '<' so that other inserters read
// the same table.
std::string tableText() {
    std::string text;
    const char* const hex = "0123456789ABCDEF";
    for (int code = 0x41; code <= 0x5A; ++code) {
        text += hex[code >> 4];
        text += hex[code & 15];
        text += '=';
        text += static_cast<char>(code);
        text += '\n';
    }
    return text + "20= \n/FF={end}\n";
}

const std::vector<std::string> kStrings = {"NEW GAME", "CONTINUE",   "OPTIONS", "SWORD OF KINGS",
                                           "POTION",   "FIRE MAGIC", "SAVE",    "THE END"};
const std::string kLonger = " AND A LONGER LINE";

enum class Console { Nes, LoRom, HiRom, GameBoy, Gba };

struct Platform {
    const char* name;
    Console console;
    std::uint64_t header;     // bytes before the ROM proper: iNES or a copier's
    std::uint64_t size;       // the whole file
    std::uint64_t pointers;   // the pointer table's offset
    int pointerBytes;         // little-endian
    std::uint64_t text;       // where the strings lie
    std::uint64_t last;       // the last offset lengthened text may take
    const char* addressMode;  // #SMA
    const char* atlasHeader;  // #HDR
    const char* base;         // #BASE POINTER: the offset is the pointer plus this
};

[[maybe_unused]] void PrintTo(const Platform& p, std::ostream* os) { *os << p.name; }

// The pointer the console reads for a file offset, by its own rules.
std::uint64_t pointerTo(const Platform& p, std::uint64_t offset) {
    const std::uint64_t rom = offset - p.header;
    switch (p.console) {
        case Console::Nes: return 0x8000 + rom % 0x4000;  // 16 KiB banks switched in at $8000
        case Console::LoRom: return (0x80 + rom / 0x8000) << 16 | (0x8000 + rom % 0x8000);  // FastROM banks
        case Console::HiRom: return 0xC00000 + rom;
        case Console::GameBoy: return (rom / 0x4000) << 16 | (0x4000 + rom % 0x4000);  // bank byte, then $4000-$7FFF
        case Console::Gba: return 0x08000000 + rom;
    }
    return 0;
}

// The file offset a pointer read from the table stands for; the NES pointer lies in the bank
// its table lies in.
std::uint64_t offsetOf(const Platform& p, std::uint64_t pointer) {
    std::uint64_t rom = 0;
    switch (p.console) {
        case Console::Nes: rom = (p.pointers - p.header) / 0x4000 * 0x4000 + pointer - 0x8000; break;
        case Console::LoRom: rom = ((pointer >> 16) & 0x7F) * 0x8000 + (pointer & 0xFFFF) - 0x8000; break;
        case Console::HiRom: rom = pointer & 0x3FFFFF; break;
        case Console::GameBoy: rom = (pointer >> 16) * 0x4000 + (pointer & 0xFFFF) - 0x4000; break;
        case Console::Gba: rom = pointer - 0x08000000; break;
    }
    return rom + p.header;
}

std::uint64_t readPointer(const std::vector<std::uint8_t>& rom, const Platform& p, std::size_t index) {
    std::uint64_t value = 0;
    const std::size_t at = p.pointers + index * static_cast<std::size_t>(p.pointerBytes);
    for (int i = p.pointerBytes - 1; i >= 0; --i) value = value << 8 | rom[at + static_cast<std::size_t>(i)];
    return value;
}

std::vector<std::uint8_t> image(const Platform& p) {
    std::vector<std::uint8_t> rom(p.size);
    std::mt19937 random(11);
    for (auto& byte : rom) byte = static_cast<std::uint8_t>(random());
    if (p.console == Console::Nes) {
        const std::vector<std::uint8_t> ines = {'N', 'E', 'S', 0x1A, 8, 0, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        std::ranges::copy(ines, rom.begin());
    }
    std::uint64_t at = p.text;
    for (std::size_t i = 0; i < kStrings.size(); ++i) {
        const std::uint64_t pointer = pointerTo(p, at);
        for (int b = 0; b < p.pointerBytes; ++b)
            rom[p.pointers + i * static_cast<std::size_t>(p.pointerBytes) + static_cast<std::size_t>(b)] =
                static_cast<std::uint8_t>(pointer >> (8 * b));
        for (const char c : kStrings[i]) rom[at++] = static_cast<std::uint8_t>(c);
        rom[at++] = 0xFF;
    }
    return rom;
}

std::string hex(std::uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "$%llX", static_cast<unsigned long long>(value));
    return text;
}

std::string cartographerCommands(const Platform& p) {
    return std::string("#GAME NAME: ") + p.name + "\n#BLOCK NAME: Menu\n#TYPE: NORMAL\n#METHOD: POINTER_RELATIVE\n" +
           "#POINTER ENDIAN: LITTLE\n#POINTER TABLE START: " + hex(p.pointers) + "\n#POINTER TABLE STOP: " +
           hex(p.pointers + kStrings.size() * static_cast<std::size_t>(p.pointerBytes) - 1) +
           "\n#POINTER SIZE: " + std::to_string(p.pointerBytes) + "\n#POINTER SPACE: 0\n#ATLAS PTRS: Yes\n" +
           "#BASE POINTER: " + p.base + "\n#TABLE: game.tbl\n#COMMENTS: No\n#END BLOCK\n";
}

std::string lengtheningAtlasFile(const Platform& p) {
    const std::string write = p.pointerBytes == 2 ? "#W16(" : p.pointerBytes == 3 ? "#W24(" : "#W32(";
    std::string text = std::string("#VAR(Menu, TABLE)\n#ADDTBL(\"game.tbl\", Menu)\n#ACTIVETBL(Menu)\n#SMA(\"") +
                       p.addressMode + "\")\n#HDR(" + p.atlasHeader + ")\n#JMP(" + hex(p.text) + ", " + hex(p.last) +
                       ")\n";
    for (std::size_t i = 0; i < kStrings.size(); ++i)
        text += write + hex(p.pointers + i * static_cast<std::size_t>(p.pointerBytes)) + ")\n" + kStrings[i] + kLonger +
                "{end}\n";
    return text;
}

TableLoader gameTable() {
    return [](const std::string& name) -> std::variant<CharTable, std::string> {
        if (name != "game.tbl") return name + ": no such file";
        return CharTable::fromFileBytes(tableText());
    };
}

// With TESSARY_PLATFORM_IMAGES naming a folder, each image, its files and what the lengthening
// file made of it are also written there, to run other inserters on the very same files by hand.
void keep(const Platform& p, const char* name, std::string_view bytes) {
    const char* folder = std::getenv("TESSARY_PLATFORM_IMAGES");
    if (!folder) return;
    const std::filesystem::path dir = std::filesystem::path(folder) / p.name;
    std::filesystem::create_directories(dir);
    std::ofstream(dir / name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string_view bytesOf(const std::vector<std::uint8_t>& rom) {
    return {reinterpret_cast<const char*>(rom.data()), rom.size()};
}

class PlatformImages : public ::testing::TestWithParam<Platform> {};

TEST_P(PlatformImages, CartographerDumpGoesBackByteForByte) {
    const Platform& p = GetParam();
    const std::vector<std::uint8_t> rom = image(p);
    const CartographerDump dump = dumpCartographer(rom, "commands.txt", decodeText(cartographerCommands(p)).text,
                                                   gameTable(), false, [](const std::string& name) { return name; });
    ASSERT_TRUE(dump.errors.empty()) << dump.errors.front().message();
    ASSERT_EQ(dump.scripts.size(), 1u);
    keep(p, "image.bin", bytesOf(rom));
    keep(p, "game.tbl", tableText());
    keep(p, "commands.txt", cartographerCommands(p));
    keep(p, "dump.txt", dump.scripts[0]);

    // Over an image whose table and text were wiped, so that every byte must be written.
    std::vector<std::uint8_t> inserted = rom;
    std::fill_n(inserted.begin() + static_cast<std::ptrdiff_t>(p.pointers),
                kStrings.size() * static_cast<std::size_t>(p.pointerBytes), 0);
    std::size_t textBytes = 0;
    for (const auto& text : kStrings) textBytes += text.size() + 1;
    std::fill_n(inserted.begin() + static_cast<std::ptrdiff_t>(p.text), textBytes, 0);
    const AtlasResult result = runAtlas(inserted, "dump.txt", decodeText(dump.scripts[0]).text, gameTable());
    ASSERT_TRUE(result.errors.empty()) << result.errors.front().message();
    EXPECT_TRUE(result.bounds.empty()) << result.bounds.front().message();
    EXPECT_TRUE(inserted == rom);
}

TEST_P(PlatformImages, LongerStringsGetPointersTheConsoleReadsAsThem) {
    const Platform& p = GetParam();
    const std::vector<std::uint8_t> rom = image(p);
    std::vector<std::uint8_t> inserted = rom;
    const AtlasResult result = runAtlas(inserted, "longer.txt", decodeText(lengtheningAtlasFile(p)).text, gameTable());
    ASSERT_TRUE(result.errors.empty()) << result.errors.front().message();
    ASSERT_TRUE(result.bounds.empty()) << result.bounds.front().message();
    keep(p, "longer.txt", lengtheningAtlasFile(p));
    keep(p, "longer.bin", bytesOf(inserted));

    std::uint64_t expectedAt = p.text;
    for (std::size_t i = 0; i < kStrings.size(); ++i) {
        const std::uint64_t at = offsetOf(p, readPointer(inserted, p, i));
        EXPECT_EQ(at, expectedAt) << "string " << i;
        const std::string longer = kStrings[i] + kLonger + "\xFF";
        ASSERT_LE(at + longer.size(), inserted.size());
        EXPECT_EQ(std::string(inserted.begin() + static_cast<std::ptrdiff_t>(at),
                              inserted.begin() + static_cast<std::ptrdiff_t>(at + longer.size())),
                  longer)
            << "string " << i;
        expectedAt += longer.size();
    }
    // The first string stays put and the last runs past the bank (or 64 KiB) the text began in,
    // where a banked console's pointer takes the next bank.
    const std::uint64_t bank = p.console == Console::LoRom ? 0x8000 : p.console == Console::Nes ? 0x4000 : 0x10000;
    if (p.console != Console::Nes && p.console != Console::Gba) {
        EXPECT_NE((p.text - p.header) / bank, (expectedAt - 1 - p.header) / bank);
    }
}

// NES: MMC1, eight 16 KiB banks; the menu's table and text in bank 3, switched in at $8000.
// SNES: text in the last 128 bytes of a bank (LoROM bank $82, HiROM bank $C1), so that the
// longer text runs into the next one. Game Boy: three-byte pointers (address, then bank) into
// the last 128 bytes of bank 3. GBA: the cartridge at $08000000.
INSTANTIATE_TEST_SUITE_P(
    Consoles, PlatformImages,
    ::testing::Values(
        Platform{"Nes", Console::Nes, 0x10, 0x20010, 0xC010, 2, 0xC110, 0x1000F, "LINEAR", "$4010", "$4010"},
        Platform{"LoRom", Console::LoRom, 0, 0x40000, 0x10000, 3, 0x17F80, 0x1FFFF, "LOROM80", "0", "$-818000"},
        Platform{"LoRomCopierHeader", Console::LoRom, 0x200, 0x40200, 0x10200, 3, 0x18180, 0x201FF, "LOROM80", "$200",
                 "$-817E00"},
        Platform{"HiRom", Console::HiRom, 0, 0x40000, 0x10000, 3, 0x1FF80, 0x3FFFF, "HIROM", "0", "$-C00000"},
        Platform{"HiRomCopierHeader", Console::HiRom, 0x200, 0x40200, 0x10200, 3, 0x20180, 0x401FF, "HIROM", "$200",
                 "$-BFFE00"},
        Platform{"GameBoy", Console::GameBoy, 0, 0x20000, 0xC000, 3, 0xFF80, 0x13FFF, "GB", "0", "$-28000"},
        Platform{"Gba", Console::Gba, 0, 0x40000, 0x1000, 4, 0x20000, 0x3FFFF, "LINEAR", "$-8000000", "$-8000000"}),
    [](const ::testing::TestParamInfo<Platform>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace tessary
