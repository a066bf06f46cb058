#include "monitor/TSocketClient.h"

#include "foundation/AppFolder.h"
#include "foundation/CurrentException.h"
#include "foundation/TmkThread.h"

#include <QThread>

#include <map>
#include <thread>

namespace {

// True when the 32-bit tick Due has been reached at Now (ticks wrap).
bool TickReached(uint32_t Due, uint32_t Now)
{
    return int32_t(Now - Due) >= 0;
}

// The process-wide reconnect schedule: one thread that wakes each registered client once its
// due time has passed. It never connects by itself; the client's owner decides.
class TReconnectPool : public TmkThread {
public:
    TReconnectPool()
        : TmkThread("ReconnectPool")
    {
        Start();
    }

    ~TReconnectPool() override
    {
        {
            std::lock_guard guard(FLock);
            Terminate();
        }
        FChanged.notify_all();
        WaitFor();
    }

    void Register(TSocketClient* Client, uint32_t Due)
    {
        {
            std::lock_guard guard(FLock);
            if (!FClients.emplace(Client, Due).second)
                return;
        }
        FChanged.notify_all();
    }

    // Waits for a notification of Client in progress, unless called from inside it.
    void Remove(TSocketClient* Client)
    {
        std::unique_lock guard(FLock);
        FClients.erase(Client);
        if (QThread::currentThread() != this)
            FChanged.wait(guard, [&] { return FFiring != Client; });
    }

    static void AddRef()
    {
        std::lock_guard guard(GInstanceLock);
        if (GReferences++ == 0)
            GInstance = new TReconnectPool;
    }

    static void Release()
    {
        TReconnectPool* pool = nullptr;
        {
            std::lock_guard guard(GInstanceLock);
            if (--GReferences == 0)
                std::swap(pool, GInstance);
        }
        delete pool;
    }

    static TReconnectPool* Instance()
    {
        std::lock_guard guard(GInstanceLock);
        return GInstance;
    }

protected:
    void Execute() override
    {
        std::unique_lock guard(FLock);
        while (!Terminated()) {
            if (FClients.empty()) {
                FChanged.wait(guard);
                continue;
            }
            const uint32_t now = GetTickCount32();
            TSocketClient* due = nullptr;
            int32_t wait = INT32_MAX;
            for (const auto& [client, time] : FClients) {
                if (TickReached(time, now)) {
                    due = client;
                    break;
                }
                wait = std::min(wait, int32_t(time - now));
            }
            if (!due) {
                FChanged.wait_for(guard, std::chrono::milliseconds(wait + 1));
                continue;
            }
            FClients.erase(due);
            FFiring = due;
            guard.unlock();
            due->ReconnectDue();
            guard.lock();
            FFiring = nullptr;
            FChanged.notify_all();
        }
    }

private:
    std::mutex FLock;
    std::condition_variable FChanged;
    std::map<TSocketClient*, uint32_t> FClients;
    TSocketClient* FFiring = nullptr;

    static std::mutex GInstanceLock;
    static TReconnectPool* GInstance;
    static int GReferences;
};

std::mutex TReconnectPool::GInstanceLock;
TReconnectPool* TReconnectPool::GInstance = nullptr;
int TReconnectPool::GReferences = 0;

} // namespace

class TReaderThread : public TmkThread {
public:
    explicit TReaderThread(TSocketClient& Client)
        : TmkThread("SocketReader")
        , FClient(Client)
    {
    }

protected:
    void Execute() override { FClient.ReaderLoop(*this); }

private:
    TSocketClient& FClient;
};

struct TConnectJob {
    bool Finished = false;
};

TSocketClient::TSocketClient()
{
    TReconnectPool::AddRef();
    FPoolReference = true;
}

TSocketClient::~TSocketClient()
{
    Shutdown();
    if (FPoolReference)
        TReconnectPool::Release();
}

void TSocketClient::Shutdown()
{
    {
        std::unique_lock guard(FConnectThreadLock);
        FConnectDisabled = true;
        FConnectThreadDone.wait(guard, [this] { return FConnectThreads == 0; });
    }
    AbortReconnect();
    Close();
    // Close may have scheduled nothing, but a reader that ended just before could have.
    AbortReconnect();
    std::lock_guard guard(FReaderLock);
    ReleaseRetiredReader();
}

void TSocketClient::ReleaseRetiredReader()
{
    if (FRetiredReader && QThread::currentThread() != FRetiredReader.get()) {
        FRetiredReader->WaitFor();
        FRetiredReader.reset();
    }
}

QString TSocketClient::Host() const
{
    std::lock_guard guard(FHostLock);
    return FHost;
}

void TSocketClient::SetReconnectInterval(int Ms)
{
    if (Ms > 100)
        FReconnectInterval = Ms;
}

void TSocketClient::SetState(TClientState Value)
{
    if (FState.exchange(Value) != Value)
        DoStateChanged();
}

void TSocketClient::MarkUsed()
{
    FLastUsed = GetTickCount32();
}

void TSocketClient::BeginSend(int SendTimeoutMs)
{
    FSendStart = GetTickCount32();
    FSendTimeout = SendTimeoutMs > 0 ? SendTimeoutMs : 0;
}

void TSocketClient::EndSend()
{
    FSendTimeout = 0;
}

bool TSocketClient::ConnectTo(const QString& Host, quint16 Port)
{
    std::lock_guard connecting(FConnectLock);
    Close();
    FNoReconnect = false;
    {
        std::lock_guard guard(FHostLock);
        FHost = Host;
    }
    FPort = Port;
    SetState(csResolving);
    const QString address = TdsSocket::Resolve(Host);
    if (address.isEmpty()) {
        SetState(csDisconnected);
        DoResolveFailed();
        DoConnectFailed();
        ScheduleReconnect();
        return false;
    }
    bool created;
    {
        std::lock_guard guard(FSendLock);
        created = FSocket.CreateSocket();
    }
    SetState(csConnecting);
    if (!created || !FSocket.Connect(address, Port)) {
        {
            std::lock_guard guard(FSendLock);
            FSocket.Close();
        }
        SetState(csDisconnected);
        DoConnectFailed();
        ScheduleReconnect();
        return false;
    }
    MarkUsed();
    SetState(csConnected);
    // The connected notification comes before the first read, so that a handler never
    // races with the packets the peer sends at once.
    DoConnected();
    std::lock_guard guard(FReaderLock);
    ReleaseRetiredReader();
    FReaderStopping = false;
    FReader = std::make_unique<TReaderThread>(*this);
    FReader->Start();
    return true;
}

void TSocketClient::ConnectToAsync(const QString& Host, quint16 Port)
{
    std::lock_guard guard(FConnectThreadLock);
    if (FConnectDisabled)
        return;
    auto job = std::make_shared<TConnectJob>();
    std::shared_ptr<TConnectJob> previous = std::exchange(FPendingConnect, job);
    ++FConnectThreads;
    std::thread([this, job, previous, Host, Port] {
        bool disabled;
        {
            std::unique_lock wait(FConnectThreadLock);
            FConnectThreadDone.wait(wait, [&] { return !previous || previous->Finished; });
            disabled = FConnectDisabled;
        }
        if (!disabled)
            ConnectTo(Host, Port);
        std::lock_guard done(FConnectThreadLock);
        job->Finished = true;
        if (FPendingConnect == job)
            FPendingConnect.reset();
        --FConnectThreads;
        // Notified under the lock: the client may be destroyed as soon as it is released.
        FConnectThreadDone.notify_all();
    }).detach();
}

void TSocketClient::StopReader()
{
    std::unique_ptr<TReaderThread> reader;
    {
        std::lock_guard guard(FReaderLock);
        reader = std::move(FReader);
    }
    if (!reader)
        return;
    FReaderStopping = true;
    reader->Terminate();
    FSocket.Shutdown();
    if (QThread::currentThread() == reader.get()) {
        // Closing from inside a reader notification: the thread ends once it returns.
        std::lock_guard guard(FReaderLock);
        FRetiredReader = std::move(reader);
        return;
    }
    reader->WaitFor();
}

void TSocketClient::Close()
{
    std::lock_guard connecting(FConnectLock);
    FNoReconnect = true;
    StopReader();
    FSocket.Shutdown();
    {
        std::lock_guard guard(FSendLock);
        FSocket.Close();
    }
    SetState(csDisconnected);
}

void TSocketClient::AbortReconnect()
{
    if (TReconnectPool* pool = TReconnectPool::Instance())
        pool->Remove(this);
}

void TSocketClient::ScheduleReconnect()
{
    if (!FReconnectOnFailure || FNoReconnect)
        return;
    if (TReconnectPool* pool = TReconnectPool::Instance())
        pool->Register(this, GetTickCount32() + uint32_t(int(FReconnectInterval)));
}

void TSocketClient::ReconnectDue()
{
    DoReconnectDue();
}

void TSocketClient::ReaderLoop(TReaderThread& Thread)
{
    while (!Thread.Terminated() && FSocket.Connected()) {
        const int ready = FSocket.WaitForData(5000);
        if (Thread.Terminated() || ready < 0)
            break;
        if (ready > 0) {
            MarkUsed();
            try {
                DoDataAvailable();
            } catch (...) {
                // A faulty handler must not end the connection.
                LogCurrentException(QStringLiteral("Socket Client data handler"));
            }
            continue;
        }
        if (FTimeoutDisablers <= 0 && int32_t(GetTickCount32() - FLastUsed) > FNOOPInterval)
            DoKeepAliveDue();
        const int timeout = FSendTimeout;
        if (timeout > 0 && int32_t(GetTickCount32() - FSendStart) > timeout) {
            DoSendTimedOut();
            break;
        }
    }
    ConnectionLost();
}

void TSocketClient::ConnectionLost()
{
    // Unblocks a sender stuck on a peer that stopped reading, so the send lock comes free.
    FSocket.Shutdown();
    {
        std::lock_guard guard(FSendLock);
        FSocket.Close();
    }
    SetState(csDisconnected);
    DoDisconnected();
    ScheduleReconnect();
}
