/*
 * One mutex guards the queue, the busy flag and the stop request; the worker takes each packet out
 * under it but handles it with the lock released.
 */
#include "monitor/TPacketQueueThread.h"

#include <chrono>

TPacketQueueThread::TPacketQueueThread(
    const QByteArray& Name, THandler Handle, THandler Dispose, int Limit, int DrainMs)
    : TmkThread(Name)
    , FHandle(std::move(Handle))
    , FDispose(std::move(Dispose))
    , FLimit(Limit)
    , FDrainMs(DrainMs)
{
    Start();
}

TPacketQueueThread::~TPacketQueueThread()
{
    {
        std::unique_lock guard(FLock);
        FIdle.wait_for(
            guard, std::chrono::milliseconds(FDrainMs), [this] { return FQueue.empty() && !FBusy; });
        // Set under the lock, so the worker cannot miss the wake-up between testing Terminated and
        // starting to wait.
        Terminate();
    }
    FWake.notify_all();
    WaitFor();
    for (TXMLPacket* packet : FQueue)
        FDispose(packet);
}

bool TPacketQueueThread::Add(TXMLPacket* Packet)
{
    {
        std::lock_guard guard(FLock);
        if (FLimit > 0 && int(FQueue.size()) >= FLimit)
            return false;
        FQueue.push_back(Packet);
    }
    FWake.notify_all();
    return true;
}

void TPacketQueueThread::Execute()
{
    std::unique_lock guard(FLock);
    while (!Terminated()) {
        if (FQueue.empty()) {
            FWake.wait(guard);
            continue;
        }
        TXMLPacket* packet = FQueue.front();
        FQueue.pop_front();
        // A packet being handled is no longer in the queue; this flag makes the destructor's drain
        // wait for it too.
        FBusy = true;
        guard.unlock();
        FHandle(packet);
        guard.lock();
        FBusy = false;
        FIdle.notify_all();
    }
}
