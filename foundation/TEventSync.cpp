#include "foundation/TEventSync.h"
#include "foundation/CurrentException.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <memory>

namespace {

// Hands the result of a send back to the waiting thread, also when the event is dropped unrun.
struct TSendState {
    std::mutex Mutex;
    std::condition_variable Done;
    bool Finished = false;
    void* Result = nullptr;

    void Finish(void* Value)
    {
        std::lock_guard guard(Mutex);
        if (Finished)
            return;
        Result = Value;
        Finished = true;
        Done.notify_all();
    }
};

class TSyncEvent : public QEvent {
public:
    TSyncEvent(int Slot, quint32 Generation, void* D1, void* D2, void* D3, std::shared_ptr<TSendState> Send)
        : QEvent(QEvent::Type(TEventSync::MessageNumber))
        , FSlot(Slot)
        , FGeneration(Generation)
        , FData1(D1)
        , FData2(D2)
        , FData3(D3)
        , FSend(std::move(Send))
    {
        FPublished.store(true, std::memory_order_release);
    }
    // A call dropped unrun (the dispatcher went away) must not leave its sender waiting.
    ~TSyncEvent() override
    {
        if (FSend)
            FSend->Finish(nullptr);
    }

    int FSlot;
    quint32 FGeneration;
    void *FData1, *FData2, *FData3;
    std::shared_ptr<TSendState> FSend;
    // Qt's event queue hands the call over, but its lock is invisible to the thread sanitizer;
    // this release/acquire pair states that hand-over where the sanitizer sees it.
    std::atomic<bool> FPublished { false };
};

} // namespace

TEventSync& TEventSync::Instance()
{
    static TEventSync* instance = [] {
        auto* created = new TEventSync;
        if (QCoreApplication* app = QCoreApplication::instance())
            created->moveToThread(app->thread());
        return created;
    }();
    return *instance;
}

int TEventSync::RegisterMessageCallback(TMessageCallback Callback)
{
    std::lock_guard guard(FSlotsLock);
    for (size_t i = 0; i < FMessageCallbackSlots.size(); ++i) {
        if (!FMessageCallbackSlots[i].Callback) {
            FMessageCallbackSlots[i].Callback = std::move(Callback);
            return int(i) + 1;
        }
    }
    FMessageCallbackSlots.push_back(TSlot { std::move(Callback), 0 });
    return int(FMessageCallbackSlots.size());
}

void TEventSync::DeRegisterMessageCallback(int& CallbackID)
{
    if (CallbackID <= 0)
        return;
    std::lock_guard running(FRunLock);
    std::lock_guard guard(FSlotsLock);
    if (size_t(CallbackID) <= FMessageCallbackSlots.size()) {
        FMessageCallbackSlots[CallbackID - 1].Callback = nullptr;
        ++FMessageCallbackSlots[CallbackID - 1].Generation;
    }
    CallbackID = 0;
}

void TEventSync::PostMessageCallback(int CallbackID, void* Data1, void* Data2, void* Data3)
{
    if (CallbackID <= 0)
        return;
    QCoreApplication::postEvent(
        this, new TSyncEvent(CallbackID - 1, Generation(CallbackID - 1), Data1, Data2, Data3, nullptr));
}

void* TEventSync::SendMessageCallback(int CallbackID, void* Data1, void* Data2, void* Data3)
{
    if (CallbackID <= 0)
        return nullptr;
    const quint32 generation = Generation(CallbackID - 1);
    if (QThread::currentThread() == thread())
        return Dispatch(CallbackID - 1, generation, Data1, Data2, Data3);
    auto send = std::make_shared<TSendState>();
    QCoreApplication::postEvent(this, new TSyncEvent(CallbackID - 1, generation, Data1, Data2, Data3, send));
    std::unique_lock lock(send->Mutex);
    send->Done.wait(lock, [&] { return send->Finished; });
    return send->Result;
}

bool TEventSync::event(QEvent* Event)
{
    if (Event->type() != QEvent::Type(MessageNumber))
        return QObject::event(Event);
    auto* call = static_cast<TSyncEvent*>(Event);
    call->FPublished.load(std::memory_order_acquire);
    void* result = Dispatch(call->FSlot, call->FGeneration, call->FData1, call->FData2, call->FData3);
    if (call->FSend)
        call->FSend->Finish(result);
    return true;
}

quint32 TEventSync::Generation(int Slot)
{
    std::lock_guard guard(FSlotsLock);
    return size_t(Slot) < FMessageCallbackSlots.size() ? FMessageCallbackSlots[Slot].Generation : 0;
}

void* TEventSync::Dispatch(int Slot, quint32 Generation, void* Data1, void* Data2, void* Data3)
{
    std::lock_guard running(FRunLock);
    TMessageCallback callback;
    {
        std::lock_guard guard(FSlotsLock);
        if (Slot < 0 || size_t(Slot) >= FMessageCallbackSlots.size())
            return nullptr;
        const TSlot& slot = FMessageCallbackSlots[Slot];
        if (!slot.Callback || slot.Generation != Generation)
            return nullptr;
        // Copied, so a callback that deregisters itself does not destroy the running function.
        callback = slot.Callback;
    }
    try {
        return callback(Data1, Data2, Data3);
    } catch (...) {
        // The sender gets no answer rather than an exception across threads.
        LogCurrentException(QStringLiteral("a message callback"));
        return nullptr;
    }
}
