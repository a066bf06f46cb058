#include "foundation/TFeedTimerThread.h"
#include "foundation/TSignalThread.h"
#include "foundation/TTimerThread.h"
#include "foundation/TmkThread.h"
#include "tests/support/LogCapture.h"
#include "tests/support/WaitUntil.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <pthread.h>
#include <stdexcept>

TEST(TimerThread, RunNowWithoutPeriodRunsOnceThenStaysDisarmed)
{
    for (int duration : { 0, -5 }) {
        TTimerThread timer;
        std::atomic<int> ticks { 0 };
        timer.SetOnTimer([&] { ++ticks; });
        timer.Start();
        timer.ResetTimer(duration, true);
        ASSERT_TRUE(gvtest::WaitUntil([&] { return ticks == 1; }));
        gvtest::SpinFor(300);
        EXPECT_EQ(ticks, 1) << "duration " << duration;
    }
}

TEST(TimerThread, ResetRestartsThePeriodAndCancelDisarms)
{
    TTimerThread timer;
    QElapsedTimer clock;
    std::atomic<qint64> firstTickAt { -1 };
    std::atomic<int> ticks { 0 };
    timer.SetOnTimer([&] {
        if (ticks++ == 0)
            firstTickAt = clock.elapsed();
    });
    timer.Start();
    clock.start();
    timer.ResetTimer(1000, false);
    QThread::msleep(600);
    timer.ResetTimer(1000, false);
    ASSERT_TRUE(gvtest::WaitUntil([&] { return ticks >= 1; }));
    // The second ResetTimer restarted the period: the first tick cannot come before 1.6 s.
    EXPECT_GE(firstTickAt.load(), 1500);

    timer.Cancel();
    const int afterCancel = ticks;
    gvtest::SpinFor(1300);
    EXPECT_EQ(ticks, afterCancel);
}

TEST(TimerThread, FailingCallbackKeepsTheTimerGoingAndShutdownIsIdempotent)
{
    const LogCapture log;
    auto timer = std::make_unique<TTimerThread>();
    std::atomic<int> ticks { 0 };
    timer->SetOnTimer([&] {
        ++ticks;
        throw std::runtime_error("tick failed");
    });
    timer->Start();
    timer->ResetTimer(20, false);
    ASSERT_TRUE(gvtest::WaitUntil([&] { return ticks >= 3; }));
    timer->Shutdown();
    timer->Shutdown();
    const int final = ticks;
    timer.reset();
    EXPECT_EQ(ticks, final);
    EXPECT_TRUE(log.WaitForLine(QStringLiteral("Exception in a timer tick: tick failed")));
}

// An exception escaping Execute ends that thread only: the handler receives it on the thread,
// whatever was thrown, and the process goes on.
TEST(WorkerThread, ExceptionEscapingExecuteGoesToTheHandler)
{
    struct TThrower : TmkThread {
        explicit TThrower(std::function<void()> Work)
            : TmkThread("Thrower")
            , FWork(std::move(Work))
        {
        }
        void Execute() override { FWork(); }
        std::function<void()> FWork;
    };
    static std::mutex received;
    static QStringList messages;
    TmkThread::SetExceptionHandler([](std::exception_ptr E) {
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        QString message;
        try {
            std::rethrow_exception(E);
        } catch (const std::exception& error) {
            message = error.what();
        } catch (int code) {
            message = QString::number(code);
        }
        std::lock_guard guard(received);
        messages << QString::fromLatin1(name) + ": " + message;
    });
    for (const auto& work : std::vector<std::function<void()>> {
             [] { throw std::runtime_error("folder cannot be made"); }, [] { throw 42; } }) {
        TThrower thread(work);
        thread.Start();
        thread.WaitFor();
        EXPECT_FALSE(thread.isRunning());
    }
    TmkThread::SetExceptionHandler(nullptr);
    std::lock_guard guard(received);
    EXPECT_EQ(messages, (QStringList { "Thrower: folder cannot be made", "Thrower: 42" }));
}

TEST(SignalThread, SignalsWhileRunningCoalesceToOneMoreRun)
{
    const LogCapture log;
    TSignalThread thread("SignalTest");
    std::atomic<int> runs { 0 };
    std::atomic<bool> release { false };
    thread.SetOnExecute([&](TSignalThread*) {
        ++runs;
        while (!release)
            QThread::msleep(1);
        throw std::runtime_error("worker failed");
    });
    thread.SignalStart();
    ASSERT_TRUE(gvtest::WaitUntil([&] { return thread.Executing(); }));
    for (int i = 0; i < 5; ++i)
        thread.SignalStart();
    release = true;
    ASSERT_TRUE(gvtest::WaitUntil([&] { return runs == 2 && !thread.Executing(); }));
    gvtest::SpinFor(200);
    EXPECT_EQ(runs, 2);

    thread.Shutdown();
    thread.SignalStart();
    gvtest::SpinFor(100);
    EXPECT_EQ(runs, 2) << "a signal after Shutdown runs nothing";
    thread.Shutdown();
    EXPECT_EQ(
        log.LinesContaining(QStringLiteral("Exception in a signalled worker: worker failed")).size(), 2u)
        << "a failing run is logged and does not end the loop";
}

TEST(FeedTimerThread, FirstRefreshComesOnePeriodAfterStart)
{
    struct TWindow : QObject {
        std::atomic<int> Refreshes { 0 };
        bool event(QEvent* Event) override
        {
            if (Event->type() == TFeedTimerThread::RefreshEventType()) {
                ++Refreshes;
                return true;
            }
            return QObject::event(Event);
        }
    } window;
    TFeedTimerThread timer(&window, 800);
    timer.Start();
    gvtest::SpinFor(400);
    EXPECT_EQ(window.Refreshes, 0) << "the first refresh must wait a full period";
    ASSERT_TRUE(gvtest::WaitUntil([&] { return window.Refreshes >= 2; }));
    timer.Stop();
    EXPECT_FALSE(timer.isRunning());
}
