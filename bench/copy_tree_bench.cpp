// Whole-tree copies side by side: the copier against cp -a and rsync -a on
// one generated tree, warm cache. The tree is made under $BENCH_DIR (default
// /tmp/bv-copy-bench): BENCH_SMALL_FILES files of 1 to 8 KiB of random data
// in BENCH_FOLDERS folders, plus BENCH_LARGE_FILES files of BENCH_LARGE_MIB
// MiB (defaults 200000, 2000, 20, 100). The copier runs are the copy
// routines over a plain recursive walk (no scan trees, no log); the full
// program's runs are measured by copy_run_bench.sh.
#include "copier_bench_support.h"

#include <benchmark/benchmark.h>

namespace {

void BM_FullCopy_Copier(benchmark::State& state) {
    copybench::Tree& tree = copybench::Tree::Get();
    for (auto _ : state) {
        tree.ClearTarget();
        const double seconds = copybench::TimeIt([&] { copybench::CopyWithRoutines(tree); });
        state.SetIterationTime(seconds);
    }
    state.counters["files"] = static_cast<double>(tree.FileCount());
}

void BM_FullCopy_CpA(benchmark::State& state) {
    copybench::Tree& tree = copybench::Tree::Get();
    for (auto _ : state) {
        tree.ClearTarget();
        const double seconds = copybench::TimeIt([&] { tree.Shell("cp -a src/. dst/"); });
        state.SetIterationTime(seconds);
    }
}

void BM_FullCopy_RsyncA(benchmark::State& state) {
    copybench::Tree& tree = copybench::Tree::Get();
    for (auto _ : state) {
        tree.ClearTarget();
        const double seconds = copybench::TimeIt([&] { tree.Shell("rsync -a src/ dst/"); });
        state.SetIterationTime(seconds);
    }
}

} // namespace

BENCHMARK(BM_FullCopy_Copier)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_FullCopy_CpA)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_FullCopy_RsyncA)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_MAIN();
