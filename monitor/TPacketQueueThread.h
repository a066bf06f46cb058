#pragma once
#include "foundation/TmkThread.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

class TXMLPacket;

// Hands queued packets, in the order they came, to one handler on its own thread, so the
// thread that queues them never waits for the handler.
class TPacketQueueThread : public TmkThread {
public:
    using THandler = std::function<void(TXMLPacket* Packet)>;

    // Handle takes each packet over; Dispose takes the packets that are never handled. Limit is
    // the most packets that may wait (0: no limit); DrainMs how long the destructor lets the
    // thread work off its queue before it ends it. Starts the thread.
    TPacketQueueThread(const QByteArray& Name, THandler Handle, THandler Dispose, int Limit, int DrainMs);
    ~TPacketQueueThread() override;
    TPacketQueueThread(const TPacketQueueThread&) = delete;
    TPacketQueueThread& operator=(const TPacketQueueThread&) = delete;

    // False when Limit packets wait already; the packet then stays the caller's.
    bool Add(TXMLPacket* Packet);

protected:
    void Execute() override;

private:
    const THandler FHandle;
    const THandler FDispose;
    const int FLimit;
    const int FDrainMs;
    std::mutex FLock;
    std::condition_variable FWake, FIdle;
    std::deque<TXMLPacket*> FQueue;
    bool FBusy = false;
};
