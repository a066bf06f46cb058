/*
 * Builds posts from a search answer that keeps posts, authors and media in separate lists.
 * ReadXSearch indexes authors and media first, then walks the posts once, joins each with its
 * author and picture, and delivers it. Along the way it raises Findings.Newest.
 */
#include "networks/X/XReader.h"

#include "networks/HtmlText.h"
#include "networks/NetworkJson.h"
#include "networks/TNetworkSource.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Indexes the objects by the text of one member, so each post finds its author or media without a
// search through the list. Of two objects with the same key the later one stays.
QHash<QString, QJsonObject> ByKey(const QJsonArray& Array, const char* Key)
{
    QHash<QString, QJsonObject> objects;
    for (const QJsonValue& value : Array)
        objects.insert(JsonText(value.toObject(), Key), value.toObject());
    return objects;
}

// Two passes let a photo win over a video wherever it stands: for a video followed by a photo the
// photo's address is returned. A key without an entry in Media gives an empty object, which
// neither pass accepts. Without a match the result is empty.
QString Attachment(const QJsonObject& Tweet, const QHash<QString, QJsonObject>& Media)
{
    const QJsonArray keys
        = Tweet.value(QLatin1String("attachments")).toObject().value(QLatin1String("media_keys")).toArray();
    for (const QJsonValue& key : keys) {
        const QJsonObject media = Media.value(key.toString());
        if (JsonText(media, "type") == QLatin1String("photo") && !JsonText(media, "url").isEmpty())
            return JsonText(media, "url");
    }
    for (const QJsonValue& key : keys) {
        const QJsonObject media = Media.value(key.toString());
        if (JsonText(media, "type") == QLatin1String("video")
            && !JsonText(media, "preview_image_url").isEmpty())
            return JsonText(media, "preview_image_url");
    }
    return {};
}

} // namespace

QString BiggerProfileImage(const QString& Url)
{
    const qsizetype slash = Url.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = Url.lastIndexOf(QLatin1Char('.'));
    // A dot before the last slash belongs to the host or a folder, not to a file extension, so the
    // name then reaches to the end of the address.
    const qsizetype end = dot > slash ? dot : Url.size();
    // "_normal" has 7 characters: for "a_normal.jpg" end is 8, so left(1) gives "a", and "_bigger"
    // and ".jpg" follow.
    if (Url.mid(0, end).endsWith(QLatin1String("_normal")))
        return Url.left(end - 7) + QStringLiteral("_bigger") + Url.mid(end);
    return Url;
}

void ReadXSearch(const QByteArray& Body, TFeedReading& Reading, TNetworkFindings& Findings)
{
    const QJsonObject root = ReadJsonAnswer(Body, Findings).object();
    if (root.isEmpty()) {
        // A problem that ReadJsonAnswer has already reported is kept, as the general text here
        // would hide its cause.
        if (Findings.Problem.isEmpty())
            Findings.Problem = QStringLiteral("the answer is not a search result");
        return;
    }
    const QJsonObject includes = root.value(QLatin1String("includes")).toObject();
    const QHash<QString, QJsonObject> users = ByKey(includes.value(QLatin1String("users")).toArray(), "id");
    const QHash<QString, QJsonObject> media
        = ByKey(includes.value(QLatin1String("media")).toArray(), "media_key");
    const TPictureResolver pictures = WebPictures();
    for (const QJsonValue& value : root.value(QLatin1String("data")).toArray()) {
        const QJsonObject tweet = value.toObject();
        const QString id = JsonText(tweet, "id");
        if (id.isEmpty())
            continue;
        if (IsNewerId(id, Findings.Newest))
            Findings.Newest = id;
        TNetworkPost post(Reading, pictures, id);
        // Long posts carry their full text in "note_tweet", while "text" holds a shortened one, so
        // the long form is preferred when present.
        const QString longText
            = tweet.value(QLatin1String("note_tweet")).toObject().value(QLatin1String("text")).toString();
        post.Text(DecodeEntities(longText.isEmpty() ? JsonText(tweet, "text") : longText));
        const QJsonObject user = users.value(JsonText(tweet, "author_id"));
        post.Name(JsonText(user, "name"));
        post.ScreenName(JsonText(user, "username"));
        post.Location(JsonText(user, "location"));
        post.Avatar(BiggerProfileImage(JsonText(user, "profile_image_url")));
        post.Attachment(Attachment(tweet, media));
        post.Source(QStringLiteral("X"));
        post.Posted(ParseFeedTime(JsonText(tweet, "created_at")));
        // The address is built from the user name, so a post whose author is not in "includes"
        // gets no link.
        if (!JsonText(user, "username").isEmpty())
            post.Link(QStringLiteral("https://x.com/%1/status/%2").arg(JsonText(user, "username"), id));
        post.Deliver(Reading);
    }
    const QString newest
        = root.value(QLatin1String("meta")).toObject().value(QLatin1String("newest_id")).toString();
    if (IsNewerId(newest, Findings.Newest))
        Findings.Newest = newest;
}
