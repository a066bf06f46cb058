#pragma once
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace gvtest {

// A fresh application folder for one test: GVTALLIS_HOME points at it while the object
// lives, and the previous value comes back afterwards. Path() ends in "/".
class TempAppFolder {
public:
    TempAppFolder();
    ~TempAppFolder();
    TempAppFolder(const TempAppFolder&) = delete;
    TempAppFolder& operator=(const TempAppFolder&) = delete;

    QString Path() const;
    QString FilePath(const QString& Relative) const;
    // Writes Bytes to a file under the folder (creating sub-folders); false on failure.
    bool WriteFile(const QString& Relative, const QByteArray& Bytes) const;
    // The file's bytes, or an empty array when it cannot be read.
    QByteArray ReadFile(const QString& Relative) const;
    bool Exists(const QString& Relative) const;
    // Points the engine at the demo project; a stopped clock lets a test move time itself.
    bool UseDemoEngine(bool ClockRunning = false) const;

private:
    QTemporaryDir FDir;
    QByteArray FPreviousHome;
    bool FHadPreviousHome;
};

} // namespace gvtest
