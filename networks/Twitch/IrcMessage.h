#pragma once
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringList>

// One line of IRC with IRCv3 message tags: "@tags :prefix COMMAND params :trailing".
struct TIrcMessage {
    // Tag values unescaped; a tag without "=" has an empty value.
    QHash<QString, QString> Tags;
    // Without the leading ":"; empty when the line has none.
    QString Prefix;
    // As sent ("PRIVMSG", "privmsg", "001"); compare it with Is().
    QString Command;
    // The trailing parameter last, without its ":".
    QStringList Params;

    // The nickname part of the prefix ("ronni" of "ronni!ronni@ronni.tmi.twitch.tv").
    QString Nick() const;
    QString Tag(const QString& Name) const { return Tags.value(Name); }
    // Whether the command is Verb: IRC commands are not case-sensitive.
    bool Is(QStringView Verb) const { return Command.compare(Verb, Qt::CaseInsensitive) == 0; }
};

// Reads one line (without or with its CR LF) as UTF-8; false, and Message unspecified, when it holds
// no command.
bool ParseIrcLine(QByteArrayView Line, TIrcMessage& Message);
// A tag value with its escapes resolved: "\:" ";", "\s" space, "\\" "\", "\r" CR, "\n" LF; a backslash
// before any other character is dropped, and so is one at the end.
QString UnescapeIrcTagValue(QStringView Value);
