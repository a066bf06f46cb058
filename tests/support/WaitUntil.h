#pragma once
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <functional>

namespace gvtest {

// Runs the main event loop until Condition holds or TimeoutMs passes; returns the condition.
// Limits are generous on purpose: a slow machine must not fail a correct test.
inline bool WaitUntil(const std::function<bool()>& Condition, int TimeoutMs = 10000)
{
    QDeadlineTimer deadline(TimeoutMs);
    while (!Condition()) {
        if (deadline.hasExpired())
            return Condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents();
        QThread::msleep(1);
    }
    return true;
}

// Runs the main event loop for a fixed time, for checks that something does NOT happen.
inline void SpinFor(int Ms)
{
    QDeadlineTimer deadline(Ms);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
}

} // namespace gvtest
