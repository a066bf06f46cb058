#pragma once
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

// Which of the program's files and folders cannot be written right now, why, and when each file
// was last written: what the operator is warned about while it lasts. Main thread only.
class TSaveStatus : public QObject {
    Q_OBJECT
public:
    struct TProblem {
        QString Path;
        QString Reason;
        // The last successful write in this run; invalid when there was none.
        QDateTime LastSaved;
    };

    using QObject::QObject;

    // Path was written: its problem and its folder's, if any, are over (logged once).
    void Saved(const QString& Path);
    // Path could not be written for Reason; logged when the reason is new.
    void Failed(const QString& Path, const QString& Reason);
    // Tries to create a file in Folder (creating the folder when missing); a folder that cannot
    // be written is recorded as a problem. False when it cannot be written.
    bool CheckFolder(const QString& Folder);

    bool Failing(const QString& Path) const { return FProblems.contains(Path); }
    // The current problems, in the order they arose.
    QList<TProblem> Problems() const;

signals:
    // A problem arose, changed its reason or ended.
    void Changed();

private:
    // Drops the problem of Path; false when there was none.
    bool Forget(const QString& Path);

    QHash<QString, TProblem> FProblems;
    QStringList FOrder;
    QHash<QString, QDateTime> FLastSaved;
};
