#pragma once
#include "monitor/TdsSocket.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

class TReaderThread;
struct TConnectJob;

enum TClientState { csConnected, csResolving, csConnecting, csDisconnected };

// A client connection with a reader thread, keep-alive, send time-out and scheduled
// reconnection. Notifications run on the thread that detected the condition (reader, connect
// or reconnect-pool thread), never on the main thread. Notification handlers must not call
// ConnectTo or Close; ConnectToAsync is the way to reconnect from them.
class TSocketClient {
public:
    TSocketClient();
    virtual ~TSocketClient();
    TSocketClient(const TSocketClient&) = delete;
    TSocketClient& operator=(const TSocketClient&) = delete;

    // Closes, resolves Host (IPv4) and connects; false (with the connect-failed notification and
    // a scheduled reconnect) when the host does not resolve or nobody accepts.
    bool ConnectTo(const QString& Host, quint16 Port);
    // Runs ConnectTo on a new thread, after every earlier pending connect thread has finished;
    // ignored while the client is being destroyed.
    void ConnectToAsync(const QString& Host, quint16 Port);
    // Stops the reader, closes the socket and suppresses reconnection until the next ConnectTo.
    virtual void Close();
    // Drops a scheduled reconnect; nothing when none is scheduled.
    void AbortReconnect();

    // The send lock: held for the whole of one send, so frames never interleave.
    void Lock() { FSendLock.lock(); }
    // The same lock, for scoped guards.
    std::recursive_mutex& SendLock() { return FSendLock; }
    void UnLock() { FSendLock.unlock(); }
    // Counted; while disabled the keep-alive is not sent.
    void DisableTimeout() { ++FTimeoutDisablers; }
    void EnableTimeout() { --FTimeoutDisablers; }

    TdsSocket& Socket() { return FSocket; }
    TClientState State() const { return FState; }
    // Connected state with a healthy socket.
    bool Connected() const { return FState == csConnected && FSocket.Connected(); }
    QString Host() const;
    quint16 Port() const { return FPort; }

    void SetNOOPInterval(int Ms) { FNOOPInterval = Ms; }
    void SetReconnectOnFailure(bool Value) { FReconnectOnFailure = Value; }
    int ReconnectInterval() const { return FReconnectInterval; }
    // Values of 100 ms or less are ignored.
    void SetReconnectInterval(int Ms);

    // Called by the reconnect pool when the scheduled time has come.
    void ReconnectDue();

protected:
    // Notifications, in the order of the original slot table.
    virtual void DoDisconnected() { }
    virtual void DoConnectFailed() { }
    virtual void DoResolveFailed() { }
    // Data is waiting on the socket; the override must read it.
    virtual void DoDataAvailable() = 0;
    virtual void DoConnected() { }
    virtual void DoKeepAliveDue() { }
    virtual void DoReconnectDue() { }
    virtual void DoStateChanged() { }
    virtual void DoSendTimedOut() { }

    // Brackets one send: records its start and time-out (0 = none) for the reader's check.
    void BeginSend(int SendTimeoutMs);
    void EndSend();
    void MarkUsed();
    // True once the reader has been told to stop; long waits on the reader thread poll it.
    bool ReaderStopping() const { return FReaderStopping; }
    // Stops connect threads and the reconnect schedule, then closes. Derived destructors call
    // it first so that no notification reaches a half-destroyed object.
    void Shutdown();

private:
    friend class TReaderThread;
    void ReaderLoop(TReaderThread& Thread);
    void ConnectionLost();
    void SetState(TClientState Value);
    void ScheduleReconnect();
    void StopReader();
    // Joins a reader that was stopped from inside its own notification; call under FReaderLock.
    void ReleaseRetiredReader();

    TdsSocket FSocket;
    std::atomic<TClientState> FState { csDisconnected };
    mutable std::mutex FHostLock;
    QString FHost;
    std::atomic<quint16> FPort { 0 };
    std::recursive_mutex FSendLock;
    // Serialises ConnectTo and Close so that a handle is never closed under a connect.
    std::recursive_mutex FConnectLock;
    std::mutex FReaderLock;
    std::unique_ptr<TReaderThread> FReader;
    std::unique_ptr<TReaderThread> FRetiredReader;
    std::atomic<bool> FReaderStopping { false };
    std::atomic<uint32_t> FLastUsed { 0 };
    std::atomic<int> FNOOPInterval { 10000 };
    std::atomic<uint32_t> FSendStart { 0 };
    std::atomic<int> FSendTimeout { 0 };
    std::atomic<int> FTimeoutDisablers { 0 };
    std::atomic<bool> FReconnectOnFailure { false };
    std::atomic<int> FReconnectInterval { 2000 };
    std::atomic<bool> FNoReconnect { false };
    bool FPoolReference = false;

    // Connect threads: each waits for the one started before it.
    std::mutex FConnectThreadLock;
    std::condition_variable FConnectThreadDone;
    std::shared_ptr<TConnectJob> FPendingConnect;
    int FConnectThreads = 0;
    bool FConnectDisabled = false;
};
