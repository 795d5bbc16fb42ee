// Listing speed: a recursive walk with DirectoryReader against
// find -printf '%s %T@\n' over the same tree of 200,000 files.
//
//   build/directory_reader_bench [--tree=/path/to/existing/tree]
//
// Without --tree a tree of 200 folders with 1,000 files each is made once in
// $TMPDIR/bv-listing-bench and kept for later runs.
#include "platform/drives.h"
#include "platform/file.h"
#include "platform/find.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Set in main before any benchmark runs, and read by both benchmarks.
std::string treeRoot;

// The done marker is written last, so a partly made tree is removed and rebuilt; 200 × 1000 gives
// 200,000 small files holding text such as "3 17".
void MakeTree(const std::string& root) {
    if (std::filesystem::exists(root + "/done")) {
        return;
    }
    std::filesystem::remove_all(root);
    for (int folder = 0; folder < 200; ++folder) {
        const std::string dir = root + "/d" + std::to_string(folder);
        std::filesystem::create_directories(dir);
        for (int file = 0; file < 1000; ++file) {
            std::ofstream(dir + "/file-" + std::to_string(file) + ".dat") << folder << ' ' << file;
        }
    }
    std::ofstream(root + "/done") << "ok";
}

// Returns the byte total and counts files through the reference. Each folder is listed and closed
// before its subfolders are walked, so only one reader is open at a time. Reparse-point folders
// are not followed, and a folder that fails to open adds nothing.
std::int64_t Walk(const std::u16string& folder, std::int64_t& files) {
    platform::DirectoryReader reader;
    std::int64_t bytes = 0;
    if (reader.Open(folder) != 0) {
        return 0;
    }
    platform::FindData data;
    std::vector<std::u16string> subfolders;
    while (reader.Next(data) == 0) {
        if ((data.attributes & platform::kAttrDirectory) != 0) {
            if ((data.attributes & platform::kAttrReparsePoint) == 0) {
                subfolders.push_back(folder + u"\\" + data.name);
            }
        } else {
            ++files;
            // One bit of each time goes into the sum, so the time field is used as find uses %T@.
            bytes += data.size + (data.lastWriteTime & 1);
        }
    }
    reader.Close();
    for (const std::u16string& sub : subfolders) {
        bytes += Walk(sub, files);
    }
    return bytes;
}

void BM_DirectoryReaderWalk(benchmark::State& state) {
    const std::u16string root = platform::FromHostPath(treeRoot);
    std::int64_t files = 0;
    for (auto _ : state) {
        // The count is reset on every iteration, so the counter shows the files of a single walk.
        files = 0;
        benchmark::DoNotOptimize(Walk(root, files));
    }
    state.counters["files"] = static_cast<double>(files);
}
BENCHMARK(BM_DirectoryReaderWalk)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_FindPrintf(benchmark::State& state) {
    // Prints the size and modification time of every entry, as the walk reads them; the output is
    // thrown away.
    const std::string command = "find '" + treeRoot + "' -printf '%s %T@\\n' > /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("find failed");
            break;
        }
    }
}
BENCHMARK(BM_FindPrintf)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    const char* tmp = std::getenv("TMPDIR");
    treeRoot = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/bv-listing-bench";
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        const std::string argument = argv[i];
        // Strips the 7 characters of --tree=; every other argument, argv[0] included, is passed on
        // to the benchmark library.
        if (argument.rfind("--tree=", 0) == 0) {
            treeRoot = argument.substr(7);
        } else {
            rest.push_back(argv[i]);
        }
    }
    // Only a root with this name is made, so a tree given with --tree under another name is never
    // passed to MakeTree's remove_all.
    if (treeRoot.find("bv-listing-bench") != std::string::npos) {
        MakeTree(treeRoot);
    }
    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
