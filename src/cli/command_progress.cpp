/*
 * Shows a percentage line on a terminal, rewritten in place with carriage returns. The object and
 * every callback step returns hold the same State through a shared pointer, so a callback kept
 * after the object is gone still has a writer and a shown line to use. finish, which the
 * destructor also runs, blanks the line.
 */
#include "cli/command_progress.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tessary {

struct CommandProgress::State {
    Write write;
    bool terminal = false;
    Clock clock;
    std::chrono::steady_clock::time_point start;
    std::string shown;  // the line on the terminal now
};

CommandProgress::CommandProgress(Write write, bool terminal, Clock clock) : m_state(std::make_shared<State>()) {
    m_state->write = std::move(write);
    m_state->terminal = terminal;
    m_state->clock = std::move(clock);
    // The start is taken only for a terminal, since step hands out no callback otherwise.
    if (terminal) m_state->start = m_state->clock();
}

CommandProgress::~CommandProgress() { finish(); }

std::function<void(double)> CommandProgress::step(std::string what) {
    if (!m_state->terminal) return {};
    return [state = m_state, what = std::move(what)](double percent) {
        if (state->clock() - state->start < kDelay) return;
        // The share is floored and clamped: 41.9 shows 41%, -3 shows 0% and 250 shows 100%.
        const auto whole = static_cast<int>(std::clamp(std::floor(percent), 0.0, 100.0));
        std::string line = what + ": " + std::to_string(whole) + "%";
        // An unchanged line is not written again, so many calls within one percent write nothing.
        if (line == state->shown) return;
        // Blanks cover what a longer line before left.
        std::string text = "\r" + line;
        if (line.size() < state->shown.size()) text += std::string(state->shown.size() - line.size(), ' ');
        state->write(text);
        state->shown = std::move(line);
    };
}

void CommandProgress::finish() {
    if (m_state->shown.empty()) return;
    m_state->write("\r" + std::string(m_state->shown.size(), ' ') + "\r");
    m_state->shown.clear();
}

}  // namespace tessary
