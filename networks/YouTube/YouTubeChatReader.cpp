/*
 * Reads the service's answers for a video, a page of chat and an error, and finds the video ID in
 * what the user typed. The functions keep no state between calls: results go into the return
 * value, the page or Findings. Messages and removals share one list, Page.Events, in the answer's
 * order, so a removal comes after an earlier message it refers to.
 */
#include "networks/YouTube/YouTubeChatReader.h"

#include "content/TContentItem.h"
#include "feeds/TFeedReading.h"
#include "networks/NetworkJson.h"
#include "networks/NetworkPost.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace {

// The pattern is anchored and admits no dot, slash or colon, so a full address fails here and is
// taken apart by YouTubeVideoId.
bool IsVideoId(const QString& Text)
{
    static const QRegularExpression id(QStringLiteral("^[A-Za-z0-9_-]{6,20}$"));
    return id.match(Text).hasMatch();
}

// A missing member, or one that is not an object, gives an empty object, so nested calls need no
// checks in between.
QJsonObject Member(const QJsonObject& Object, const char* Key)
{
    return Object.value(QLatin1String(Key)).toObject();
}

void ReadMessage(const QJsonObject& Message, const QJsonObject& Snippet, TFeedReading& Reading,
    TYouTubeChatPage& Page, const TPictureResolver& Pictures)
{
    const QString id = JsonText(Message, "id").trimmed();
    if (id.isEmpty())
        return;
    const QJsonObject author = Member(Message, "authorDetails");
    TNetworkPost post(Reading, Pictures, id);
    post.Text(JsonText(Snippet, "displayMessage"));
    // A message without text is dropped here, before anything is delivered.
    if (!post.HasText())
        return;
    const QString name = JsonText(author, "displayName").simplified();
    post.Name(name);
    // A name such as "@anna" is a handle: it stays the name as written, and "anna" becomes the
    // screen name.
    if (name.startsWith(QLatin1Char('@')))
        post.ScreenName(name.mid(1));
    post.Avatar(JsonText(author, "profileImageUrl"));
    post.Source(QStringLiteral("YouTube"));
    post.Posted(ParseFeedTime(JsonText(Snippet, "publishedAt")));
    post.Field(QStringLiteral("amount"),
        JsonText(Member(Snippet, "superChatDetails"), "amountDisplayString").simplified(), ftText);
    // The author's channel ID is stored with the post because a ban names its target by channel
    // ID, not by name.
    QString channel = JsonText(author, "channelId");
    if (channel.isEmpty())
        channel = JsonText(Snippet, "authorChannelId");
    post.Field(fnAuthorId, channel, ftOther);
    post.Deliver(Reading);
    // The delivered items are moved out of Reading at once, which keeps each message in its place
    // among the removals in Page.Events.
    for (auto& item : Reading.TakeItems())
        Page.Events.push_back(TChatEvent::Message(std::move(item)));
}

} // namespace

QString YouTubeVideoId(const QString& Text)
{
    const QString text = Text.trimmed();
    if (IsVideoId(text))
        return text;
    // Without a scheme QUrl would take "youtu.be/ID" as a mere path and leave the host empty, so
    // one is put in front.
    QUrl url(text.contains(QStringLiteral("://")) ? text : QStringLiteral("https://") + text);
    const QString host = url.host().toLower();
    const QStringList path = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString id;
    if (host == u"youtu.be" && !path.isEmpty())
        id = path[0];
    else if (host == u"youtube.com" || host.endsWith(QStringLiteral(".youtube.com"))) {
        if (path.size() == 1 && path[0] == u"watch")
            id = QUrlQuery(url).queryItemValue(QStringLiteral("v"));
        else if (path.size() >= 2 && path[0] == u"live")
            id = path[1];
    }
    // What was cut from the address must pass the same test as a bare ID; anything else gives an
    // empty string.
    return IsVideoId(id) ? id : QString();
}

QString ReadYouTubeLiveChatId(const QByteArray& Body, TNetworkFindings& Findings)
{
    const QJsonDocument document = ReadJsonAnswer(Body, Findings);
    if (!Findings.Problem.isEmpty())
        return {};
    const QJsonArray videos = document.object().value(QLatin1String("items")).toArray();
    if (videos.isEmpty()) {
        Findings.Problem = QStringLiteral("the video was not found");
        return {};
    }
    const QJsonObject details = Member(videos.first().toObject(), "liveStreamingDetails");
    const QString chat = JsonText(details, "activeLiveChatId").trimmed();
    // An end time tells a finished stream from a video that has no active chat, so the user sees
    // which of the two applies.
    if (chat.isEmpty())
        Findings.Problem = details.contains(QLatin1String("actualEndTime"))
            ? QStringLiteral("the live stream has ended")
            : QStringLiteral("the video has no live chat running");
    return chat;
}

void ReadYouTubeChat(
    const QByteArray& Body, TFeedReading& Reading, TYouTubeChatPage& Page, TNetworkFindings& Findings)
{
    const QJsonDocument document = ReadJsonAnswer(Body, Findings);
    if (!Findings.Problem.isEmpty())
        return;
    const QJsonObject answer = document.object();
    // Valid JSON of another kind stops here, before the page is touched.
    if (answer.value(QLatin1String("kind")).toString() != u"youtube#liveChatMessageListResponse") {
        Findings.Problem = QStringLiteral("the answer is not a page of live chat messages");
        return;
    }
    Page.NextPageToken = JsonText(answer, "nextPageToken");
    const QJsonValue interval = answer.value(QLatin1String("pollingIntervalMillis"));
    // The value is bounded to between zero and one hour while still a double, as converting one
    // beyond the range of int is undefined. 5000 stays 5000, and 1e12 becomes 3600000. Without a
    // number the page keeps its preset interval.
    if (interval.isDouble())
        Page.PollingIntervalMs = int(qBound(0.0, interval.toDouble(), 3600000.0));
    Page.OfflineAt = ParseFeedTime(JsonText(answer, "offlineAt"));
    const TPictureResolver pictures = WebPictures();
    for (const QJsonValue& value : answer.value(QLatin1String("items")).toArray()) {
        const QJsonObject message = value.toObject();
        const QJsonObject snippet = Member(message, "snippet");
        const QString type = JsonText(snippet, "type");
        // Message types not named in this chain are skipped.
        if (type == u"textMessageEvent" || type == u"superChatEvent") {
            ReadMessage(message, snippet, Reading, Page, pictures);
        } else if (type == u"messageDeletedEvent") {
            const QString id = JsonText(Member(snippet, "messageDeletedDetails"), "deletedMessageId");
            // A deletion removes one message by its ID, whereas a ban removes by author, using the
            // channel ID.
            if (!id.isEmpty())
                Page.Events.push_back(TChatEvent::Removal(TChatEvent::ceRemoveMessage, id));
        } else if (type == u"userBannedEvent") {
            const QString channel
                = JsonText(Member(Member(snippet, "userBannedDetails"), "bannedUserDetails"), "channelId");
            if (!channel.isEmpty())
                Page.Events.push_back(TChatEvent::Removal(TChatEvent::ceRemoveAuthor, channel));
        }
    }
}

// Only the first entry of "errors" and of "details" is read. If the body is not JSON or has no
// "error" object, the lookups find nothing and the fields stay empty, which AcceptAnswer takes as
// a sign to leave the reply to the base class.
TYouTubeError ReadYouTubeError(const QByteArray& Body)
{
    const QJsonObject error = Member(QJsonDocument::fromJson(Body).object(), "error");
    TYouTubeError result;
    result.Message = JsonText(error, "message").trimmed();
    result.Reason = JsonText(error.value(QLatin1String("errors")).toArray().at(0).toObject(), "reason");
    result.DetailReason
        = JsonText(error.value(QLatin1String("details")).toArray().at(0).toObject(), "reason");
    return result;
}
