/*
 * Files that could not be read completely are renamed out of the way, and paths that resist are
 * remembered in a process-wide set. SetAside makes the first attempt and queues a message;
 * ReadyToReplace retries the remembered paths and refuses while one of them stays in place. Both
 * turn the name into an absolute path first, so a relative name and its absolute form share one
 * entry. One mutex guards the set and the messages and is held across the moves, so two threads
 * never move the same file at once.
 */
#include "foundation/TUnreadableFiles.h"

#include "foundation/AtomicFile.h"
#include "foundation/TmkLogFile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr int MaxAttempts = 100;

struct TState {
    QMutex Lock;
    // Files that could not be moved aside, by absolute path.
    QSet<QString> Stuck;
    QStringList Messages;
};

TState& State()
{
    // A local static is built on first use, and the language makes that first use thread-safe.
    static TState state;
    return state;
}

// Renames From to To unless To exists; 0 or the errno value.
int MoveWithoutReplacing(const QString& From, const QString& To)
{
    const QByteArray from = QFile::encodeName(From);
    const QByteArray to = QFile::encodeName(To);
    // The kernel checks for the target and renames in one step, so a file that appears in between
    // is not overwritten.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    // These two values mean that the flag or the call is not supported; any other error is final
    // and goes to the caller.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without that flag: a hard link does not replace either.
    if (::link(from.constData(), to.constData()) != 0)
        return errno;
    ::unlink(from.constData());
    return 0;
}

// Moves FileName to a free ".unreadable-" name; that name, or empty with the reason in Error.
QString MoveAside(const QString& FileName, QString& Error)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int attempt = 1; attempt <= MaxAttempts; ++attempt) {
        const QString target = TUnreadableFiles::AsideName(FileName, stamp, attempt);
        const int error = MoveWithoutReplacing(FileName, target);
        if (error == 0) {
            SyncFolder(QFileInfo(FileName).absolutePath());
            return target;
        }
        // Only a taken name is worth another attempt; other errors would not change with the
        // number in the name.
        if (error != EEXIST) {
            Error = SystemErrorText(error);
            return QString();
        }
    }
    Error = QStringLiteral("every name for the copy is taken");
    return QString();
}

QString Report(const QString& FileName, const QString& Reason)
{
    return QStringLiteral("Cannot read \"%1\" completely: %2.").arg(FileName, Reason);
}

} // namespace

QString TUnreadableFiles::AsideName(const QString& FileName, const QString& Stamp, int Attempt)
{
    // For "a.xml" and a stamp S, attempt 1 gives "a.xml.unreadable-S" and attempt 3 gives
    // "a.xml.unreadable-S-3".
    QString name = FileName + QStringLiteral(".unreadable-") + Stamp;
    if (Attempt > 1)
        name += QLatin1Char('-') + QString::number(Attempt);
    return name;
}

bool TUnreadableFiles::SetAside(const QString& FileName, const QString& Reason)
{
    const QString path = QFileInfo(FileName).absoluteFilePath();
    TState& state = State();
    QMutexLocker lock(&state.Lock);
    QString error;
    const QString target = MoveAside(path, error);
    QString message;
    if (!target.isEmpty()) {
        // Once moved, the path is free again, and a later failure on it counts as new and is
        // reported.
        state.Stuck.remove(path);
        message = Report(path, Reason)
            + QStringLiteral(" It was moved aside to \"%1\"; the program goes on with what could be read.")
                  .arg(target);
    } else {
        // A path already in the set leaves before the log and the message list, so repeated loads
        // do not repeat the report.
        if (state.Stuck.contains(path))
            return false; // told already
        state.Stuck.insert(path);
        message = Report(path, Reason)
            + QStringLiteral(" It could not be moved aside (%1), so it is kept as it is and will not be "
                             "replaced; the program goes on with what could be read.")
                  .arg(error);
    }
    Log(message);
    state.Messages.append(message);
    return !target.isEmpty();
}

bool TUnreadableFiles::ReadyToReplace(const QString& FileName, QString& Error)
{
    const QString path = QFileInfo(FileName).absoluteFilePath();
    TState& state = State();
    QMutexLocker lock(&state.Lock);
    const auto stuck = state.Stuck.constFind(path);
    // A path that never failed to move passes after one set lookup, without touching the disk.
    if (stuck == state.Stuck.cend())
        return true;
    if (!QFileInfo::exists(path)) { // gone meanwhile: nothing left to protect
        state.Stuck.erase(stuck);
        return true;
    }
    QString error;
    const QString target = MoveAside(path, error);
    if (target.isEmpty()) {
        Error = QStringLiteral("\"%1\" could not be read completely and cannot be moved aside (%2)")
                    .arg(path, error);
        return false;
    }
    // A late success goes to the log only; the message queued by SetAside is left as it was.
    Log(QStringLiteral("\"%1\", which could not be read completely, was moved aside to \"%2\"")
            .arg(path, target));
    state.Stuck.erase(stuck);
    return true;
}

QStringList TUnreadableFiles::TakeMessages()
{
    TState& state = State();
    QMutexLocker lock(&state.Lock);
    // Taking and emptying happen under one lock, so each message is handed out once.
    return std::exchange(state.Messages, QStringList());
}
