#pragma once
#include <QObject>

#include <functional>
#include <mutex>
#include <vector>

// A call carried from any thread to the main thread, waiting for it (send) or not (post).
using TMessageCallback = std::function<void*(void* Data1, void* Data2, void* Data3)>;

// The process's one main-thread callback dispatcher. Posted calls run in posting order; a send
// from the main thread runs inline. Deregistering waits for a callback running on the main
// thread; posting and sending never wait for one (a send waits only for its own call), so a
// worker can post while the main thread runs a callback that waits for that worker. Errors
// raised by callbacks are swallowed.
class TEventSync : public QObject {
    Q_OBJECT
public:
    // The custom event number that carries a call (the window message number of old).
    static constexpr int MessageNumber = 1691;

    // The process-wide instance; created on first use and bound to the application's main thread.
    static TEventSync& Instance();

    // Returns the callback ID (slot index + 1), reusing the first free slot.
    int RegisterMessageCallback(TMessageCallback Callback);
    // Frees the slot and sets CallbackID to 0; does nothing for IDs of 0 or below.
    void DeRegisterMessageCallback(int& CallbackID);
    // Queues the call and returns at once; does nothing for IDs of 0 or below.
    void PostMessageCallback(int CallbackID, void* Data1, void* Data2, void* Data3);
    // Runs the call on the main thread and returns its result; nullptr for IDs of 0 or below, when
    // the callback raised, or when the dispatcher is gone before it ran.
    void* SendMessageCallback(int CallbackID, void* Data1, void* Data2, void* Data3);

protected:
    bool event(QEvent* Event) override;

private:
    TEventSync() = default;
    void* Dispatch(int Slot, quint32 Generation, void* Data1, void* Data2, void* Data3);
    quint32 Generation(int Slot);

    struct TSlot {
        TMessageCallback Callback;
        // Raised at each deregistration, so a call queued for the previous owner of a reused slot
        // is dropped instead of reaching the new one.
        quint32 Generation = 0;
    };
    // Held on the main thread while a callback runs; deregistering takes it to wait for that.
    std::recursive_mutex FRunLock;
    // Guards the slots only for the moment of a read or write, never while a callback runs.
    std::mutex FSlotsLock;
    std::vector<TSlot> FMessageCallbackSlots;
};
