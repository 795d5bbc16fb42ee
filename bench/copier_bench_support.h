// The generated tree of the copy benchmarks and a plain copy over it.
#pragma once

#include "engine/file_copier_routines.h"
#include "platform/drives.h"
#include "platform/find.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>

namespace copybench {

// Returns the fallback when the variable is unset or empty; otherwise atol parses it, so text that
// is not a number reads as 0 rather than the fallback.
inline long EnvNumber(const char* name, long fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::atol(value) : fallback;
}

// Measures wall time in seconds around a single call on the steady clock, so the benchmarks can
// report it as manual time and leave ClearTarget out of the measurement.
template <typename Work> double TimeIt(Work work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class Tree {
public:
    // The function-local static is built on the first call only, so generating the tree and
    // warming the cache happen once per process, however many benchmarks call Get.
    static Tree& Get() {
        static Tree tree;
        return tree;
    }
    const std::string& Root() const { return root_; }
    std::string Source() const { return root_ + "/src"; }
    std::string Target() const { return root_ + "/dst"; }
    // Counts only the small and large files, not the folders or the stamp file; with the defaults
    // this is 200000 + 20 = 200020.
    long FileCount() const { return smallFiles_ + largeFiles_; }

    // The sync runs after the old target is removed, so the writes left from the previous copy
    // reach the disk before the next copy is timed.
    void ClearTarget() {
        std::filesystem::remove_all(Target());
        std::filesystem::create_directories(Target());
        Shell("sync");
    }
    // The command runs from root_, so callers can use the relative names src and dst; a failing
    // command is only reported on stderr and does not stop the benchmark.
    void Shell(const std::string& command) const {
        const std::string line = "cd '" + root_ + "' && " + command;
        if (std::system(line.c_str()) != 0) {
            std::cerr << "failed: " << command << "\n";
        }
    }

private:
    // The stamp name holds all four counts, so changing any of them makes the stamp go missing and
    // the tree is regenerated.
    Tree() {
        const char* dir = std::getenv("BENCH_DIR");
        root_ = dir != nullptr && *dir != '\0' ? dir : "/tmp/bv-copy-bench";
        smallFiles_ = EnvNumber("BENCH_SMALL_FILES", 200000);
        folders_ = EnvNumber("BENCH_FOLDERS", 2000);
        largeFiles_ = EnvNumber("BENCH_LARGE_FILES", 20);
        largeMiB_ = EnvNumber("BENCH_LARGE_MIB", 100);
        // With the defaults the stamp is /tmp/bv-copy-bench/src/.generated-200000-2000-20-100;
        // because it lies inside src, it is also warmed and copied.
        const std::string stamp = root_ + "/src/.generated-" + std::to_string(smallFiles_) + "-" +
                                  std::to_string(folders_) + "-" + std::to_string(largeFiles_) +
                                  "-" + std::to_string(largeMiB_);
        // The stamp is written only after Generate returns, so an interrupted generation leaves no
        // stamp and the next run starts again from remove_all.
        if (!std::filesystem::exists(stamp)) {
            Generate();
            std::ofstream(stamp) << "done\n";
        }
        // Warm the cache.
        Shell("find src -type f -print0 | xargs -0 cat >/dev/null");
    }

    void Generate() {
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(Source());
        // The fixed seed makes the same counts produce the same sizes and bytes on every
        // generation.
        std::mt19937_64 random(42);
        std::string buffer;
        for (long f = 0; f < folders_; ++f) {
            std::filesystem::create_directories(Source() + "/d" + std::to_string(f));
        }
        for (long i = 0; i < smallFiles_; ++i) {
            // The remainder is between 0 and 7168, so each small file is 1024 to 8192 bytes.
            const std::size_t size = 1024 + random() % (7 * 1024 + 1);
            buffer.resize(size);
            // Each step copies one 8-byte random word; the last word is cut short when size is not
            // a multiple of 8, e.g. for size 1030 the step at b = 1024 copies 6 bytes.
            for (std::size_t b = 0; b < size; b += 8) {
                const std::uint64_t word = random();
                std::memcpy(buffer.data() + b, &word, std::min<std::size_t>(8, size - b));
            }
            // File i goes to folder i % folders_: with 2000 folders, f0 and f2000 both land in d0,
            // which gives 100 files per folder by default.
            std::ofstream(Source() + "/d" + std::to_string(i % folders_) + "/f" + std::to_string(i),
                          std::ios::binary)
                .write(buffer.data(), static_cast<std::streamsize>(size));
        }
        // The 1 MiB buffer is refilled with fresh words before each write, so every MiB of a large
        // file differs; the defaults give 20 files of 100 MiB each.
        buffer.resize(1 << 20);
        for (long i = 0; i < largeFiles_; ++i) {
            std::ofstream out(Source() + "/large" + std::to_string(i), std::ios::binary);
            for (long m = 0; m < largeMiB_; ++m) {
                for (std::size_t b = 0; b < buffer.size(); b += 8) {
                    const std::uint64_t word = random();
                    std::memcpy(buffer.data() + b, &word, 8);
                }
                out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
            }
        }
    }

    std::string root_;
    long smallFiles_ = 0;
    long folders_ = 0;
    long largeFiles_ = 0;
    long largeMiB_ = 0;
};

// A run stand-in with nothing to log and nobody to ask.
class QuietRun : public bvxCopierRun {
public:
    std::uint32_t Report(const bvxCopierEvent&) override { return 0; }
    bool KeepsRoutineEvents() const override { return false; }
    int SetAskOverride(int) override { return 0; }
    void SetAskModeIgnoreAll() override {}
    bool Option(bvxCopierOption) const override { return false; }
    bvxCopierSettings& Settings() override { return settings; }
    bvxDiskBuffer& DiskBuffer() override { return buffer; }
    void Count(bvxCopyCounter, std::int64_t, std::int64_t) override {}
    bool IsStopping() const override { return false; }
    void Finish(platform::ErrorCode) override {}
    bool IsFatalError(platform::ErrorCode) const override { return false; }
    int Phase() const override { return 14; }
    void SetPhase(int) override {}
    int FileSystemTypeOf(std::u16string_view) override { return 2; }
    bool IsNtfsType(int) const override { return false; }
    // Ignores the two int arguments and orders the raw time values: -1 when a is earlier, 1 when a
    // is later, 0 when they are equal.
    int CompareFileTimes(platform::FileTime a, int, platform::FileTime b, int) const override {
        return a < b ? -1 : (a > b ? 1 : 0);
    }
    bvxCopierSettings settings;
    bvxDiskBuffer buffer;
};

// The whole listing is read and the reader closed before anything is copied or any recursion
// starts, so only one directory reader is open at a time, whatever the depth. A folder that fails
// to open is skipped without a report.
inline void CopyFolder(bvxFileCopyRoutines& routines, const std::u16string& source,
                       const std::u16string& target) {
    platform::DirectoryReader reader;
    if (reader.Open(source) != 0) {
        return;
    }
    platform::FindData data;
    std::vector<platform::FindData> entries;
    while (reader.Next(data) == 0) {
        entries.push_back(data);
    }
    reader.Close();
    for (const platform::FindData& entry : entries) {
        bvxCopyEntry item;
        item.exists = true;
        item.path = source + u"\\" + entry.name;
        item.attributes = entry.attributes;
        item.size = entry.size;
        item.time = entry.lastWriteTime;
        item.fileSystemType = 2;
        const std::u16string to = target + u"\\" + entry.name;
        // Folders are handled in this order: SourceOnlyFolder before their contents, then the
        // recursion, then LeaveFolder after it.
        if ((entry.attributes & platform::kAttrDirectory) != 0) {
            routines.SourceOnlyFolder(item, to);
            CopyFolder(routines, item.path, to);
            routines.LeaveFolder(item, to);
        } else {
            routines.CopyNewFile(item, to);
        }
    }
}

// run is declared before routines, so it outlives them; settings is filled in before routines is
// constructed from it. Unset BENCH_SECURITY gives 1, which leaves plainTargetCreation false.
inline void CopyWithRoutines(Tree& tree) {
    QuietRun run;
    run.settings.plainTargetCreation = EnvNumber("BENCH_SECURITY", 1) == 0;
    bvxFileCopyRoutines routines(run);
    CopyFolder(routines, platform::FromHostPath(tree.Source()),
               platform::FromHostPath(tree.Target()));
}

} // namespace copybench
