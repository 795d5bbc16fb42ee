// Questions of a run's worker thread, answered on the thread that owns the
// terminal.
//
// The worker waits inside Ask until the owning thread picks the question up
// with Serve, as it would wait for a dialog; the owning thread meanwhile keeps
// the progress line and the interrupts in one place. Once closed, the relay
// answers 0 (nobody asked) at once, so a worker can never wait for a terminal
// that nobody serves any more.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

class bvxConsoleQuestionRelay {
public:
    // Puts the question on the terminal and returns the answer.
    using Question = std::function<std::uint32_t()>;

    bvxConsoleQuestionRelay() = default;
    bvxConsoleQuestionRelay(const bvxConsoleQuestionRelay&) = delete;
    bvxConsoleQuestionRelay& operator=(const bvxConsoleQuestionRelay&) = delete;

    // On the asking thread: the answer, or 0 when the relay is closed.
    std::uint32_t Ask(const Question& question);
    // On the owning thread: puts the waiting question, if any; true when
    // there was one.
    bool Serve();
    // Answers 0 to the waiting question and to every later one. Serve and
    // Close belong to the owning thread.
    void Close();

private:
    struct Waiting {
        const Question* question = nullptr;
        std::optional<std::uint32_t> answer;
    };

    std::mutex mutex_;
    std::condition_variable answered_;
    Waiting* waiting_ = nullptr; // the question of the thread inside Ask
    bool closed_ = false;
};
