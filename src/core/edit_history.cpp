/*
 * Keeps undo steps as byte runs the document does not currently hold: record stores or extends a
 * step before an edit overwrites bytes, and undo and redo swap one step with the document while
 * moving the m_done boundary. heldBytes sums the bytes held by all steps.
 */
#include "core/edit_history.h"

#include <algorithm>

namespace tessary {

void EditHistory::record(std::size_t offset, std::span<const std::uint8_t> before, std::optional<Typing> typing) {
    // Joining needs no redoable steps and at least one step, so back() is the newest applied step.
    if (typing && m_typing && m_done == m_steps.size() && m_done > 0 && typing->pane == m_typing->pane &&
        typing->at >= m_typing->at && typing->at - m_typing->at < kTypingPause) {
        Step& step = m_steps.back();
        // Only the byte right after the step's run joins: a step at offset 10 holding 2 bytes
        // takes offset 12.
        if (offset == step.offset + step.bytes.size()) {
            step.bytes.insert(step.bytes.end(), before.begin(), before.end());
            m_heldBytes += before.size();
            m_typing = typing;
            return;
        }
    }
    m_typing = typing;
    // Redoable steps' bytes leave the count before those steps are dropped.
    for (std::size_t i = m_done; i < m_steps.size(); ++i) m_heldBytes -= m_steps[i].bytes.size();
    m_steps.resize(m_done);
    // The saved state was among the dropped steps: no undo can reach it again.
    if (m_saved && *m_saved > m_done) m_saved.reset();
    m_steps.push_back(Step{offset, std::vector<std::uint8_t>(before.begin(), before.end())});
    m_heldBytes += before.size();
    ++m_done;
}

void EditHistory::swapWith(Step& step, std::span<std::uint8_t> document) {
    const auto run = document.subspan(step.offset, step.bytes.size());
    // After the swap the step holds the document's former bytes, so the same step serves the next
    // redo or undo.
    std::swap_ranges(run.begin(), run.end(), step.bytes.begin());
}

std::optional<ChangedRange> EditHistory::undo(std::span<std::uint8_t> document) {
    m_typing.reset();
    if (!canUndo()) return std::nullopt;
    Step& step = m_steps[--m_done];
    swapWith(step, document);
    return ChangedRange{step.offset, step.bytes.size()};
}

std::optional<ChangedRange> EditHistory::redo(std::span<std::uint8_t> document) {
    m_typing.reset();
    if (!canRedo()) return std::nullopt;
    Step& step = m_steps[m_done++];
    swapWith(step, document);
    return ChangedRange{step.offset, step.bytes.size()};
}

}  // namespace tessary
