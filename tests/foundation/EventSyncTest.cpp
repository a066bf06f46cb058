#include "foundation/TEventSync.h"
#include "tests/support/LogCapture.h"
#include "tests/support/WaitUntil.h"

#include <QDeadlineTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

TEST(EventSync, RegistrationReusesFreedSlots)
{
    auto& sync = TEventSync::Instance();
    int first = sync.RegisterMessageCallback([](void*, void*, void*) { return nullptr; });
    int second = sync.RegisterMessageCallback([](void*, void*, void*) { return nullptr; });
    EXPECT_GT(first, 0);
    EXPECT_NE(first, second);
    const int remembered = first;
    sync.DeRegisterMessageCallback(first);
    EXPECT_EQ(first, 0);
    int again = sync.RegisterMessageCallback([](void*, void*, void*) { return nullptr; });
    EXPECT_EQ(again, remembered);
    sync.DeRegisterMessageCallback(again);
    sync.DeRegisterMessageCallback(second);
    // Calls with no callback do nothing.
    sync.PostMessageCallback(0, nullptr, nullptr, nullptr);
    EXPECT_EQ(sync.SendMessageCallback(-1, nullptr, nullptr, nullptr), nullptr);
}

TEST(EventSync, SendOnMainThreadRunsInline)
{
    auto& sync = TEventSync::Instance();
    bool ran = false;
    int id = sync.RegisterMessageCallback([&](void* d1, void*, void*) {
        ran = true;
        return d1;
    });
    int marker = 0;
    EXPECT_EQ(sync.SendMessageCallback(id, &marker, nullptr, nullptr), &marker);
    EXPECT_TRUE(ran);
    sync.DeRegisterMessageCallback(id);
}

TEST(EventSync, WorkerPostsArriveInOrderAndSendsWaitForTheMainThread)
{
    const LogCapture log;
    auto& sync = TEventSync::Instance();
    std::vector<intptr_t> seen;
    std::vector<bool> onMain;
    int id = sync.RegisterMessageCallback([&](void* d1, void*, void*) -> void* {
        seen.push_back(reinterpret_cast<intptr_t>(d1));
        onMain.push_back(QThread::currentThread() == qApp->thread());
        if (reinterpret_cast<intptr_t>(d1) == 999)
            throw std::runtime_error("listener failed");
        return reinterpret_cast<void*>(reinterpret_cast<intptr_t>(d1) * 2);
    });

    void* sendResult = reinterpret_cast<void*>(1);
    void* failedSendResult = reinterpret_cast<void*>(1);
    size_t seenAtSendReturn = 0;
    std::thread worker([&] {
        for (intptr_t i = 1; i <= 50; ++i)
            sync.PostMessageCallback(id, reinterpret_cast<void*>(i), nullptr, nullptr);
        sendResult = sync.SendMessageCallback(id, reinterpret_cast<void*>(100), nullptr, nullptr);
        seenAtSendReturn = seen.size();
        failedSendResult = sync.SendMessageCallback(id, reinterpret_cast<void*>(999), nullptr, nullptr);
    });
    ASSERT_TRUE(gvtest::WaitUntil([&] { return seen.size() == 52; }));
    worker.join();

    for (intptr_t i = 1; i <= 50; ++i)
        EXPECT_EQ(seen[i - 1], i);
    EXPECT_EQ(seen[50], 100);
    EXPECT_EQ(sendResult, reinterpret_cast<void*>(200));
    EXPECT_EQ(seenAtSendReturn, 51u) << "the send returned before the main thread ran it";
    EXPECT_EQ(failedSendResult, nullptr) << "a failing callback answers the sender with nothing";
    EXPECT_TRUE(log.WaitForLine(QStringLiteral("Exception in a message callback: listener failed")));
    for (bool main : onMain)
        EXPECT_TRUE(main);
    sync.DeRegisterMessageCallback(id);
}

TEST(EventSync, CallQueuedForAFreedSlotNeverReachesItsNextOwner)
{
    auto& sync = TEventSync::Instance();
    int first = sync.RegisterMessageCallback([](void*, void*, void*) -> void* { return nullptr; });
    const int reused = first;
    sync.PostMessageCallback(first, nullptr, nullptr, nullptr);
    sync.DeRegisterMessageCallback(first);
    int calls = 0;
    int second = sync.RegisterMessageCallback([&](void*, void*, void*) -> void* {
        ++calls;
        return nullptr;
    });
    ASSERT_EQ(second, reused);
    gvtest::SpinFor(100);
    EXPECT_EQ(calls, 0) << "the old owner's queued call was dropped";
    sync.PostMessageCallback(second, nullptr, nullptr, nullptr);
    ASSERT_TRUE(gvtest::WaitUntil([&] { return calls == 1; }));
    sync.DeRegisterMessageCallback(second);
}

TEST(EventSync, WorkerPostsAndSendsWhileAMainThreadCallbackWaitsForThatWorker)
{
    // The shape of an autoplay step waiting for a download whose thread then announces it.
    auto& sync = TEventSync::Instance();
    std::vector<intptr_t> seen;
    int listener = sync.RegisterMessageCallback([&](void* d1, void*, void*) -> void* {
        seen.push_back(reinterpret_cast<intptr_t>(d1));
        return d1;
    });
    std::atomic<bool> posted { false };
    void* sendResult = nullptr;
    std::thread worker;
    bool postedInTime = false;
    int waiter = sync.RegisterMessageCallback([&](void*, void*, void*) -> void* {
        worker = std::thread([&] {
            sync.PostMessageCallback(listener, reinterpret_cast<void*>(1), nullptr, nullptr);
            posted = true;
            sendResult = sync.SendMessageCallback(listener, reinterpret_cast<void*>(2), nullptr, nullptr);
        });
        // Waits without running the event loop, as a blocked main thread does.
        QDeadlineTimer deadline(5000);
        while (!posted && !deadline.hasExpired())
            QThread::msleep(1);
        postedInTime = posted;
        QThread::msleep(20); // the worker is inside its send now, waiting for this callback to end
        return nullptr;
    });

    sync.PostMessageCallback(waiter, nullptr, nullptr, nullptr);
    const bool delivered = gvtest::WaitUntil([&] { return seen.size() == 2; }, 20000);
    worker.join();
    ASSERT_TRUE(delivered);
    EXPECT_TRUE(postedInTime) << "the post waited for the running callback";
    EXPECT_EQ(seen, (std::vector<intptr_t> { 1, 2 }));
    EXPECT_EQ(sendResult, reinterpret_cast<void*>(2));
    sync.DeRegisterMessageCallback(waiter);
    sync.DeRegisterMessageCallback(listener);
}

TEST(EventSync, DeregisteringOnAWorkerWaitsForTheCallbackRunningOnTheMainThread)
{
    auto& sync = TEventSync::Instance();
    std::atomic<bool> callbackDone { false };
    std::atomic<bool> deregistered { false };
    bool doneBeforeDeregistered = false;
    std::thread worker;
    int id = 0;
    id = sync.RegisterMessageCallback([&](void*, void*, void*) -> void* {
        worker = std::thread([&] {
            int own = id;
            sync.DeRegisterMessageCallback(own);
            doneBeforeDeregistered = callbackDone;
            deregistered = true;
        });
        QThread::msleep(100);
        callbackDone = true;
        return nullptr;
    });
    sync.PostMessageCallback(id, nullptr, nullptr, nullptr);
    const bool done = gvtest::WaitUntil([&] { return deregistered.load(); });
    worker.join();
    ASSERT_TRUE(done);
    EXPECT_TRUE(doneBeforeDeregistered);
}
