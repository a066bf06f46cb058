/*
 * Appends stamped text reports to a log file. WriteStamp opens the file and writes the heading,
 * Write adds the body, and CloseLog ends the report. Write never opens the file itself, so text
 * passed to it before a stamp or OpenLog is dropped.
 */
#include "monitor/TSimpleExceptionLog.h"

#include "foundation/AppFolder.h"
#include "monitor/ExceptionReport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>

TSimpleExceptionLog::TSimpleExceptionLog(const QString& ALogFileName)
    : FLogFileName(ALogFileName.isEmpty() ? DefaultLogFileName() : ALogFileName)
{
    FLogFile.setFileName(FLogFileName);
}

TSimpleExceptionLog::~TSimpleExceptionLog()
{
    CloseLog();
}

QString TSimpleExceptionLog::DefaultLogFileName()
{
    return ApplicationFolder() + QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName()
        + QStringLiteral("_error.log");
}

void TSimpleExceptionLog::OpenLog()
{
    if (LogOpen()) {
        // The open file may have been empty at first, but a second stamp must still be set off by
        // an empty line.
        FLogWasEmpty = false;
        return;
    }
    if (FLogFile.open(QIODevice::WriteOnly | QIODevice::Append))
        FLogWasEmpty = FLogFile.size() == 0;
}

void TSimpleExceptionLog::CloseLog()
{
    if (!LogOpen())
        return;
    FLogFile.close();
    FLogWasEmpty = false;
}

void TSimpleExceptionLog::WriteLine(const QString& Line)
{
    FLogFile.write((Line + QStringLiteral("\r\n")).toUtf8());
}

void TSimpleExceptionLog::Write(const QString& Text, int Indent)
{
    if (!LogOpen() || Text.isEmpty())
        return;
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = Text.split(lineBreak);
    // A final line break ends the last line rather than starting an empty one.
    if (lines.size() > 1 && lines.back().isEmpty())
        lines.removeLast();
    static const QRegularExpression trailingBlanks(QStringLiteral("\\s+$"));
    const QString indent(qMax(0, Indent), QLatin1Char(' '));
    // Blanks are cut before the indent is added, so an empty line inside the text is written as
    // the indent alone.
    for (QString& line : lines)
        WriteLine(indent + line.remove(trailingBlanks));
    FLogFile.flush();
}

void TSimpleExceptionLog::Write(const QStringList& Strings, int Indent)
{
    for (const QString& text : Strings)
        Write(text, Indent);
}

void TSimpleExceptionLog::WriteStamp(int SeparatorLen)
{
    // For example, 5 or a negative length becomes 20.
    const int length = SeparatorLen == 0 ? ReportWidth : qMax(20, SeparatorLen);
    OpenLog();
    if (!LogOpen())
        return;
    if (!FLogWasEmpty)
        WriteLine(QString());
    const QString border(length, QLatin1Char('='));
    WriteLine(border);
    // The negative field width pads the time on the right. With length 100 the field is 96 wide,
    // and the two "= " and " =" edges bring the line to the border's 100.
    WriteLine(QStringLiteral("= %1 =").arg(ReportDateTime(QDateTime::currentDateTime()), -(length - 4)));
    WriteLine(border);
    FLogFile.flush();
}
