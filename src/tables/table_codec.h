#pragma once
// One interface for the two table forms: what the page shows for the bytes from an offset,
// where the carets stand, which bytes a typed character or a searched text gives, and how a
// script is written from bytes and read back. The simple form (the program's own, one byte
// to a key) and the standard form (StandardTable) are its two codecs; the window's rules,
// Search and the script windows call this, never a form of their own.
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

#include "core/page_view.h"
#include "tables/script_text.h"

namespace tessary {

class CharTable;

// How far back before a page's first byte the page looks for the start of the string it
// begins in: a table switch made there still counts on the page. A page inside a longer
// string is read as if the string began this many bytes before it, in the start table.
inline constexpr std::size_t kStringLookBack = 4096;

// The two panes of one page, as the boxes hold them now (a half-typed digit included).
struct PagePanes {
    std::u32string_view hex;
    std::u32string_view text;
    std::span<const PageToken> tokens;
};

// Where a caret key in the text pane takes the hex caret.
struct TextKeyMove {
    int hexCaret = 0;
    // The caret lands on an entry's first byte: a digit typed into another byte is given up.
    bool toEntry = false;
};

// Writes a script as numbered pieces of text, so each piece is encoded once however often
// it is written, and a file's size is known before it is built.
class ScriptWriter {
public:
    virtual ~ScriptWriter() = default;
    // The text of every piece, by number.
    virtual const std::vector<std::u32string>& pieces() const = 0;
    // Batches of piece numbers in the order written, with how many of the bytes are written so far.
    using Sink = std::function<void(std::span<const std::uint32_t> pieces, std::size_t bytesDone)>;
    virtual void write(std::span<const std::uint8_t> bytes, const Sink& sink) const = 0;
    // The whole text, for callers that want one string.
    std::u32string text(std::span<const std::uint8_t> bytes, const ScriptProgress& progress = {}) const;
};

// Reads a script's body back into bytes.
class ScriptReader {
public:
    virtual ~ScriptReader() = default;
    // The bytes of script from begin, no more than room.bytes of them, with what would be lost;
    // or the first place that gives no byte the table can name.
    [[nodiscard]] virtual std::variant<ScriptBytes, ScriptProblem> read(std::u32string_view script, std::size_t begin,
                                                                        InsertRoom room,
                                                                        const ScriptProgress& progress) const = 0;
    // The bytes of a body of UTF-8 read in one pass, without the text decoded first, when
    // that is the whole story: every character one the table reads straight, nothing lost,
    // no problem. Nothing otherwise (and from a reader without the pass); read on the decoded
    // text then says what happens.
    [[nodiscard]] virtual std::optional<ScriptBytes> quickRead(std::string_view /*utf8Body*/, InsertRoom /*room*/,
                                                               const ScriptProgress& /*progress*/) const {
        return std::nullopt;
    }
    // Where the string after from begins: past the next end or line-break; bytes.size() or
    // more when none does.
    virtual std::size_t nextStringStart(std::span<const std::uint8_t> bytes, std::size_t from) const = 0;
};

// What a paste in the text pane makes of a text: the bytes, and the place of each character
// that gives none.
struct PasteReading {
    std::vector<std::uint8_t> bytes;
    std::vector<std::size_t> uncovered;
};

class TableCodec {
public:
    virtual ~TableCodec() = default;

    // The text pane's text and tokens for count bytes of document from offset (the page's
    // hex is the caller's). Tokens are in byte order, one to an entry the page shows.
    virtual void page(std::span<const std::uint8_t> document, std::size_t offset, std::size_t count,
                      PageTexts& out) const = 0;

    // ----- caret mapping
    // The text pane position for the hex pane's caret at hexCaret.
    virtual int textCaret(const PagePanes& panes, int hexCaret) const = 0;
    // The byte (from the page's first) that a click in the text pane at position puts the
    // hex caret on; nothing when a click leaves the hex caret where it is.
    virtual std::optional<int> clickedByte(const PagePanes& panes, int position) const = 0;
    // Where a caret key released in the text pane after `repeat` presses takes the hex caret;
    // nothing when it stays.
    virtual std::optional<TextKeyMove> textKey(const PagePanes& panes, int hexCaret, int keyCode, int repeat) const = 0;
    // The byte (from the page's first) a character typed at the text position goes to.
    virtual int typedAt(const PagePanes& panes, int position) const = 0;

    // ----- typing and search
    // The bytes typed for a character over an entry read in the logical table (a token's
    // table; 0 is the start table); nothing when the table has none for it.
    virtual std::optional<std::vector<std::uint8_t>> typedBytes(char32_t c, int table) const = 0;
    // Whether a refused character is told (a beep) rather than passed over.
    virtual bool refusalIsTold() const = 0;
    // The bytes Search looks for when given a text.
    virtual std::vector<std::uint8_t> searchBytes(std::u32string_view text) const = 0;
    // Whether a character can take part in text the table turns into bytes.
    virtual bool knowsCharacter(char32_t c) const = 0;

    // ----- scripts
    virtual std::unique_ptr<ScriptWriter> writer() const = 0;
    // The simple form writes each text as one byte and always reads the longest.
    virtual std::unique_ptr<ScriptReader> reader(InsertEncoding encoding = InsertEncoding::LongestMatch) const = 0;

    // ----- copy and paste in the text pane
    // The text of length bytes of document from first that pasteReading gives back as the
    // very same bytes: each entry's text as the page reads it where that reads back, "<$XX>"
    // for each byte of one that would not. An entry that begins in the range and runs past it
    // is copied whole.
    virtual std::u32string copyText(std::span<const std::uint8_t> document, std::size_t first,
                                    std::size_t length) const = 0;
    // The bytes a paste in the text pane writes for a text; "<$XX>" is the byte XX.
    virtual PasteReading pasteReading(std::u32string_view text) const = 0;
};

// The codec of a table, or of no table (each byte the character of its code). The table
// must outlive the codec.
std::unique_ptr<TableCodec> makeCodec(const CharTable* table);

}  // namespace tessary
