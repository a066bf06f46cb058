#include "networks/Twitch/TwitchChatReader.h"

#include "feeds/TFeedReading.h"
#include "networks/NetworkPost.h"
#include "networks/Twitch/IrcMessage.h"

#include <QTimeZone>

namespace {

// "/me waves" arrives as a CTCP ACTION: "\x01ACTION waves\x01".
QString ShownText(const QString& Text)
{
    static const QString action = QStringLiteral("\x01"
                                                 "ACTION ");
    if (!Text.startsWith(action))
        return Text;
    QString shown = Text.mid(action.size());
    if (shown.endsWith(QLatin1Char('\x01')))
        shown.chop(1);
    return shown;
}

void ReadPrivateMessage(const TIrcMessage& Message, TFeedReading& Reading, std::vector<TChatEvent>& Events)
{
    const QString id = Message.Tag(QStringLiteral("id")).trimmed();
    if (id.isEmpty() || Message.Params.size() < 2)
        return;
    // A hostile server's control characters never reach a field.
    const QString login = Message.Nick().toLower().simplified();
    static const TPictureResolver noPictures = WebPictures();
    TNetworkPost post(Reading, noPictures, id);
    post.Text(ShownText(Message.Params[1]));
    if (!post.HasText())
        return;
    const QString display = Message.Tag(QStringLiteral("display-name")).simplified();
    post.Name(display.isEmpty() ? login : display);
    post.ScreenName(login);
    post.Source(QStringLiteral("Twitch"));
    bool isNumber = false;
    const qint64 sent = Message.Tag(QStringLiteral("tmi-sent-ts")).toLongLong(&isNumber);
    if (isNumber && sent > 0)
        post.Posted(QDateTime::fromMSecsSinceEpoch(sent, QTimeZone::utc()));
    post.Field(fnAuthorId, login, ftOther);
    post.Deliver(Reading);
    for (auto& item : Reading.TakeItems())
        Events.push_back(TChatEvent::Message(std::move(item)));
}

} // namespace

void ReadTwitchMessage(const TIrcMessage& Message, TFeedReading& Reading, std::vector<TChatEvent>& Events)
{
    if (Message.Is(u"PRIVMSG")) {
        ReadPrivateMessage(Message, Reading, Events);
    } else if (Message.Is(u"CLEARMSG")) {
        const QString id = Message.Tag(QStringLiteral("target-msg-id")).trimmed();
        if (!id.isEmpty())
            Events.push_back(TChatEvent::Removal(TChatEvent::ceRemoveMessage, id));
    } else if (Message.Is(u"CLEARCHAT")) {
        if (Message.Params.size() >= 2 && !Message.Params[1].trimmed().isEmpty())
            Events.push_back(
                TChatEvent::Removal(TChatEvent::ceRemoveAuthor, Message.Params[1].trimmed().toLower()));
        else
            Events.push_back(TChatEvent::Removal(TChatEvent::ceClearChat));
    }
}
