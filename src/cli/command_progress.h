#pragma once
// How far a long command has got, shown on standard error while it runs: only when that is a
// terminal (a log or a pipe gets nothing extra), and only once the command has run for
// about a second, so that quick commands print nothing.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tessary {

class CommandProgress {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    using Write = std::function<void(std::string_view)>;

    // How long a command runs before its progress is shown.
    static constexpr std::chrono::milliseconds kDelay{1000};

    // terminal: whether write reaches a terminal; nothing is written otherwise. The delay
    // counts from here.
    CommandProgress(Write write, bool terminal, Clock clock = &std::chrono::steady_clock::now);
    ~CommandProgress();
    CommandProgress(const CommandProgress&) = delete;
    CommandProgress& operator=(const CommandProgress&) = delete;

    // The callback for one step of the command, given the share done (0 to 100): shows
    // "what: 42%" on one line, rewritten in place as the share grows.
    std::function<void(double percent)> step(std::string what);

    // Clears the line shown, if any, before the command's own messages.
    void finish();

private:
    struct State;
    std::shared_ptr<State> m_state;
};

// The callback for a step of an optional progress: nothing when there is none.
inline std::function<void(double)> progressStep(CommandProgress* progress, std::string what) {
    return progress ? progress->step(std::move(what)) : std::function<void(double)>();
}

}  // namespace tessary
