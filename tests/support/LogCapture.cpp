/*
 * Hooks the process log's line callback and stores each message in a list behind a mutex, which
 * the query methods search, so lines may be logged on one thread and looked up on another.
 */
#include "tests/support/LogCapture.h"

#include "foundation/TmkLogFile.h"
#include "tests/support/WaitUntil.h"

#include <algorithm>
#include <iterator>

LogCapture::LogCapture()
{
    FOpened = InitLog(FFolder.path() + QStringLiteral("/logs/"), QStringLiteral("MonitorTest"),
        QStringLiteral("v0"), lrNone, 31, 0, false);
    if (TmkLogFile* log = ProcessLog()) {
        // The callback keeps its own reference to the shared block and none to this object, so it
        // never reaches into a destroyed capture.
        log->SetOnLog([shared = FShared](const QDateTime&, const QString& Msg) {
            std::lock_guard guard(shared->Lock);
            shared->Lines.push_back(Msg);
        });
    }
}

LogCapture::~LogCapture()
{
    if (FOpened) {
        ShutdownLog();
    } else if (TmkLogFile* log = ProcessLog()) {
        log->SetOnLog(nullptr);
    }
}

bool LogCapture::Contains(const QString& Line) const
{
    std::lock_guard guard(FShared->Lock);
    return std::find(FShared->Lines.begin(), FShared->Lines.end(), Line) != FShared->Lines.end();
}

std::vector<QString> LogCapture::LinesContaining(const QString& Part) const
{
    std::lock_guard guard(FShared->Lock);
    std::vector<QString> lines;
    std::copy_if(FShared->Lines.begin(), FShared->Lines.end(), std::back_inserter(lines),
        [&](const QString& Line) { return Line.contains(Part); });
    return lines;
}

void LogCapture::Clear()
{
    std::lock_guard guard(FShared->Lock);
    FShared->Lines.clear();
}

bool LogCapture::WaitForLine(const QString& Line, int TimeoutMs) const
{
    // Each poll takes the lock afresh inside Contains, so logging can go on between polls.
    return gvtest::WaitUntil([&] { return Contains(Line); }, TimeoutMs);
}
