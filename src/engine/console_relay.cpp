#include "engine/console_relay.h"

std::uint32_t bvxConsoleQuestionRelay::Ask(std::uint32_t buttons, int level,
                                           std::u16string_view text) {
    Question question{buttons, level, std::u16string(text), std::nullopt};
    std::unique_lock lock(mutex_);
    // One question at a time, as one dialog at a time.
    answered_.wait(lock, [&] { return closed_ || waiting_ == nullptr; });
    if (closed_) {
        return 0;
    }
    waiting_ = &question;
    answered_.wait(lock, [&] { return closed_ || question.answer.has_value(); });
    if (waiting_ == &question) {
        waiting_ = nullptr;
    }
    answered_.notify_all();
    return question.answer.value_or(0);
}

bool bvxConsoleQuestionRelay::Serve(const Answer& answer) {
    Question* question = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (closed_ || waiting_ == nullptr || waiting_->answer.has_value()) {
            return false;
        }
        question = waiting_;
    }
    // The asker stays inside Ask until the answer is set, so the question
    // lives while it is being answered, without the lock held.
    const std::uint32_t bit = answer(question->buttons, question->level, question->text);
    {
        std::lock_guard lock(mutex_);
        question->answer = bit;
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
