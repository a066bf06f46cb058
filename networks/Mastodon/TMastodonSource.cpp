/*
 * Asks a Mastodon instance for the posts of one hashtag and sets up how the answer is read. The
 * settings declared in MastodonKind are looked up by name in RequestURL and NewAnswerReader, so a
 * key must be spelled the same in each place. "localonly" and "onlymedia" go into the request and
 * are applied by the instance, whereas boosts and content warnings are filtered here, after the
 * answer has arrived.
 */
#include "networks/Mastodon/TMastodonSource.h"

#include "networks/Mastodon/MastodonReader.h"

#include <QUrl>

namespace {

TNetworkKind MastodonKind()
{
    TNetworkKind kind;
    kind.Feed = { QStringLiteral("Mastodon"), QStringLiteral("Mastodon"), 5, 99999, nullptr };
    kind.DefaultRate = 30;
    kind.DefaultAddress = QStringLiteral("https://mastodon.social");
    kind.AddressCaption = QStringLiteral("Instance:");
    kind.Credential = QStringLiteral("the access token");
    kind.Settings = {
        { QStringLiteral("tag"), QStringLiteral("Hashtag:"), TNetworkSetting::skText, QString() },
        { QStringLiteral("token"), QStringLiteral("Access token (optional):"), TNetworkSetting::skSecret,
            QString() },
        { QStringLiteral("limit"), QStringLiteral("Posts per request:"), TNetworkSetting::skNumber, 40, 1,
            40 },
        { QStringLiteral("localonly"), QStringLiteral("Local only"), TNetworkSetting::skCheck, false },
        { QStringLiteral("onlymedia"), QStringLiteral("Only with media"), TNetworkSetting::skCheck, false },
        { QStringLiteral("excludeboosts"), QStringLiteral("Exclude boosts"), TNetworkSetting::skCheck, true },
        { QStringLiteral("includecw"), QStringLiteral("Include posts with content warnings"),
            TNetworkSetting::skCheck, false },
    };
    return kind;
}

} // namespace

TMastodonSource::TMastodonSource()
    : TTimelineSource(MastodonKind())
{
}

// A tag entered as " ##news " with a limit of 40 and "localonly" on asks for "tag/news" with
// limit=40 and local=true. Options that are off are left out instead of being sent as false.
QString TMastodonSource::RequestURL() const
{
    QString tag = Setting(QStringLiteral("tag")).toString().trimmed();
    while (tag.startsWith(QLatin1Char('#')))
        tag.remove(0, 1);
    QList<QPair<QString, QString>> query { { QStringLiteral("limit"),
        QString::number(Setting(QStringLiteral("limit")).toInt()) } };
    if (Setting(QStringLiteral("localonly")).toBool())
        query.append({ QStringLiteral("local"), QStringLiteral("true") });
    if (Setting(QStringLiteral("onlymedia")).toBool())
        query.append({ QStringLiteral("only_media"), QStringLiteral("true") });
    // Before any post has been seen there is no ID to start from, so the first request goes
    // without since_id.
    if (!SinceId().isEmpty())
        query.append({ QStringLiteral("since_id"), SinceId() });
    // Encoding keeps the tag within one path segment: "a/b" becomes "a%2Fb". The result is plain
    // ASCII, so the Latin-1 conversion loses nothing.
    return WithQuery(BaseAddress() + QStringLiteral("/api/v1/timelines/tag/")
            + QString::fromLatin1(QUrl::toPercentEncoding(tag)),
        query);
}

TFeedSource::TAnswerReader TMastodonSource::NewAnswerReader()
{
    // The options are copied into the reader, so a setting changed later affects the next reader
    // and not one already made.
    TMastodonOptions options;
    options.ExcludeBoosts = Setting(QStringLiteral("excludeboosts")).toBool();
    options.IncludeContentWarnings = Setting(QStringLiteral("includecw")).toBool();
    return ReaderFor([options](const QByteArray& Body, TFeedReading& Reading, TNetworkFindings& Findings) {
        ReadMastodonTimeline(Body, options, Reading, Findings);
    });
}
