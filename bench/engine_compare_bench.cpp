// A whole run that only compares: the source and target trees are scanned
// and walked with the counter, beside `rsync -a --delete --dry-run` over the
// same trees. BREVANOLITH_BENCH_FILES sets the number of files (default
// 20000), spread over folders of 100.
#include "engine/engine.h"
#include "platform/drives.h"
#include "profile/backup_profile.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Built once on the first Get, in a fresh temporary folder that is removed when static objects are
// destroyed at exit.
class CompareTree {
public:
    static CompareTree& Get() {
        static CompareTree tree;
        return tree;
    }
    const std::string& Root() const { return root_; }
    std::string Source() const { return root_ + "/src"; }
    // The source folder keeps its name under the target folder.
    std::string TargetFolder() const { return root_ + "/dst"; }
    std::string Target() const { return root_ + "/dst/src"; }
    long Files() const { return files_; }
    // The error_code overload is used, so a failed removal does not throw during static
    // destruction.
    ~CompareTree() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

private:
    CompareTree() {
        const char* count = std::getenv("BREVANOLITH_BENCH_FILES");
        files_ = count && *count ? std::atol(count) : 20000;
        // mkdtemp fills in the XXXXXX in place, which is why it is given the string's own writable
        // buffer.
        std::string pattern = (fs::temp_directory_path() / "bvcompare-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
        ::setenv("BREVANOLITH_HOME", (root_ + "/home").c_str(), 1);
        fs::create_directories(root_ + "/home");
        // Both sides get the same text and the same time, one hour back, so every file matches;
        // file 250, for example, is /d2/f250.txt on both sides.
        const auto time = fs::file_time_type::clock::now() - std::chrono::hours(1);
        for (long i = 0; i < files_; ++i) {
            const std::string relative =
                "/d" + std::to_string(i / 100) + "/f" + std::to_string(i) + ".txt";
            for (const std::string& side : {Source(), Target()}) {
                fs::create_directories(side + "/d" + std::to_string(i / 100));
                std::ofstream(side + relative) << i;
                fs::last_write_time(side + relative, time);
            }
        }
    }
    std::string root_;
    long files_ = 0;
};

// The profile is built once, outside the loop; each iteration starts a fresh engine, waits for it
// to end and checks that it matched every file. A mismatch is reported together with the exit
// code, but the loop goes on.
void BM_CompareRun(benchmark::State& state) {
    CompareTree& tree = CompareTree::Get();
    bvxBackupProfile profile;
    profile.backupOptions.UIMode = bvxCopyOptions::Invisible;
    profile.backupOptions.Log = platform::FromHostPath(tree.Root() + "/run.bul");
    profile.backupOptions.ClearLog = true;
    profile.backupItems.addChecked(platform::FromHostPath(tree.Source()), true, true);
    profile.setTarget(platform::FromHostPath(tree.TargetFolder()));
    for (auto _ : state) {
        std::unique_ptr<bvxBrevanolithEngine> engine =
            bvxBrevanolithEngineForCaller::StartEngine(nullptr, profile);
        engine->WaitForEnd();
        const bvxEngineStatus status = engine->Caller().GetStatus();
        if (status.matchingTotal.files != tree.Files()) {
            state.SkipWithError(("the run saw " + std::to_string(status.matchingTotal.files) +
                                 " files and ended with " + std::to_string(status.exitCode))
                                    .c_str());
        }
    }
    state.counters["files"] = static_cast<double>(tree.Files());
}
BENCHMARK(BM_CompareRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_RsyncDryRun(benchmark::State& state) {
    CompareTree& tree = CompareTree::Get();
    // The trailing slashes make rsync compare the contents of the two folders; all output is
    // discarded.
    const std::string command = "rsync -a --delete --dry-run '" + tree.Source() + "/' '" +
                                tree.Target() + "/' >/dev/null 2>&1";
    for (auto _ : state) {
        // Any nonzero exit is reported as rsync being unavailable, even when rsync ran and failed.
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("rsync is not available");
        }
    }
}
BENCHMARK(BM_RsyncDryRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

BENCHMARK_MAIN();
