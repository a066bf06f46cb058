// What the exception reporter costs the rest of the program: every throw passes the throw hook,
// which records the stack while tracking is on.
#include "monitor/TExceptionInfo.h"

#include <benchmark/benchmark.h>

#include <stdexcept>

namespace {

[[gnu::noinline]] void Raise(int Depth)
{
    if (Depth > 0)
        Raise(Depth - 1);
    else
        throw std::runtime_error("bench");
}

void ThrowAndCatch(benchmark::State& State, bool Tracking)
{
    SetThrowTracking(Tracking);
    for (auto _ : State) {
        try {
            Raise(int(State.range(0)));
        } catch (const std::exception& error) {
            benchmark::DoNotOptimize(error.what());
        }
    }
    SetThrowTracking(false);
}

void BM_ThrowUntracked(benchmark::State& State)
{
    ThrowAndCatch(State, false);
}
void BM_ThrowTracked(benchmark::State& State)
{
    ThrowAndCatch(State, true);
}

void BM_CaptureException(benchmark::State& State)
{
    SetThrowTracking(true);
    std::exception_ptr caught;
    try {
        Raise(10);
    } catch (...) {
        caught = std::current_exception();
    }
    for (auto _ : State)
        benchmark::DoNotOptimize(CaptureException(caught));
    SetThrowTracking(false);
}

} // namespace

BENCHMARK(BM_ThrowUntracked)->Arg(0)->Arg(20);
BENCHMARK(BM_ThrowTracked)->Arg(0)->Arg(20);
BENCHMARK(BM_CaptureException);
BENCHMARK_MAIN();
