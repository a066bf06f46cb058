#include "polls/TPollJournal.h"

#include "foundation/TmkLogFile.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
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
        // Changed and taken-back votes would make the file grow with every show: it starts again
        // with the votes as they stand.
        Rewrite(Count, State);
    }
    if (!FFile.open(QIODevice::WriteOnly | QIODevice::Append)) {
        Log(QStringLiteral("Poll votes \"%1\" cannot be written: %2").arg(FileName, FFile.errorString()));
        return false;
    }
    return true;
}

void TPollJournal::Rewrite(const TPollCount& Count, const TState& State)
{
    QSaveFile file(FFile.fileName());
    if (!file.open(QIODevice::WriteOnly)) {
        Log(QStringLiteral("Poll votes \"%1\" cannot be rewritten: %2")
                .arg(file.fileName(), file.errorString()));
        return;
    }
    FFile.setFileName(QString());
    QByteArray lines;
    if (State.Open)
        lines += Line(
            "open", { State.ClosesAt.isValid() ? State.ClosesAt.toUTC().toString(Qt::ISODate) : QString() });
    for (const TPollCount::TVote& vote : Count.VotesByVoter())
        lines += VoteLine(vote);
    file.write(lines);
    if (!file.commit())
        Log(QStringLiteral("Poll votes \"%1\" could not be rewritten (the old file stays): %2")
                .arg(file.fileName(), file.errorString()));
    FFile.setFileName(file.fileName());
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
    WriteLine(VoteLine(Vote));
}

void TPollJournal::TakenBack(const QString& VoterKey)
{
    Write("-", { VoterKey });
}

QByteArray TPollJournal::Line(const char* Kind, std::initializer_list<QString> Fields)
{
    QByteArray line(Kind);
    for (const QString& field : Fields)
        line += '\t' + Encoded(field);
    return line + '\n';
}

QByteArray TPollJournal::VoteLine(const TPollCount::TVote& Vote)
{
    return Line("+",
        { QString::number(Vote.Option), Vote.MessageKey, Vote.Voter.Network, Vote.Voter.ID,
            Vote.Voter.Handle });
}

void TPollJournal::Write(const char* Kind, std::initializer_list<QString> Fields)
{
    WriteLine(Line(Kind, Fields));
}

void TPollJournal::WriteLine(const QByteArray& Text)
{
    if (!FFile.isOpen())
        return;
    if (FFile.write(Text) != Text.size() && !FFailed) {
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
