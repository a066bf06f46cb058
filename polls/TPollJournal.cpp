#include "polls/TPollJournal.h"

#include "foundation/TmkLogFile.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace {

QByteArray Encoded(const QString& Text)
{
    // Tabs and line breaks in a screen name or message ID must not split a line.
    return QUrl::toPercentEncoding(Text, "!#@:{}-");
}

QString Decoded(const QByteArray& Text)
{
    return QUrl::fromPercentEncoding(Text);
}

} // namespace

TPollJournal::~TPollJournal()
{
    Flush();
}

bool TPollJournal::Open(const QString& FileName, TPollCount& Count, TState& State)
{
    FFile.close();
    FFile.setFileName(FileName);
    FFailed = false;
    QDir().mkpath(QFileInfo(FileName).absolutePath());
    if (FFile.open(QIODevice::ReadOnly)) {
        int skipped = 0;
        while (!FFile.atEnd()) {
            const QByteArray line = FFile.readLine().trimmed();
            if (line.isEmpty())
                continue;
            const QList<QByteArray> fields = line.split('\t');
            const QByteArray& kind = fields[0];
            bool isNumber = false;
            if (kind == "open") {
                State.Open = true;
                State.ClosesAt = fields.size() > 1
                    ? QDateTime::fromString(QString::fromLatin1(fields[1]), Qt::ISODate)
                    : QDateTime();
            } else if (kind == "close") {
                State.Open = false;
            } else if (kind == "+" && fields.size() == 6) {
                const int option = fields[1].toInt(&isNumber);
                const TPollVoter voter { Decoded(fields[3]), Decoded(fields[4]), Decoded(fields[5]) };
                if (!isNumber || !Count.Cast(voter, Decoded(fields[2]), option))
                    ++skipped;
            } else if (kind == "-" && fields.size() == 2) {
                Count.TakeBackVoter(Decoded(fields[1]));
            } else {
                ++skipped;
            }
        }
        if (skipped > 0)
            Log(QStringLiteral("Poll votes \"%1\": %2 lines could not be read and were left out")
                    .arg(FileName)
                    .arg(skipped));
        FFile.close();
    }
    if (!FFile.open(QIODevice::WriteOnly | QIODevice::Append)) {
        Log(QStringLiteral("Poll votes \"%1\" cannot be written: %2").arg(FileName, FFile.errorString()));
        return false;
    }
    return true;
}

void TPollJournal::Opened(const QDateTime& ClosesAt)
{
    Write(
        { QStringLiteral("open"), ClosesAt.isValid() ? ClosesAt.toUTC().toString(Qt::ISODate) : QString() });
}

void TPollJournal::Closed()
{
    Write({ QStringLiteral("close") });
}

void TPollJournal::Reset()
{
    if (!FFile.isOpen())
        return;
    if (!FFile.resize(0))
        Log(QStringLiteral("Poll votes \"%1\" could not be emptied: %2")
                .arg(FFile.fileName(), FFile.errorString()));
}

void TPollJournal::Cast(const TPollCount::TVote& Vote)
{
    Write({ QStringLiteral("+"), QString::number(Vote.Option), Vote.MessageKey, Vote.Voter.Network,
        Vote.Voter.ID, Vote.Voter.Handle });
}

void TPollJournal::TakenBack(const QString& VoterKey)
{
    Write({ QStringLiteral("-"), VoterKey });
}

void TPollJournal::Write(const QStringList& Fields)
{
    if (!FFile.isOpen())
        return;
    QByteArray line = Fields.first().toLatin1();
    for (qsizetype i = 1; i < Fields.size(); ++i)
        line += '\t' + Encoded(Fields[i]);
    line += '\n';
    if (FFile.write(line) != line.size() && !FFailed) {
        FFailed = true;
        Log(QStringLiteral("Poll votes \"%1\": a vote could not be written: %2")
                .arg(FFile.fileName(), FFile.errorString()));
    }
}

void TPollJournal::Flush()
{
    if (FFile.isOpen() && !FFile.flush() && !FFailed) {
        FFailed = true;
        Log(QStringLiteral("Poll votes \"%1\" could not be written: %2")
                .arg(FFile.fileName(), FFile.errorString()));
    }
}
