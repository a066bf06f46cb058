/*
 * Polls the Bluesky post search, either anonymously at the public service or with an account at
 * the account's server. RefreshData is the entry point: with an account but no session it first
 * starts a login, and OnSessionFinished carries on with the search once the tokens are there. When
 * a search is refused over its token, HandleRefusal uses the refresh token to renew the session,
 * and the search then runs again. FSessionReply marks a session request in progress, FRenewed
 * limits renewals, and FSince carries the newest time found into the next search.
 */
#include "networks/Bluesky/TBlueskySource.h"

#include "feeds/FeedHttp.h"
#include "feeds/TBoundedReply.h"
#include "networks/Bluesky/BlueskyReader.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

namespace {

const QString CreateSession = QStringLiteral("com.atproto.server.createSession");
const QString RefreshSession = QStringLiteral("com.atproto.server.refreshSession");
// A session answer is a few hundred bytes; anything far bigger is not one.
constexpr qint64 MaxSessionAnswerBytes = 1024 * 1024;

TNetworkKind BlueskyKind()
{
    TNetworkKind kind;
    kind.Feed = { QStringLiteral("Bluesky"), QStringLiteral("Bluesky"), 5, 99999, nullptr };
    kind.DefaultRate = 30;
    kind.DefaultAddress = QStringLiteral("https://public.api.bsky.app");
    kind.AddressCaption = QStringLiteral("Search service:");
    kind.Credential = QStringLiteral("the handle and app password");
    // The keys listed here are the ones the methods below pass to Setting and Secret, so a key has
    // to be changed in both places.
    kind.Settings = {
        { QStringLiteral("query"), QStringLiteral("Search:"), TNetworkSetting::skText, QString() },
        { QStringLiteral("limit"), QStringLiteral("Posts per request:"), TNetworkSetting::skNumber, 25, 1,
            100 },
        { QStringLiteral("handle"), QStringLiteral("Handle (optional):"), TNetworkSetting::skText,
            QString() },
        { QStringLiteral("password"), QStringLiteral("App password:"), TNetworkSetting::skSecret, QString() },
        { QStringLiteral("accountserver"), QStringLiteral("Account server:"), TNetworkSetting::skText,
            QStringLiteral("https://bsky.social") },
        { QStringLiteral("labelled"), QStringLiteral("Include posts labelled adult or graphic"),
            TNetworkSetting::skCheck, false },
    };
    return kind;
}

} // namespace

TBlueskySource::TBlueskySource()
    : TNetworkSource(BlueskyKind())
    , FSessionClient(std::make_unique<QNetworkAccessManager>())
{
}

TBlueskySource::~TBlueskySource()
{
    if (FSessionReply) {
        // Aborting emits finished at once. The handler is disconnected first, or it would run
        // OnSessionFinished on an object that is being destroyed.
        QObject::disconnect(FSessionReply, nullptr, Handle(), nullptr);
        FSessionReply->abort();
    }
}

bool TBlueskySource::HasAccount() const
{
    return !Setting(QStringLiteral("handle")).toString().trimmed().isEmpty()
        && !Secret(QStringLiteral("password")).isEmpty();
}

QString TBlueskySource::MissingCredential() const
{
    const bool handle = !Setting(QStringLiteral("handle")).toString().trimmed().isEmpty();
    const bool password = !Secret(QStringLiteral("password")).isEmpty();
    // Both filled in means an account and both empty means anonymous search; either is complete.
    // Only one of the two without the other is reported.
    if (handle == password)
        return QString();
    return handle ? QStringLiteral("app password for the handle")
                  : QStringLiteral("handle for the app password");
}

QString TBlueskySource::AccountServer() const
{
    QString server = Setting(QStringLiteral("accountserver")).toString().trimmed();
    // Callers append a path that starts with a slash, so trailing ones are cut to avoid a doubled
    // slash.
    while (server.endsWith(QLatin1Char('/')))
        server.chop(1);
    return server;
}

void TBlueskySource::RefreshData()
{
    // A second call during a login or renewal would start a competing session request. The running
    // one continues with the search by itself.
    if (FSessionReply || LimitedUntil() > QDateTime::currentDateTimeUtc())
        return;
    if (!HasAccount()) {
        // Once the handle or password has been removed, tokens from the earlier account must not
        // be used any longer.
        FAccessJwt.clear();
        FRefreshJwt.clear();
    } else if (!LoggedIn()) {
        const QJsonObject login { { QStringLiteral("identifier"),
                                      Setting(QStringLiteral("handle")).toString().trimmed() },
            { QStringLiteral("password"), Secret(QStringLiteral("password")) } };
        StartSession(CreateSession, QJsonDocument(login).toJson(QJsonDocument::Compact), QByteArray());
        // The search is not lost: OnSessionFinished starts it when the login succeeds.
        return;
    }
    TNetworkSource::RefreshData();
}

QString TBlueskySource::RequestURL() const
{
    QList<QPair<QString, QString>> query {
        { QStringLiteral("q"), Setting(QStringLiteral("query")).toString().trimmed() },
        { QStringLiteral("sort"), QStringLiteral("latest") },
        { QStringLiteral("limit"), QString::number(Setting(QStringLiteral("limit")).toInt()) },
    };
    if (!FSince.isEmpty())
        query.append({ QStringLiteral("since"), FSince });
    // The access token was issued through the account server, so a logged-in search goes there.
    // Anonymous searches use the source's base address.
    const QString server = LoggedIn() ? AccountServer() : BaseAddress();
    return WithQuery(server + QStringLiteral("/xrpc/app.bsky.feed.searchPosts"), query);
}

TFeedSource::TAnswerReader TBlueskySource::NewAnswerReader()
{
    // The setting is copied into the reader when it is made, so a later change applies to readers
    // made after it and the reader needs no access to this object.
    return ReaderFor([labelled = Setting(QStringLiteral("labelled")).toBool()](
                         const QByteArray& Body, TFeedReading& Reading, TNetworkFindings& Findings) {
        ReadBlueskySearch(Body, labelled, Reading, Findings);
    });
}

void TBlueskySource::PrepareRequest(QNetworkRequest& Request)
{
    Request.setRawHeader("Accept", "application/json");
    if (LoggedIn())
        Request.setRawHeader("Authorization", "Bearer " + FAccessJwt.toUtf8());
}

void TBlueskySource::OnFindings(const TNetworkFindings& Findings)
{
    TNetworkSource::OnFindings(Findings);
    // A search that got through proves the renewed token good, so a later expiry may be renewed
    // again.
    FRenewed = false;
    // The times are compared as parsed values, and the position moves forward only: an answer
    // holding just older posts leaves FSince as it is.
    if (!Findings.Newest.isEmpty()
        && (FSince.isEmpty() || ParseFeedTime(Findings.Newest) > ParseFeedTime(FSince)))
        FSince = Findings.Newest;
}

void TBlueskySource::ForgetPosition()
{
    FSince.clear();
    // New settings may name another account.
    FAccessJwt.clear();
    FRefreshJwt.clear();
}

bool TBlueskySource::HandleRefusal(int, const QJsonObject& Error)
{
    const QString error = Error.value(QLatin1String("error")).toString();
    if (!LoggedIn() || (error != QLatin1String("ExpiredToken") && error != QLatin1String("InvalidToken")))
        return false;
    // Dropped in either case: should no renewal follow, the next refresh then begins with a login
    // instead of repeating the refused token.
    FAccessJwt.clear();
    // A token refused again right after its renewal will not get better by renewing once more.
    if (FRefreshJwt.isEmpty() || std::exchange(FRenewed, false))
        return false;
    StartSession(RefreshSession, QByteArray(), FRefreshJwt.toUtf8());
    return true;
}

void TBlueskySource::StartSession(const QString& Procedure, const QByteArray& Body, const QByteArray& Bearer)
{
    // A login sends the handle and password as its body without a bearer. A renewal sends an empty
    // body and the refresh token, not the access token, as bearer.
    QNetworkRequest request
        = MakeFeedRequest(QUrl(AccountServer() + QStringLiteral("/xrpc/") + Procedure), TransferTimeoutMs());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    request.setRawHeader("Accept", "application/json");
    if (!Bearer.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + Bearer);
    QNetworkReply* reply = FSessionClient->post(request, Body);
    FSessionReply = reply;
    FSessionAnswer.clear();
    auto* bounded
        = new TBoundedReply(*reply, MaxSessionAnswerBytes, DeadlineMs(), [this](const QByteArray& Chunk) {
              FSessionAnswer += Chunk;
              return true;
          });
    QObject::connect(reply, &QNetworkReply::finished, Handle(),
        [this, reply, bounded, Procedure] { OnSessionFinished(*reply, *bounded, Procedure); });
}

void TBlueskySource::OnSessionFinished(QNetworkReply& Reply, TBoundedReply& Bounded, const QString& Procedure)
{
    // This runs inside the reply's own finished signal, so the reply may not be deleted directly.
    Reply.deleteLater();
    FSessionReply = nullptr;
    Bounded.Finish();
    const QString failure = Bounded.TransferFailure();
    const int status = Reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = std::exchange(FSessionAnswer, QByteArray());
    const QJsonObject session = QJsonDocument::fromJson(body).object();
    const QString access = session.value(QLatin1String("accessJwt")).toString();
    const QString refresh = session.value(QLatin1String("refreshJwt")).toString();
    // Both tokens are required: an answer with an access token alone could not be renewed later
    // and is treated as a failure.
    if (failure.isEmpty() && status < 400 && !access.isEmpty() && !refresh.isEmpty()) {
        FAccessJwt = access;
        FRefreshJwt = refresh;
        FRenewed = Procedure == RefreshSession;
        // The base version is called on purpose, as the session check in this class's own
        // RefreshData has just been settled.
        TNetworkSource::RefreshData();
        return;
    }
    FAccessJwt.clear();
    FRefreshJwt.clear();
    // With a 401 status, no transfer failure and no error text in the body, a failed login reads
    // "the login failed (HTTP status 401; check the handle and app password)".
    QString reason = failure.isEmpty() ? QStringLiteral("HTTP status %1").arg(status) : failure;
    const QString text = ErrorText(body);
    if (failure.isEmpty() && !text.isEmpty())
        reason += QStringLiteral(": ") + text;
    // A failed renewal is followed by a fresh login at the next refresh.
    ReportServiceProblem(QStringLiteral("%1 failed (%2; check %3)")
                             .arg(Procedure == CreateSession ? QStringLiteral("the login")
                                                             : QStringLiteral("renewing the session"),
                                 reason, NetworkKind().Credential));
}
