#pragma once
#include <QFile>
#include <QString>
#include <QStringList>

// Append-only text file for exception reports, beside the program. Lines end in CR LF and are
// written as UTF-8. The file is open only while a report is written. Not thread-safe.
class TSimpleExceptionLog {
public:
    // An empty name means DefaultLogFileName(). The file stays closed.
    explicit TSimpleExceptionLog(const QString& ALogFileName = {});
    ~TSimpleExceptionLog();
    TSimpleExceptionLog(const TSimpleExceptionLog&) = delete;
    TSimpleExceptionLog& operator=(const TSimpleExceptionLog&) = delete;

    // The application folder + the program file's name without extension + "_error.log".
    static QString DefaultLogFileName();

    // Opens for appending, creating the file; a file that cannot be opened stays closed silently.
    // When already open, only marks the log as no longer empty.
    void OpenLog();
    // Closes the file; nothing when closed.
    void CloseLog();
    // Writes each line of Text (split at CR LF, CR or LF) as Indent spaces + the line without
    // trailing blanks; nothing when the log is closed or Text is empty.
    void Write(const QString& Text, int Indent = 0);
    void Write(const QStringList& Strings, int Indent = 0);
    // Opens the log and writes a block of "=" lines around the current date and time, separated
    // from earlier content by an empty line. Lines are 100 long for 0, else at least 20.
    void WriteStamp(int SeparatorLen = 0);

    QString LogFileName() const { return FLogFileName; }
    bool LogOpen() const { return FLogFile.isOpen(); }

private:
    void WriteLine(const QString& Line);

    QString FLogFileName;
    QFile FLogFile;
    bool FLogWasEmpty = false;
};
