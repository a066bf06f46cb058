#include "polls/TPollJournal.h"

#include "foundation/TmkLogFile.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>

namespace {

QByteArray Encoded(const QString& Text)
{
    // Tabs and line breaks in a screen name or message ID must not split a line; the rest is written
    // as it is, which the reading decodes to itself.
    const QByteArray utf8 = Text.toUtf8();
    const bool plain = std::none_of(
        utf8.begin(), utf8.end(), [](char C) { return C == '\t' || C == '\n' || C == '\r' || C == '%'; });
    return plain ? utf8 : QUrl::toPercentEncoding(Text, "!#@:{}-");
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
    Write("open", { ClosesAt.isValid() ? ClosesAt.toUTC().toString(Qt::ISODate) : QString() });
}

void TPollJournal::Closed()
{
    Write("close", {});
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
    Write("+",
        { QString::number(Vote.Option), Vote.MessageKey, Vote.Voter.Network, Vote.Voter.ID,
            Vote.Voter.Handle });
}

void TPollJournal::TakenBack(const QString& VoterKey)
{
    Write("-", { VoterKey });
}

void TPollJournal::Write(const char* Kind, std::initializer_list<QString> Fields)
{
    if (!FFile.isOpen())
        return;
    QByteArray line(Kind);
    for (const QString& field : Fields)
        line += '\t' + Encoded(field);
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
