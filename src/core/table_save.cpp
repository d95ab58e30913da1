#include "core/table_save.h"

#include <algorithm>
#include <unordered_map>

#include "core/messages.h"

namespace tessary {
namespace {

// Splits text at CR LF, a lone CR or a lone LF (as the table reading does). A final line
// end ends the last line; it does not start an empty one.
template <typename OnLine>
void forEachLine(std::u32string_view text, OnLine onLine) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = begin;
        while (end < text.size() && text[end] != U'\r' && text[end] != U'\n') ++end;
        std::size_t next = end;
        if (next < text.size())
            next += text[next] == U'\r' && next + 1 < text.size() && text[next + 1] == U'\n' ? 2u : 1u;
        onLine(text.substr(begin, end - begin), text.substr(end, next - end));
        begin = next;
    }
}

// The bytes as the next start reads them (TableFileText and the table reader share
// decodeText), line for line against what was meant. An encoding read otherwise with every
// line the same can only be a file of plain ASCII, whose meaning does not change.
std::optional<TableReadBack> readBackChange(std::string_view bytes, const TableFileText& meant) {
    const TableFileText read = TableFileText::fromFileBytes(bytes);
    TableReadBack change;
    change.savedAs = meant.format;
    change.readAs = read.format;
    const std::size_t lines = std::max(read.lines.size(), meant.lines.size());
    for (std::size_t i = 0; i < lines; ++i) {
        const bool same = i < read.lines.size() && i < meant.lines.size() && read.lines[i].text == meant.lines[i].text;
        if (!same && ++change.changedLines == 1) change.firstChangedLine = i + 1;
    }
    if (change.changedLines == 0) return std::nullopt;
    return change;
}

std::u32string lineEndText(LineEnd end) {
    switch (end) {
        case LineEnd::Lf: return U"\n";
        case LineEnd::Cr: return U"\r";
        case LineEnd::CrLf: break;
    }
    return U"\r\n";
}

// Edits between two line sequences, as the pairs (old index, new index) of equal lines
// left in place, in order. Myers' shortest edit script on what lies between the common
// head and tail; past kMaxEdits the middle is left unmatched (its lines still pair up by
// position, see below), which bounds time and memory on a text rewritten wholesale.
std::vector<std::pair<std::size_t, std::size_t>> matchedLines(const std::vector<int>& before,
                                                              const std::vector<int>& after) {
    constexpr std::ptrdiff_t kMaxEdits = 500;
    std::vector<std::pair<std::size_t, std::size_t>> matches;
    std::size_t head = 0;
    while (head < before.size() && head < after.size() && before[head] == after[head]) {
        matches.emplace_back(head, head);
        ++head;
    }
    std::size_t tail = 0;
    while (tail < before.size() - head && tail < after.size() - head &&
           before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;

    const auto n = static_cast<std::ptrdiff_t>(before.size() - head - tail);
    const auto m = static_cast<std::ptrdiff_t>(after.size() - head - tail);
    const int* a = before.data() + head;
    const int* b = after.data() + head;
    const std::ptrdiff_t limit = std::min(n + m, kMaxEdits);
    const std::ptrdiff_t offset = limit + 1;
    std::vector<std::ptrdiff_t> v(static_cast<std::size_t>(2 * limit + 3), 0);
    std::vector<std::vector<std::ptrdiff_t>> trace;
    auto at = [&](std::vector<std::ptrdiff_t>& row, std::ptrdiff_t k) -> std::ptrdiff_t& {
        return row[static_cast<std::size_t>(k + offset)];
    };
    std::ptrdiff_t found = -1;
    for (std::ptrdiff_t d = 0; d <= limit && found < 0; ++d) {
        trace.push_back(v);
        for (std::ptrdiff_t k = -d; k <= d; k += 2) {
            std::ptrdiff_t x = (k == -d || (k != d && at(v, k - 1) < at(v, k + 1))) ? at(v, k + 1) : at(v, k - 1) + 1;
            std::ptrdiff_t y = x - k;
            while (x < n && y < m && a[x] == b[y]) ++x, ++y;
            at(v, k) = x;
            if (x >= n && y >= m) {
                found = d;
                break;
            }
        }
    }
    std::vector<std::pair<std::size_t, std::size_t>> middle;
    if (found >= 0) {
        std::ptrdiff_t x = n;
        std::ptrdiff_t y = m;
        for (std::ptrdiff_t d = found; d >= 0; --d) {
            auto& row = trace[static_cast<std::size_t>(d)];
            const std::ptrdiff_t k = x - y;
            const std::ptrdiff_t previousK = (k == -d || (k != d && at(row, k - 1) < at(row, k + 1))) ? k + 1 : k - 1;
            const std::ptrdiff_t previousX = at(row, previousK);
            const std::ptrdiff_t previousY = previousX - previousK;
            while (x > previousX && y > previousY) {
                --x, --y;
                middle.emplace_back(head + static_cast<std::size_t>(x), head + static_cast<std::size_t>(y));
            }
            x = previousX;
            y = previousY;
        }
        std::reverse(middle.begin(), middle.end());
    }
    matches.insert(matches.end(), middle.begin(), middle.end());
    for (std::size_t i = tail; i > 0; --i) matches.emplace_back(before.size() - i, after.size() - i);
    return matches;
}

}  // namespace

TableFileText TableFileText::fromFileBytes(std::string_view bytes) {
    DecodedText decoded = decodeText(bytes);
    TableFileText file;
    file.format = decoded.format;
    forEachLine(decoded.text, [&](std::u32string_view text, std::u32string_view end) {
        file.lines.push_back(Line{std::u32string(text), std::u32string(end)});
    });
    return file;
}

std::optional<TableSaveResult> prepareTableSave(const std::u32string& editorText, const TableFileText& kept) {
    TableSaveResult result;
    result.shownText = editorText;
    if (result.shownText.ends_with(U"\r\n")) result.shownText.resize(result.shownText.size() - 2);

    std::vector<std::u32string> lines;
    forEachLine(editorText, [&](std::u32string_view text, std::u32string_view) { lines.emplace_back(text); });

    // Lines compared as numbers: equal texts get the same one.
    std::unordered_map<std::u32string_view, int> ids;
    auto idOf = [&](std::u32string_view text) { return ids.emplace(text, static_cast<int>(ids.size())).first->second; };
    std::vector<int> before;
    before.reserve(kept.lines.size());
    for (const auto& line : kept.lines) before.push_back(idOf(line.text));
    std::vector<int> after;
    after.reserve(lines.size());
    for (const auto& line : lines) after.push_back(idOf(line));

    // Each new line's old line end: a kept line's own, and within a run of changes, the
    // end of the old line at the same place in the run.
    std::vector<const std::u32string*> oldEnd(lines.size(), nullptr);
    std::size_t oldAt = 0;
    std::size_t newAt = 0;
    auto pairRun = [&](std::size_t oldStop, std::size_t newStop) {
        for (; oldAt < oldStop && newAt < newStop; ++oldAt, ++newAt) oldEnd[newAt] = &kept.lines[oldAt].end;
        oldAt = oldStop;
        newAt = newStop;
    };
    for (const auto& [oldLine, newLine] : matchedLines(before, after)) {
        pairRun(oldLine, newLine);
        oldEnd[newAt] = &kept.lines[oldAt].end;
        ++oldAt;
        ++newAt;
    }
    pairRun(kept.lines.size(), lines.size());

    result.written.format = kept.format;
    std::u32string previousEnd = lineEndText(kept.format.lineEnd);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const bool last = i + 1 == lines.size();
        std::u32string end = oldEnd[i] ? *oldEnd[i] : previousEnd;
        // Only the last line may go without an end, and not an empty one, which would vanish.
        if (end.empty() && (!last || lines[i].empty())) end = previousEnd;
        // CR then an empty line ended by LF would read back as one CR LF: one line fewer.
        if (i > 0 && result.written.lines.back().end == U"\r" && lines[i].empty() && end == U"\n") end = U"\r";
        if (!end.empty()) previousEnd = end;
        result.written.lines.push_back(TableFileText::Line{std::move(lines[i]), std::move(end)});
    }

    std::u32string text;
    for (const auto& line : result.written.lines) text += line.text + line.end;
    TextFormat asWritten = kept.format;
    asWritten.lineEnd = LineEnd::CrLf;  // the line ends are already in the text
    auto bytes = encodeText(text, asWritten);
    if (!bytes) return std::nullopt;
    result.fileBytes = std::move(*bytes);
    result.readBack = readBackChange(result.fileBytes, result.written);
    return result;
}

TableFileText inUtf8WithMark(TableFileText kept) {
    kept.format.encoding = TextEncoding::Utf8;
    kept.format.byteOrderMark = true;
    return kept;
}

std::optional<TableSaveQuestion> tableSaveQuestion(const std::u32string& editorText, const TableFileText& kept) {
    const std::optional<TableSaveResult> asKept = prepareTableSave(editorText, kept);
    if (!asKept || !asKept->readBack) return std::nullopt;
    TableFileText instead = inUtf8WithMark(kept);
    const std::optional<TableSaveResult> asUtf8 = prepareTableSave(editorText, instead);
    if (!asUtf8 || asUtf8->readBack) return std::nullopt;
    const TableReadBack& readBack = *asKept->readBack;
    return TableSaveQuestion{fromUtf8(tableReadBackMessage(readBack.savedAs, readBack.readAs, readBack.changedLines,
                                                           readBack.firstChangedLine)) +
                                 U"\n\nSave it as UTF-8 with a byte-order mark instead, which reads back as written?",
                             std::move(instead)};
}

std::variant<TableSaveResult, FileError> saveTableFile(const std::string& path, const std::u32string& editorText,
                                                       const TableFileText& kept, const FileSystemCalls& calls) {
    auto prepared = prepareTableSave(editorText, kept);
    if (!prepared) {
        FileError error;
        error.path = path;
        error.kind = FileError::Kind::Unstorable;
        error.character = firstUnencodable(editorText, kept.format.encoding).value_or(0);
        error.savedAs = kept.format;
        return error;
    }
    if (const auto& readBack = prepared->readBack) {
        FileError error;
        error.path = path;
        error.kind = FileError::Kind::ReadsBack;
        error.savedAs = readBack->savedAs;
        error.readAs = readBack->readAs;
        error.changedLines = readBack->changedLines;
        error.firstChangedLine = readBack->firstChangedLine;
        return error;
    }
    if (auto error = writeFileSafely(path, prepared->fileBytes, IfMissing::Create, calls)) return *error;
    return std::move(*prepared);
}

}  // namespace tessary
