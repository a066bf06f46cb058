#include "TerminationSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int GSignalPipe[2] = {-1, -1};

void OnSignal(int Signal)
{
    // Only async-signal-safe work here: the main loop reads the pipe.
    const char byte = char(Signal);
    [[maybe_unused]] const ssize_t written = ::write(GSignalPipe[0], &byte, 1);
}
} // namespace

TTerminationSignals::TTerminationSignals(QObject* Parent) : QObject(Parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, GSignalPipe) != 0)
        return;
    FNotifier = new QSocketNotifier(GSignalPipe[1], QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, [this] {
        char byte;
        [[maybe_unused]] const ssize_t got = ::read(GSignalPipe[1], &byte, 1);
        if (FOnTerminate)
            FOnTerminate();
        // exit() ends the loop without asking the windows to close.
        QCoreApplication::exit(0);
    });
    struct sigaction action {};
    action.sa_handler = OnSignal;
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
