#pragma once
#include <QByteArray>
#include <QThread>

#include <atomic>
#include <exception>
#include <mutex>
#include <pthread.h>

// A worker thread that carries a name and hands it to the operating system (debuggers and
// tools such as top show it). Subclasses put their work in Execute and poll Terminated().
// An exception escaping Execute ends the thread, not the process: it is logged and handed to
// the thread exception handler.
class TmkThread : public QThread {
public:
    // Receives an exception that escaped Execute, on the failing thread; must not throw.
    using TExceptionHandler = void (*)(std::exception_ptr);

    explicit TmkThread(const QByteArray& Name = QByteArray());
    ~TmkThread() override;

    // The process-wide handler (the exception report installs one); nullptr: only logged.
    static void SetExceptionHandler(TExceptionHandler Handler);

    // Starts the thread; the name is applied as it starts.
    void Start();
    // Sets the terminated flag that Execute polls.
    void Terminate() { FTerminated = true; }
    bool Terminated() const { return FTerminated; }
    // Joins the thread. The atomic read after the join makes the join visible to ThreadSanitizer,
    // which cannot see Qt's own synchronisation inside wait().
    void WaitFor()
    {
        wait();
        (void)FRunning.load();
    }

    QByteArray Name() const;
    // Stores the name and, when the thread runs, renames it at once.
    void SetName(const QByteArray& Value);

protected:
    virtual void Execute() = 0;

private:
    void run() final;
    void ApplyName();
    void HandleEscapedException(std::exception_ptr E) const;

    mutable std::mutex FNameLock;
    QByteArray FName;
    pthread_t FHandle {};
    std::atomic<bool> FTerminated { false };
    std::atomic<bool> FRunning { false };
};
