#pragma once
#include <QString>
#include <QStringList>

// The program's files that exist but did not load completely. Each is moved aside to
// "<name>.unreadable-<yyyyMMdd-HHmmss>" (never over another file, never deleted), so that the
// next save cannot replace what the operator had; one message per file, naming it, the reason
// and where the copy went, goes to the log and waits for the operator. Process-wide and
// thread-safe.
class TUnreadableFiles {
public:
    // Moves FileName aside because of Reason, logs the message and keeps it for TakeMessages.
    // True when the file was moved. A file that cannot be moved stays where it is, and ReplaceFile
    // (AtomicFile.h) will not replace it until a later attempt moves it; it is reported once.
    static bool SetAside(const QString& FileName, const QString& Reason);
    // Before FileName is replaced: true when it may be. A file that could not be moved aside is
    // tried again; while it stays, false with the reason in Error.
    static bool ReadyToReplace(const QString& FileName, QString& Error);
    // The messages not yet taken, oldest first; empties the list.
    static QStringList TakeMessages();
    // The name a file moved aside at Stamp ("yyyyMMdd-HHmmss") gets; Attempt > 1 adds "-Attempt".
    static QString AsideName(const QString& FileName, const QString& Stamp, int Attempt = 1);
};
