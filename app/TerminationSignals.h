#pragma once
#include <QObject>

#include <functional>

class QSocketNotifier;

// Turns SIGTERM and SIGINT into an end of the program. Create once, on the main thread, after
// the application. During start-up a signal stops the program without saving: a question on
// screen is closed, and start-up asks StopRequested() before each step that waits for the
// operator. After BeginRunning() a signal runs the normal shutdown (the handler saves the
// operator's lists) and ends the main loop.
class TTerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TTerminationSignals(QObject* Parent = nullptr);
    ~TTerminationSignals() override;

    // What a signal after start-up does before the loop ends (the program saves the lists).
    void SetOnTerminate(std::function<void()> Handler) { FOnTerminate = std::move(Handler); }

    // True when a signal came during start-up, also one the event loop has not seen yet.
    bool StopRequested();
    // Ends start-up: later signals go to the handler. False, and start-up stays in force, when a
    // signal came during start-up.
    bool BeginRunning();

private:
    void OnSignal();
    // Reads a signal waiting in the pipe; false when there is none.
    bool TakePendingSignal();
    void RequestStop();

    QSocketNotifier* FNotifier = nullptr;
    std::function<void()> FOnTerminate;
    bool FRunning = false;
    bool FStopRequested = false;
};
