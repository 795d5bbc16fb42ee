// The process-wide table of shell types that the entries' type indexes lead
// to: the one part of the trees that threads share.
#include "fs/directory.h"
#include "fs/directory_texts.h"

#include <chrono>
#include <mutex>

namespace {

// The shell type table.
struct ShellTypeRow {
    std::u16string name;
    bvxShellIcons icons;
};
std::timed_mutex& ShellTypeLock() {
    static std::timed_mutex lock;
    return lock;
}
std::vector<ShellTypeRow>& ShellTypes() {
    static std::vector<ShellTypeRow> rows;
    return rows;
}
// Called with the lock held.
void EnsureFallbackTypes() {
    auto& rows = ShellTypes();
    // The seven fallback rows go in once, in the listed order, so their row indexes follow that
    // order from 0 and stay fixed for the life of the process.
    if (!rows.empty()) {
        return;
    }
    for (const char16_t* name :
         {kTextTypeFile, kTextTypeFolder, kTextTypeLocalDrive, kTextTypeComputer,
          kTextTypeNetworkShare, kTextTypeNetworkGroup, kTextTypeNetworkDrive}) {
        rows.push_back({name, {}});
    }
}

} // namespace

std::uint16_t bvxShellTypeTable::IndexOf(std::u16string_view typeName, const bvxShellIcons& icons) {
    // Waits at most 1500 ms for the lock; on timeout each accessor returns a fallback (File, empty
    // text, empty icons or 0) instead of blocking.
    std::unique_lock lock(ShellTypeLock(), std::chrono::milliseconds(1500));
    if (!lock.owns_lock()) {
        return bvxShellType::File; // a stuck table must not stop a listing
    }
    EnsureFallbackTypes();
    auto& rows = ShellTypes();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // A row matches only when both icons and name are equal, so one type name with two icon
        // sets takes two rows.
        if (rows[i].icons == icons && rows[i].name == typeName) {
            return static_cast<std::uint16_t>(i);
        }
    }
    // The table is capped at 0xFFFF rows so every index fits a uint16, the highest being 0xFFFE;
    // once full, new types are answered with File.
    if (rows.size() >= 0xFFFF) {
        return bvxShellType::File;
    }
    rows.push_back({std::u16string(typeName), icons});
    return static_cast<std::uint16_t>(rows.size() - 1);
}

std::u16string bvxShellTypeTable::TypeName(std::uint16_t index) {
    std::unique_lock lock(ShellTypeLock(), std::chrono::milliseconds(1500));
    if (!lock.owns_lock()) {
        return {};
    }
    EnsureFallbackTypes();
    // An index past the end of the table gives empty text, as a timeout does.
    return index < ShellTypes().size() ? ShellTypes()[index].name : std::u16string();
}

bvxShellIcons bvxShellTypeTable::Icons(std::uint16_t index) {
    std::unique_lock lock(ShellTypeLock(), std::chrono::milliseconds(1500));
    if (!lock.owns_lock()) {
        return {};
    }
    EnsureFallbackTypes();
    return index < ShellTypes().size() ? ShellTypes()[index].icons : bvxShellIcons{};
}

std::size_t bvxShellTypeTable::Count() {
    std::unique_lock lock(ShellTypeLock(), std::chrono::milliseconds(1500));
    if (!lock.owns_lock()) {
        return 0;
    }
    EnsureFallbackTypes();
    return ShellTypes().size();
}
