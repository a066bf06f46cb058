/*
 * Switches exception reporting on and off for the process and carries the exceptions it is given
 * to the dialog. GInstalled gates both routes: main-loop exceptions are reported at once, while
 * those of worker threads are captured on their own thread and queued to the main one.
 */
#include "monitor/ExceptionReporter.h"

#include "foundation/TmkThread.h"
#include "monitor/TExceptionDialog.h"
#include "monitor/TExceptionInfo.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <pthread.h>
#include <unistd.h>

namespace {
std::atomic<bool> GInstalled { false };

QString CurrentThreadDescription()
{
    char name[64] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return QStringLiteral("ID=%1, Name=\"%2\"").arg(gettid()).arg(QString::fromLocal8Bit(name));
}
} // namespace

void InstallExceptionReporter()
{
    // The exchange sets the flag and reads its old value in one step, so a repeated call changes
    // nothing.
    if (GInstalled.exchange(true))
        return;
    SetThrowTracking(true);
    TmkThread::SetExceptionHandler(ReportThreadException);
}

void RemoveExceptionReporter()
{
    if (!GInstalled.exchange(false))
        return;
    TmkThread::SetExceptionHandler(nullptr);
    SetThrowTracking(false);
}

bool ExceptionReporterInstalled()
{
    return GInstalled;
}

bool HandleMainLoopException(QObject* Sender, std::exception_ptr E)
{
    if (!GInstalled)
        return false;
    try {
        TExceptionDialog::ExceptionHandler(Sender, CaptureException(E));
    } catch (...) {
        // The report itself failed; the program must still go on.
    }
    return true;
}

void ReportThreadException(std::exception_ptr E)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!GInstalled || !application)
        return;
    // The stack belongs to this thread, so it is taken here before the hand-over.
    const TExceptionInfo info = CaptureException(E, CurrentThreadDescription());
    QMetaObject::invokeMethod(
        application,
        [info] {
            // Tested again because the reporter may have been removed while the call waited in the
            // queue.
            if (!GInstalled)
                return;
            try {
                TExceptionDialog::ExceptionThreadHandler(info);
            } catch (...) {
            }
        },
        Qt::QueuedConnection);
}
