#pragma once
// The document's undo and redo history. Each step remembers one run of bytes: the bytes the
// document does not hold at the moment (the old ones after an edit, the new ones after an
// undo). Undo and redo swap that run with the document's, so a step costs the bytes it
// changed, once, and never a copy of the document.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tessary {

// The run of bytes an undo or a redo changed.
struct ChangedRange {
    std::size_t offset = 0;
    std::size_t count = 0;
};

// A typed edit: which pane it was typed in, and when.
struct Typing {
    int pane = 0;
    std::chrono::steady_clock::time_point at;
};

// Typing that goes on in one pane at the byte after the last one typed is one step (a word
// is undone at once), until the user pauses this long.
inline constexpr std::chrono::seconds kTypingPause{3};

class EditHistory {
public:
    // Records an edit about to overwrite document[offset, offset + before.size()) whose
    // current bytes are `before`. Drops every step that could still be redone. A typed edit
    // joins the newest step when that step is typing still going on: the same pane, the
    // bytes right after the step's, less than kTypingPause after the last typed byte, and
    // nothing else (an untyped edit, an undo, a save, endTyping) in between.
    void record(std::size_t offset, std::span<const std::uint8_t> before, std::optional<Typing> typing = std::nullopt);
    // The next typed edit starts a step of its own (the caret moved, another command ran).
    void endTyping() { m_typing.reset(); }

    // Swap the newest done (undo) or oldest undone (redo) step with the document; nothing
    // when there is no such step. The document must be the one the steps were recorded on.
    std::optional<ChangedRange> undo(std::span<std::uint8_t> document);
    std::optional<ChangedRange> redo(std::span<std::uint8_t> document);

    bool canUndo() const { return m_done > 0; }
    bool canRedo() const { return m_done < m_steps.size(); }

    // The document as it is now is the one on disk.
    void markSaved() {
        m_saved = m_done;
        m_typing.reset();  // more typing must not carry the saved state away with it
    }
    // True when undoing or redoing has not led back to the saved state.
    bool modified() const { return !m_saved || *m_saved != m_done; }

    // Bytes held by the steps (for the memory bound).
    std::size_t heldBytes() const { return m_heldBytes; }

private:
    struct Step {
        std::size_t offset = 0;
        std::vector<std::uint8_t> bytes;
    };
    static void swapWith(Step& step, std::span<std::uint8_t> document);

    std::vector<Step> m_steps;
    std::size_t m_done = 0;                  // steps [0, m_done) are applied
    std::optional<std::size_t> m_saved = 0;  // m_done when last saved; nothing when unreachable
    std::size_t m_heldBytes = 0;
    // The typing the newest step holds, while more may join it.
    std::optional<Typing> m_typing;
};

}  // namespace tessary
