#include "app/TerminationSignals.h"

#include "foundation/TmkLogFile.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int GSignalPipe[2] = { -1, -1 };

void OnSignalRaised(int Signal)
{
    // Only async-signal-safe work here: the main loop reads the pipe.
    const char byte = char(Signal);
    [[maybe_unused]] const ssize_t written = ::write(GSignalPipe[0], &byte, 1);
}
} // namespace

TTerminationSignals::TTerminationSignals(QObject* Parent)
    : QObject(Parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, GSignalPipe) != 0)
        return;
    FNotifier = new QSocketNotifier(GSignalPipe[1], QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &TTerminationSignals::OnSignal);
    struct sigaction action { };
    action.sa_handler = OnSignalRaised;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

TTerminationSignals::~TTerminationSignals()
{
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
}

void TTerminationSignals::OnSignal()
{
    if (!TakePendingSignal())
        return;
    if (!FRunning) {
        RequestStop();
        return;
    }
    if (FOnTerminate)
        FOnTerminate();
    // exit() ends the loop without asking the windows to close.
    QCoreApplication::exit(0);
}

bool TTerminationSignals::TakePendingSignal()
{
    char byte;
    return GSignalPipe[1] >= 0 && ::recv(GSignalPipe[1], &byte, 1, MSG_DONTWAIT) == 1;
}

void TTerminationSignals::RequestStop()
{
    if (!FStopRequested)
        Log(QStringLiteral("Stop signal during start-up: the program ends without saving"));
    FStopRequested = true;
    // Ends every running event loop, so a question on screen closes unanswered.
    QCoreApplication::exit(0);
}

bool TTerminationSignals::StopRequested()
{
    if (!FRunning && TakePendingSignal())
        RequestStop();
    return FStopRequested;
}

bool TTerminationSignals::BeginRunning()
{
    if (StopRequested())
        return false;
    FRunning = true;
    return true;
}
