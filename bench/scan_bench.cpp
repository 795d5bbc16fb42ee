// Scanning a large tree into a bvxDirectory, against find(1) on the same tree.
//
// The tree (200,000 files in 2,000 folders, names of 12 characters) is made
// once under /tmp (or $BV_SCAN_TREE) and kept for later runs. Reported:
//   ratio_vs_find   scan time / time of `find TREE -printf '%s %T@\n'`
//   cpu_ratio_vs_find  the same with processor time (user + system)
//   bytes_per_file  memory of the scanned tree per entry, names included
//   record_bytes    of that, the packed records alone
//   name_bytes      of that, the names with their terminators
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
#include <sys/resource.h>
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

double CpuSeconds(int who) {
    struct rusage usage {};
    ::getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Timing {
    double wall = 0; // median
    double cpu = 0;  // median of user + system time
};

Timing Median(std::vector<double> wall, std::vector<double> cpu) {
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    return {wall[wall.size() / 2], cpu[cpu.size() / 2]};
}

// find's wall time and processor time (the shell's share is a few ms).
Timing TimeFind(const std::string& root) {
    const std::string command = "find '" + root + "' -printf '%s %T@\\n' >/dev/null";
    std::vector<double> wall;
    std::vector<double> cpu;
    for (int i = 0; i < 5; ++i) {
        const double cpuBefore = CpuSeconds(RUSAGE_CHILDREN);
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            return {};
        }
        wall.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        cpu.push_back(CpuSeconds(RUSAGE_CHILDREN) - cpuBefore);
    }
    return Median(wall, cpu);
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
    const Timing find = TimeFind(root); // also warms the caches

    std::vector<double> runs;
    std::vector<double> cpuRuns;
    std::size_t memory = 0;
    std::size_t recordBytes = 0;
    std::size_t nameBytes = 0;
    std::uint32_t entries = 0;
    for (auto _ : state) {
        const double cpuBefore = CpuSeconds(RUSAGE_SELF);
        const auto start = std::chrono::steady_clock::now();
        bvxDirectory tree;
        bvxDirectoryEntry top = tree.AddPath(path, bvxDirectory::kAddFolder);
        if (tree.ScanTree(top) != 0) {
            state.SkipWithError("scan failed");
            return;
        }
        runs.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        cpuRuns.push_back(CpuSeconds(RUSAGE_SELF) - cpuBefore);
        state.PauseTiming();
        memory = tree.MemoryInUse();
        entries = tree.RecordsMade() - tree.RecordsFreed();
        recordBytes = 0;
        nameBytes = 0;
        bvxDirectoryEntry walk = top;
        const std::size_t depth = walk.Depth();
        for (bool more = walk.Down(); more && walk.Depth() > depth; more = walk.Next()) {
            recordBytes += bvxDirectory::RecordSize(walk.Kind());
            nameBytes += (walk.Name().size() + 1) * sizeof(char16_t);
        }
        state.ResumeTiming();
        // Freeing the tree (at the end of this scope) is part of a scan's cost.
    }
    const Timing scan = Median(runs, cpuRuns);
    const std::size_t files = std::size_t{kTopFolders} * kFoldersPerTop * kFilesPerFolder;
    state.counters["find_s"] = find.wall;
    state.counters["scan_s"] = scan.wall;
    state.counters["ratio_vs_find"] = find.wall > 0 ? scan.wall / find.wall : 0;
    // Processor time tells the two apart on a busy machine, where waiting
    // for a processor blurs the wall time.
    state.counters["cpu_ratio_vs_find"] = find.cpu > 0 ? scan.cpu / find.cpu : 0;
    state.counters["entries"] = entries;
    state.counters["bytes_per_file"] = static_cast<double>(memory) / files;
    state.counters["record_bytes_per_file"] = static_cast<double>(recordBytes) / files;
    state.counters["name_bytes_per_file"] = static_cast<double>(nameBytes) / files;
}

} // namespace

BENCHMARK(BM_FindPrintf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ScanTree)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK_MAIN();
