// Clean-up that runs on every way out of a scope.
//
// For the work a function must undo or restore however it ends (a phase to
// set back, a half-written file to remove), written once beside what it
// undoes instead of before each return:
//     auto undo = platform::OnScopeExit([&] { platform::DeleteFile(path); });
//     ...
//     undo.Dismiss(); // complete: the file stays
// Plain C++ without system calls: every layer may use it.
#pragma once

#include <utility>

namespace platform {

template <typename Action> class [[nodiscard]] ScopeExit {
public:
    explicit ScopeExit(Action action) : action_(std::move(action)) {}
    ~ScopeExit() {
        if (armed_) {
            action_();
        }
    }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

    // The scope's work succeeded: nothing to undo.
    void Dismiss() { armed_ = false; }

private:
    Action action_;
    bool armed_ = true;
};

template <typename Action> [[nodiscard]] ScopeExit<Action> OnScopeExit(Action action) {
    return ScopeExit<Action>(std::move(action));
}

} // namespace platform
