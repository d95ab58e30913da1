// Any Cartographer command file that dumps without a problem gives scripts that Atlas runs
// without a problem, and that give back the image they were dumped from, byte for byte.
//
// Input: flags (1 byte; bit 0: one script per block), table length (2 bytes), the table file
// (every #TABLE names it), image length (2 bytes, at most 4096), the image, then the command
// file (UTF-8).
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "atlas/atlas_script.h"
#include "atlas/cartographer_dump.h"
#include "core/char_table.h"
#include "core/text_codec.h"
#include "fuzz_support.h"

using tessary::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessary;
    fuzz::InputReader input(data, size);
    const bool perBlock = (input.byte() & 1) != 0;
    const std::string tableFile(input.take(input.u16()));
    const std::string_view imageBytes = input.take(input.u16() % 4097);
    const std::vector<std::uint8_t> image(imageBytes.begin(), imageBytes.end());
    const std::u32string commands = decodeText(std::string(input.rest())).text;

    const TableLoader tables = [&tableFile](const std::string&) -> std::variant<CharTable, std::string> {
        return CharTable::fromFileBytes(tableFile);
    };
    const auto sameName = [](const std::string& name) { return name; };
    const CartographerDump dumped = dumpCartographer(image, "commands.txt", commands, tables, perBlock, sameName);
    check(dumped.errors.empty() != dumped.scripts.empty(), "a dump gives scripts or problems, never both");
    if (!dumped.errors.empty()) return 0;

    std::vector<std::uint8_t> rom = image;
    for (const std::string& script : dumped.scripts) {
        const AtlasResult run = runAtlas(rom, "dump.txt", decodeText(script).text, tables);
        check(run.errors.empty(), "a dumped script runs");
        check(run.bounds.empty(), "a dumped script stays within its bounds");
    }
    check(rom == image, "a dumped script gives back the image it came from");
    return 0;
}
