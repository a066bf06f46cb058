#pragma once
// The longest main-thread stall of a benchmark: the main thread's own CPU time in one event it
// handles. On a loaded machine the gap between two turns of a timer mostly measures the scheduler.
#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <ctime>

inline qint64 ThreadCpuNs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Keeps the longest main-thread CPU time spent on one event since the last Reset.
class TStallWatch : public QCoreApplication {
public:
    using QCoreApplication::QCoreApplication;
    bool notify(QObject* Receiver, QEvent* Event) override
    {
        if (QThread::currentThread() != thread())
            return QCoreApplication::notify(Receiver, Event);
        const qint64 start = ThreadCpuNs();
        const bool result = QCoreApplication::notify(Receiver, Event);
        FLongestNs = std::max(FLongestNs, ThreadCpuNs() - start);
        return result;
    }
    void Reset() { FLongestNs = 0; }
    qint64 LongestNs() const { return FLongestNs; }

private:
    qint64 FLongestNs = 0;
};
