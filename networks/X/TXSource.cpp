/*
 * Turns the user's settings into recent-search requests and hands each answer to ReadXSearch. The
 * constructor passes the base class a kind with the defaults and the setting fields, and
 * RequestURL and MissingCredential later read those settings back by the same keys. Consecutive
 * requests are linked only by SinceId, which limits the next search to posts after the newest one
 * known.
 */
#include "networks/X/TXSource.h"

#include "networks/X/XReader.h"

namespace {

TNetworkKind XKind()
{
    TNetworkKind kind;
    kind.Feed = { QStringLiteral("X"), QStringLiteral("X"), 15, 99999, nullptr };
    kind.DefaultRate = 60;
    kind.DefaultAddress = QStringLiteral("https://api.x.com");
    kind.AddressCaption = QStringLiteral("API address:");
    kind.Credential = QStringLiteral("the Bearer token");
    kind.Settings = {
        { QStringLiteral("query"), QStringLiteral("Search:"), TNetworkSetting::skText, QString() },
        { QStringLiteral("token"), QStringLiteral("Bearer token:"), TNetworkSetting::skSecret, QString() },
        { QStringLiteral("maxresults"), QStringLiteral("Posts per request:"), TNetworkSetting::skNumber, 25,
            10, 100 },
        { QStringLiteral("exreposts"), QStringLiteral("Exclude reposts"), TNetworkSetting::skCheck, true },
    };
    return kind;
}

} // namespace

TXSource::TXSource()
    : TTimelineSource(XKind())
{
}

QString TXSource::RequestURL() const
{
    QString search = Setting(QStringLiteral("query")).toString().trimmed();
    // A search that already holds the operator is left alone, so it is not sent twice: "cats"
    // becomes "cats -is:retweet", while "cats -is:retweet" stays as it is.
    if (Setting(QStringLiteral("exreposts")).toBool() && !search.contains(QLatin1String("-is:retweet")))
        search += QStringLiteral(" -is:retweet");
    QList<QPair<QString, QString>> query {
        { QStringLiteral("query"), search.trimmed() },
        { QStringLiteral("max_results"), QString::number(Setting(QStringLiteral("maxresults")).toInt()) },
    };
    if (!SinceId().isEmpty())
        query.append({ QStringLiteral("since_id"), SinceId() });
    // Posts name their author and media only by ID or key. The expansions add the full objects
    // under "includes", where ReadXSearch looks them up, so a field dropped from these lists
    // leaves its part of the post empty.
    query.append({ QStringLiteral("expansions"), QStringLiteral("author_id,attachments.media_keys") });
    query.append(
        { QStringLiteral("tweet.fields"), QStringLiteral("created_at,note_tweet,attachments,author_id") });
    query.append(
        { QStringLiteral("user.fields"), QStringLiteral("name,username,location,profile_image_url") });
    query.append({ QStringLiteral("media.fields"), QStringLiteral("type,url,preview_image_url") });
    return WithQuery(BaseAddress() + QStringLiteral("/2/tweets/search/recent"), query);
}

QString TXSource::MissingCredential() const
{
    return Secret(QStringLiteral("token")).isEmpty() ? QStringLiteral("Bearer token") : QString();
}

TFeedSource::TAnswerReader TXSource::NewAnswerReader()
{
    return ReaderFor(&ReadXSearch);
}
