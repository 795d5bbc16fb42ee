// Scanning a large tree into a bvxDirectory, against find(1) on the same tree.
//
// The tree (200,000 files in 2,000 folders, names of 12 characters) is made
// once under /tmp (or $BV_SCAN_TREE) and kept for later runs. Reported:
//   ratio_vs_find   scan time / time of `find TREE -printf '%s %T@\n'`
//   bytes_per_file  memory of the scanned tree per entry, names included
//   record_bytes    of that, the packed records alone
#include "fs/directory.h"
#include "platform/drives.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kTopFolders = 20;
constexpr int kFoldersPerTop = 100;  // 2,000 folders that hold files
constexpr int kFilesPerFolder = 100; // 200,000 files

std::string TreeRoot() {
    const char* configured = std::getenv("BV_SCAN_TREE");
    return configured ? configured : "/tmp/bv-scan-bench-tree";
}

// Makes the tree unless a complete one is already there.
void EnsureTree(const std::string& root) {
    namespace fs = std::filesystem;
    const fs::path done = fs::path(root) / ".complete";
    if (fs::exists(done)) {
        return;
    }
    fs::remove_all(root);
    char name[64];
    for (int top = 0; top < kTopFolders; ++top) {
        for (int folder = 0; folder < kFoldersPerTop; ++folder) {
            std::snprintf(name, sizeof name, "/area%02d/set%03d", top, folder);
            const fs::path dir = root + name;
            fs::create_directories(dir);
            for (int file = 0; file < kFilesPerFolder; ++file) {
                std::snprintf(name, sizeof name, "doc%05d.txt",
                              (top * kFoldersPerTop + folder) * kFilesPerFolder + file);
                std::ofstream out(dir / name, std::ios::binary);
                out << (file % 7 == 0 ? "some content" : "");
            }
        }
    }
    std::ofstream(done) << "ok\n";
}

double SecondsOfFind(const std::string& root) {
    const std::string command = "find '" + root + "' -printf '%s %T@\\n' >/dev/null";
    std::vector<double> runs;
    for (int i = 0; i < 5; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            return 0;
        }
        runs.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

void BM_FindPrintf(benchmark::State& state) {
    const std::string root = TreeRoot();
    EnsureTree(root);
    const std::string command = "find '" + root + "' -printf '%s %T@\\n' >/dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("find failed");
            return;
        }
    }
}

void BM_ScanTree(benchmark::State& state) {
    const std::string root = TreeRoot();
    EnsureTree(root);
    const std::u16string path = platform::FromHostPath(root);
    const double findSeconds = SecondsOfFind(root); // also warms the cache

    std::vector<double> runs;
    std::size_t memory = 0;
    std::size_t recordBytes = 0;
    std::uint32_t entries = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        bvxDirectory tree;
        bvxDirectoryEntry top = tree.AddPath(path, bvxDirectory::kAddFolder);
        if (tree.ScanTree(top) != 0) {
            state.SkipWithError("scan failed");
            return;
        }
        runs.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        state.PauseTiming();
        memory = tree.MemoryInUse();
        entries = tree.RecordsMade() - tree.RecordsFreed();
        recordBytes = 0;
        bvxDirectoryEntry walk = top;
        const std::size_t depth = walk.Depth();
        for (bool more = walk.Down(); more && walk.Depth() > depth; more = walk.Next()) {
            recordBytes += bvxDirectory::RecordSize(walk.Kind());
        }
        state.ResumeTiming();
        // Freeing the tree (at the end of this scope) is part of a scan's cost.
    }
    std::sort(runs.begin(), runs.end());
    const double scanSeconds = runs[runs.size() / 2];
    const std::size_t files = std::size_t{kTopFolders} * kFoldersPerTop * kFilesPerFolder;
    state.counters["find_s"] = findSeconds;
    state.counters["scan_s"] = scanSeconds;
    state.counters["ratio_vs_find"] = findSeconds > 0 ? scanSeconds / findSeconds : 0;
    state.counters["entries"] = entries;
    state.counters["bytes_per_file"] = static_cast<double>(memory) / files;
    state.counters["record_bytes_per_file"] = static_cast<double>(recordBytes) / files;
}

} // namespace

BENCHMARK(BM_FindPrintf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ScanTree)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK_MAIN();
