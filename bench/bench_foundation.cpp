// Event-link notification, and the log's caller-side cost against spdlog's asynchronous
// logger in the same run.
#include "foundation/TEventLinks.h"
#include "foundation/TmkLogFile.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <spdlog/async.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct TSink {
    int Calls = 0;
    void OnEvent(int State, void*) { Calls += State; }
};

void BM_Notify10Links(benchmark::State& state)
{
    TEventLinks links;
    std::vector<TSink> sinks(10);
    for (auto& sink : sinks)
        links.Add(TEventLink::Of<&TSink::OnEvent>(&sink));
    for (auto _ : state)
        links.Notify(1, nullptr);
    benchmark::DoNotOptimize(sinks[0].Calls);
}
BENCHMARK(BM_Notify10Links);

const QString Message = QStringLiteral("TXMLClient: packet \"status\" sent to 127.0.0.1:9875 (412 bytes)");
const std::string MessageUtf8 = Message.toStdString();

// Runs Calls log calls, either back to back (burst) or one every 100 us (10,000 a second), and
// reports the median and 99th percentile of the time each call took on the caller's side.
template <class TLogOne> void MeasureCaller(benchmark::State& state, TLogOne&& LogOne, bool Paced)
{
    const int calls = Paced ? 5000 : 10000;
    std::vector<double> samples;
    samples.reserve(size_t(calls) * 8);
    for (auto _ : state) {
        auto next = Clock::now();
        for (int i = 0; i < calls; ++i) {
            if (Paced) {
                next += std::chrono::microseconds(100);
                while (Clock::now() < next) { }
            }
            const auto start = Clock::now();
            LogOne();
            samples.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count());
        }
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::milliseconds(50)); // let the writer drain
        state.ResumeTiming();
    }
    std::sort(samples.begin(), samples.end());
    state.counters["median_ns"] = samples[samples.size() / 2];
    state.counters["p99_ns"] = samples[samples.size() * 99 / 100];
}

void BM_LogCaller(benchmark::State& state)
{
    QTemporaryDir dir;
    TmkLogFile log(dir.path(), "Bench", "v1", lrNone, 0, 0);
    log.WaitForStart();
    MeasureCaller(
        state, [&] { log.Log(Message, false); }, state.range(0) != 0);
}
BENCHMARK(BM_LogCaller)->Arg(0)->Arg(1)->ArgName("paced")->Iterations(5)->UseRealTime();

void BM_SpdlogAsyncCaller(benchmark::State& state)
{
    QTemporaryDir dir;
    spdlog::init_thread_pool(8192, 1);
    auto logger = spdlog::create_async<spdlog::sinks::basic_file_sink_mt>(
        "bench", (dir.path() + "/spd.log").toStdString());
    MeasureCaller(
        state, [&] { logger->info("{}", MessageUtf8); }, state.range(0) != 0);
    spdlog::drop_all();
    spdlog::shutdown();
}
BENCHMARK(BM_SpdlogAsyncCaller)->Arg(0)->Arg(1)->ArgName("paced")->Iterations(5)->UseRealTime();

// Lines per second the writer thread sustains, from the first call until all are on disk.
void BM_LogThroughput(benchmark::State& state)
{
    const bool flush = state.range(0) != 0;
    const int lines = 200000;
    for (auto _ : state) {
        QTemporaryDir dir;
        TmkLogFile log(dir.path(), "Bench", "v1", lrNone, 0, 0);
        log.WaitForStart();
        for (int i = 0; i < lines; ++i)
            log.Log(Message, flush);
        log.Stop();
    }
    state.counters["lines_per_s"]
        = benchmark::Counter(double(lines) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LogThroughput)->Arg(0)->Arg(1)->ArgName("flush")->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
