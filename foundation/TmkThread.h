#pragma once
#include <QByteArray>
#include <QThread>

#include <atomic>
#include <mutex>
#include <pthread.h>

// A worker thread that carries a name and hands it to the operating system (debuggers and
// tools such as top show it). Subclasses put their work in Execute and poll Terminated().
class TmkThread : public QThread {
public:
    explicit TmkThread(const QByteArray& Name = QByteArray());
    ~TmkThread() override;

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

    mutable std::mutex FNameLock;
    QByteArray FName;
    pthread_t FHandle{};
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FRunning{false};
};
