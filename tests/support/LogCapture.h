#pragma once
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <mutex>
#include <vector>

// Opens the process log in a temporary folder for one test and keeps every line in memory, so
// the test can wait for exact texts; closes the log again when it goes. Declare it before the
// objects that log, so that it outlives them.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Waits (running the event loop) until a line equal to Line has been logged.
    bool WaitForLine(const QString& Line, int TimeoutMs = 10000) const;
    bool Contains(const QString& Line) const;
    // Every line logged so far that contains Part, in order.
    std::vector<QString> LinesContaining(const QString& Part) const;
    // Forgets the lines kept so far.
    void Clear();

private:
    QTemporaryDir FFolder;
    bool FOpened = false;
    struct TShared {
        std::mutex Lock;
        // Not a QStringList: its shared block would be handed between threads.
        std::vector<QString> Lines;
    };
    std::shared_ptr<TShared> FShared = std::make_shared<TShared>();
};
