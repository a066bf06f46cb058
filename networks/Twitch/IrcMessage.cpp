#include "networks/Twitch/IrcMessage.h"

namespace {

// The next space-separated word of Text from Position on, which moves past it and the spaces after.
QStringView NextWord(QStringView Text, qsizetype& Position)
{
    const qsizetype start = Position;
    qsizetype end = Text.indexOf(QLatin1Char(' '), start);
    if (end < 0)
        end = Text.size();
    Position = end;
    while (Position < Text.size() && Text[Position] == QLatin1Char(' '))
        ++Position;
    return Text.mid(start, end - start);
}

} // namespace

QString TIrcMessage::Nick() const
{
    const qsizetype bang = Prefix.indexOf(QLatin1Char('!'));
    return bang < 0 ? Prefix : Prefix.left(bang);
}

QString UnescapeIrcTagValue(QStringView Value)
{
    QString result;
    result.reserve(Value.size());
    for (qsizetype i = 0; i < Value.size(); ++i) {
        const QChar c = Value[i];
        if (c != QLatin1Char('\\')) {
            result += c;
            continue;
        }
        if (++i >= Value.size())
            break;
        switch (Value[i].unicode()) {
        case ':':
            result += QLatin1Char(';');
            break;
        case 's':
            result += QLatin1Char(' ');
            break;
        case 'r':
            result += QLatin1Char('\r');
            break;
        case 'n':
            result += QLatin1Char('\n');
            break;
        default:
            result += Value[i];
        }
    }
    return result;
}

bool ParseIrcLine(QByteArrayView Line, TIrcMessage& Message)
{
    Message = TIrcMessage();
    while (!Line.isEmpty() && (Line.back() == '\n' || Line.back() == '\r'))
        Line.chop(1);
    const QString text = QString::fromUtf8(Line);
    const QStringView line(text);
    qsizetype position = 0;
    while (position < line.size() && line[position] == QLatin1Char(' '))
        ++position;
    if (position < line.size() && line[position] == QLatin1Char('@')) {
        ++position;
        for (QStringView tag : NextWord(line, position).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const qsizetype equals = tag.indexOf(QLatin1Char('='));
            if (equals < 0)
                Message.Tags.insert(tag.toString(), QString());
            else
                Message.Tags.insert(tag.left(equals).toString(), UnescapeIrcTagValue(tag.mid(equals + 1)));
        }
    }
    if (position < line.size() && line[position] == QLatin1Char(':')) {
        ++position;
        Message.Prefix = NextWord(line, position).toString();
    }
    Message.Command = NextWord(line, position).toString();
    if (Message.Command.isEmpty())
        return false;
    while (position < line.size()) {
        if (line[position] == QLatin1Char(':')) {
            Message.Params << line.mid(position + 1).toString();
            break;
        }
        Message.Params << NextWord(line, position).toString();
    }
    return true;
}
