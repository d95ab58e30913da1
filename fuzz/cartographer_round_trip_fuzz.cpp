// Any Cartographer command file that dumps without a problem gives scripts that Atlas runs
// without a problem, and that give back the image they were dumped from, byte for byte.
//
// Input: flags (1 byte; bit 0: one script per block), table length (2 bytes), the table
// files, image length (2 bytes, at most 4096), the image, then the command file (UTF-8). The
// table files are split at lines "%%": a table named by a digit n (#SUB TABLE: 1) is file n,
// any other name the first file, as is a digit past the last file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "atlas/atlas_script.h"
#include "atlas/cartographer_dump.h"
#include "core/char_table.h"
#include "core/table_load.h"
#include "core/text_codec.h"
#include "fuzz_support.h"

using tessary::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessary;
    fuzz::InputReader input(data, size);
    const bool perBlock = (input.byte() & 1) != 0;
    std::vector<std::string> tableFiles{std::string()};
    for (std::string_view text = input.take(input.u16()); !text.empty();) {
        const std::size_t split = text.find("\n%%\n");
        tableFiles.back() += text.substr(0, split == std::string_view::npos ? text.size() : split + 1);
        if (split == std::string_view::npos) break;
        text.remove_prefix(split + 4);
        tableFiles.emplace_back();
    }
    const std::string_view imageBytes = input.take(input.u16() % 4097);
    const std::vector<std::uint8_t> image(imageBytes.begin(), imageBytes.end());
    const std::u32string commands = decodeText(std::string(input.rest())).text;

    const TableLoader tables = [&tableFiles](const std::string& name) -> std::variant<CharTable, std::string> {
        std::vector<std::string> files;
        for (const std::string& each : tableSetPaths(name)) {
            const std::size_t n = each.size() == 1 && each[0] >= '0' && each[0] <= '9' ? std::size_t(each[0] - '0') : 0;
            files.push_back(tableFiles[n < tableFiles.size() ? n : 0]);
        }
        return files.size() == 1 ? CharTable::fromFileBytes(files[0]) : CharTable::fromFilesBytes(files);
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
