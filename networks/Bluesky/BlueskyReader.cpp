/*
 * Turns the JSON answer of a Bluesky post search into posts delivered to a feed reading. Each post
 * view is checked for a usable time, a URI and unwanted labels, and then its text, author, picture
 * and link are copied into a TNetworkPost. Along the way the newest time is tracked and handed
 * back through the findings, where a caller can take it as the start of its next search. Problems
 * with the answer go into the findings too.
 */
#include "networks/Bluesky/BlueskyReader.h"

#include "content/TContentItem.h"

#include "networks/NetworkJson.h"
#include "networks/TNetworkSource.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

bool HasAdultLabel(const QJsonObject& Object)
{
    static const QStringList adult { QStringLiteral("porn"), QStringLiteral("sexual"),
        QStringLiteral("nudity"), QStringLiteral("graphic-media"), QStringLiteral("gore") };
    // An object without a "labels" array yields an empty loop and so counts as unlabelled.
    for (const QJsonValue& value : Object.value(QLatin1String("labels")).toArray()) {
        const QJsonObject label = value.toObject();
        // A negation withdraws a label given earlier.
        if (!label.value(QLatin1String("neg")).toBool() && adult.contains(JsonText(label, "val")))
            return true;
    }
    return false;
}

// The picture of an embed view: the first image's fullsize, else an external link's thumb.
QString EmbedPicture(const QJsonObject& Embed)
{
    const QString type = JsonText(Embed, "$type");
    if (type == QLatin1String("app.bsky.embed.images#view")) {
        const QJsonArray images = Embed.value(QLatin1String("images")).toArray();
        // A post has room for one picture here, so further images of the same embed are left out.
        return images.isEmpty() ? QString() : JsonText(images.first().toObject(), "fullsize");
    }
    if (type == QLatin1String("app.bsky.embed.external#view"))
        return JsonText(Embed.value(QLatin1String("external")).toObject(), "thumb");
    // A quote with media wraps an ordinary embed view under "media", so the same rules are applied
    // one level down. The quoted post's own pictures are not looked at.
    if (type == QLatin1String("app.bsky.embed.recordWithMedia#view"))
        return EmbedPicture(Embed.value(QLatin1String("media")).toObject());
    return {};
}

} // namespace

QString BlueskyPostLink(const QString& Handle, const QString& Uri)
{
    // The record key is the last part of the URI: one ending in "/app.bsky.feed.post/3kabc" gives
    // 3kabc. A URI with a trailing slash has an empty key and so gets no link.
    const QString key = Uri.section(QLatin1Char('/'), -1);
    if (Handle.isEmpty() || key.isEmpty())
        return {};
    return QStringLiteral("https://bsky.app/profile/%1/post/%2").arg(Handle, key);
}

void ReadBlueskySearch(
    const QByteArray& Body, bool IncludeLabelled, TFeedReading& Reading, TNetworkFindings& Findings)
{
    const QJsonObject root = ReadJsonAnswer(Body, Findings).object();
    if (!root.value(QLatin1String("posts")).isArray()) {
        // A problem already noted while the JSON was read is more exact and is kept. An empty
        // "posts" array is no problem; it just delivers nothing.
        if (Findings.Problem.isEmpty())
            Findings.Problem = QStringLiteral("the answer holds no posts");
        return;
    }
    const TPictureResolver pictures = WebPictures();
    QDateTime newest;
    for (const QJsonValue& value : root.value(QLatin1String("posts")).toArray()) {
        const QJsonObject view = value.toObject();
        const QString uri = JsonText(view, "uri");
        const QJsonObject record = view.value(QLatin1String("record")).toObject();
        const QJsonObject author = view.value(QLatin1String("author")).toObject();
        QDateTime seen = ParseFeedTime(JsonText(view, "indexedAt"));
        if (!seen.isValid())
            seen = ParseFeedTime(JsonText(record, "createdAt"));
        // This comes before the skip below, so skipped posts count as well. If the latest post at
        // 12:05 is labelled and the one before it is from 12:00, Newest is still 12:05.
        if (seen.isValid() && (!newest.isValid() || seen > newest))
            newest = seen;
        if (uri.isEmpty() || (!IncludeLabelled && (HasAdultLabel(view) || HasAdultLabel(author))))
            continue;
        TNetworkPost post(Reading, pictures, uri);
        post.Text(JsonText(record, "text"));
        const QString handle = JsonText(author, "handle");
        const QString displayName = JsonText(author, "displayName");
        // A display name made only of blanks would leave the post without a visible author, so the
        // handle stands in for it.
        post.Name(displayName.trimmed().isEmpty() ? handle : displayName);
        post.ScreenName(handle);
        post.Avatar(JsonText(author, "avatar"));
        post.Attachment(EmbedPicture(view.value(QLatin1String("embed")).toObject()));
        post.Source(QStringLiteral("Bluesky"));
        post.Posted(ParseFeedTime(JsonText(record, "createdAt")));
        post.Link(BlueskyPostLink(handle, uri));
        // What the filters' "drop replies" looks for.
        if (record.contains(QLatin1String("reply")))
            post.Field(QStringLiteral("reply"), QStringLiteral("1"), ftOther);
        post.Deliver(Reading);
    }
    if (newest.isValid())
        Findings.Newest = newest.toString(Qt::ISODateWithMs);
}
