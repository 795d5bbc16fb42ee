#include "app/console_relay.h"

std::uint32_t bvxConsoleQuestionRelay::Ask(const Question& question) {
    Waiting waiting{&question, std::nullopt};
    std::unique_lock lock(mutex_);
    // One question at a time, as one dialog at a time.
    answered_.wait(lock, [&] { return closed_ || waiting_ == nullptr; });
    if (closed_) {
        return 0;
    }
    waiting_ = &waiting;
    answered_.wait(lock, [&] { return closed_ || waiting.answer.has_value(); });
    if (waiting_ == &waiting) {
        waiting_ = nullptr;
    }
    answered_.notify_all();
    return waiting.answer.value_or(0);
}

bool bvxConsoleQuestionRelay::Serve() {
    Waiting* waiting = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (closed_ || waiting_ == nullptr || waiting_->answer.has_value()) {
            return false;
        }
        waiting = waiting_;
    }
    // The asker stays inside Ask until the answer is set (Close belongs to
    // this thread), so the question lives while it is put, without the lock.
    const std::uint32_t answer = (*waiting->question)();
    {
        std::lock_guard lock(mutex_);
        waiting->answer = answer;
    }
    answered_.notify_all();
    return true;
}

void bvxConsoleQuestionRelay::Close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    answered_.notify_all();
}
