/*
 * Turns the JSON array of a Mastodon timeline into posts for the reading. Each entry first updates
 * Findings.Newest, then is replaced by the boosted status if it has one, then filtered, and only
 * then built as a TNetworkPost and delivered. That order matters: skipped entries still advance
 * the newest ID, and the content warning test judges the boosted post rather than its wrapper.
 */
#include "networks/Mastodon/MastodonReader.h"

#include "content/TContentItem.h"

#include "networks/HtmlText.h"
#include "networks/NetworkJson.h"
#include "networks/TNetworkSource.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Picks the first attachment that is an image with an address. Failing that, the first entry's
// preview is used: a video followed by an image gives the image, a video alone gives its preview.
QString Attachment(const QJsonArray& Media)
{
    for (const QJsonValue& value : Media) {
        const QJsonObject media = value.toObject();
        if (JsonText(media, "type") == QLatin1String("image") && !JsonText(media, "url").isEmpty())
            return JsonText(media, "url");
    }
    return Media.isEmpty() ? QString() : JsonText(Media.first().toObject(), "preview_url");
}

} // namespace

void ReadMastodonTimeline(const QByteArray& Body, const TMastodonOptions& Options, TFeedReading& Reading,
    TNetworkFindings& Findings)
{
    const QJsonDocument document = ReadJsonAnswer(Body, Findings);
    if (!document.isArray()) {
        // A parse error has already left its own, more exact message, and the document it returns
        // is no array either; that message is kept.
        if (Findings.Problem.isEmpty())
            Findings.Problem = QStringLiteral("the answer is not a list of posts");
        return;
    }
    const TPictureResolver pictures = WebPictures();
    for (const QJsonValue& value : document.array()) {
        QJsonObject status = value.toObject();
        const QString timelineId = JsonText(status, "id");
        // The timeline entry's own ID counts, not the boosted post's. Without the skipped entries
        // here, the next since_id request would bring them again.
        if (IsNewerId(timelineId, Findings.Newest))
            Findings.Newest = timelineId;
        // A null or missing "reblog" converts to an empty object, which marks an ordinary post.
        const QJsonObject boosted = status.value(QLatin1String("reblog")).toObject();
        if (!boosted.isEmpty()) {
            if (Options.ExcludeBoosts)
                continue;
            status = boosted;
        }
        // What the filters' "drop reposts" and "drop replies" look for.
        const bool reply = !status.value(QLatin1String("in_reply_to_id")).isNull()
            && !status.value(QLatin1String("in_reply_to_id")).isUndefined();
        // A warning text of blanks alone does not count, but the sensitive flag is enough without
        // any text.
        const bool warned = !JsonText(status, "spoiler_text").trimmed().isEmpty()
            || status.value(QLatin1String("sensitive")).toBool();
        if (warned && !Options.IncludeContentWarnings)
            continue;
        const QString id = JsonText(status, "id");
        if (id.isEmpty())
            continue;
        TNetworkPost post(Reading, pictures, id);
        post.Text(HtmlToPlainText(JsonText(status, "content"), hlMastodon));
        // HasText speaks of the cleaned text, so a post with nothing left after cleaning is kept
        // only if it has media.
        if (!post.HasText() && status.value(QLatin1String("media_attachments")).toArray().isEmpty())
            continue;
        const QJsonObject account = status.value(QLatin1String("account")).toObject();
        const QString displayName = JsonText(account, "display_name");
        post.Name(displayName.trimmed().isEmpty() ? JsonText(account, "username") : displayName);
        post.ScreenName(JsonText(account, "acct"));
        post.Avatar(JsonText(account, "avatar_static"));
        post.Attachment(Attachment(status.value(QLatin1String("media_attachments")).toArray()));
        post.Source(QStringLiteral("Mastodon"));
        post.Posted(ParseFeedTime(JsonText(status, "created_at")));
        const QString url = JsonText(status, "url");
        // The "url" of a status can be null; its "uri" then serves as the link.
        post.Link(url.isEmpty() ? JsonText(status, "uri") : url);
        if (!boosted.isEmpty())
            post.Field(QStringLiteral("repost"), QStringLiteral("1"), ftOther);
        if (reply)
            post.Field(QStringLiteral("reply"), QStringLiteral("1"), ftOther);
        post.Deliver(Reading);
    }
}
