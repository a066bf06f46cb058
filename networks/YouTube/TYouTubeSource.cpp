#include "networks/YouTube/TYouTubeSource.h"

#include "feeds/TFeedReading.h"
#include "networks/HtmlText.h"
#include "networks/YouTube/YouTubeChatReader.h"

#include <QNetworkReply>
#include <QTimeZone>
#include <QTimer>

namespace {

TNetworkKind YouTubeKind()
{
    TNetworkKind kind;
    kind.Feed = { QStringLiteral("YouTube"), QStringLiteral("YouTube Live Chat"), 0, 99999, nullptr };
    kind.DefaultRate = 5;
    kind.DefaultAddress = QStringLiteral("https://www.googleapis.com/youtube/v3");
    kind.AddressCaption = QStringLiteral("Service:");
    kind.Credential = QStringLiteral("the API key");
    kind.Settings = {
        { QStringLiteral("video"), QStringLiteral("Video (address or ID):"), TNetworkSetting::skText,
            QString() },
        { QStringLiteral("key"), QStringLiteral("API key:"), TNetworkSetting::skSecret, QString() },
        { QStringLiteral("quota"), QStringLiteral("Quota units a day:"), TNetworkSetting::skNumber, 10000, 1,
            100000000 },
        { QStringLiteral("hours"), QStringLiteral("Hours the quota must last:"), TNetworkSetting::skNumber, 4,
            1, 24 },
    };
    return kind;
}

const QTimeZone& Pacific()
{
    static const QTimeZone zone(QByteArrayLiteral("America/Los_Angeles"));
    return zone;
}

} // namespace

QDateTime TYouTubeSource::QuotaRenewal(const QDateTime& Now)
{
    const QDate today = Now.toTimeZone(Pacific()).date();
    return QDateTime(today.addDays(1), QTime(0, 0), Pacific());
}

int TYouTubeSource::BudgetPeriodMs() const
{
    const qint64 units = qMax(1, Setting(QStringLiteral("quota")).toInt());
    const qint64 hours = qBound(1, Setting(QStringLiteral("hours")).toInt(), 24);
    // The video is asked for once; every page after costs the same.
    return int(qMin<qint64>(hours * 3600 * 1000 * PageUnits / units, 24ll * 3600 * 1000));
}

int TYouTubeSource::UnitsLeft() const
{
    return qMax(0, qMax(1, Setting(QStringLiteral("quota")).toInt()) - FUnitsUsed);
}

void TYouTubeSource::Spend(int Units)
{
    const QDate day = QDateTime::currentDateTimeUtc().toTimeZone(Pacific()).date();
    if (day != FQuotaDay) {
        FQuotaDay = day;
        FUnitsUsed = 0;
    }
    FUnitsUsed += Units;
    UpdateChatNotes();
}

void TYouTubeSource::UpdateChatNotes()
{
    QStringList notes;
    if (FChatEnded)
        notes << QStringLiteral("chat ended");
    if (FQuotaDay.isValid())
        notes << QStringLiteral("quota: %1 units used today, %2 left").arg(FUnitsUsed).arg(UnitsLeft());
    SetChatNotes(notes.join(QStringLiteral("; ")));
}

TYouTubeSource::TYouTubeSource()
    : TChatSource(YouTubeKind())
    , FPollTimer(std::make_unique<QTimer>())
{
    FPollTimer->setSingleShot(true);
    FPollTimer->setTimerType(Qt::PreciseTimer);
    QObject::connect(FPollTimer.get(), &QTimer::timeout, Handle(), [this] {
        // The wait is over by this timer's own measure, which may run a little ahead of the clock.
        FNotBefore = QDateTime();
        if (AutoRefresh())
            RefreshData();
    });
}

TYouTubeSource::~TYouTubeSource() = default;

QString TYouTubeSource::MissingCredential() const
{
    return Secret(QStringLiteral("key")).trimmed().isEmpty() ? QStringLiteral("API key") : QString();
}

void TYouTubeSource::SetAutoRefresh(bool Enabled)
{
    TChatSource::SetAutoRefresh(Enabled);
    if (!Enabled)
        FPollTimer->stop();
}

void TYouTubeSource::RefreshData()
{
    if (FChatEnded)
        return;
    if (FNotBefore.isValid() && QDateTime::currentDateTimeUtc() < FNotBefore)
        return;
    if (FLiveChatId.isEmpty() && YouTubeVideoId(Setting(QStringLiteral("video")).toString()).isEmpty()) {
        ReportServiceProblem(QStringLiteral("No video is set: enter its address or ID in the data source's "
                                            "settings (Data Sources > Edit...)"));
        return;
    }
    TChatSource::RefreshData();
}

QString TYouTubeSource::RequestURL() const
{
    const QString key = Secret(QStringLiteral("key")).trimmed();
    if (FLiveChatId.isEmpty())
        return WithQuery(BaseAddress() + QStringLiteral("/videos"),
            { { QStringLiteral("part"), QStringLiteral("liveStreamingDetails") },
                { QStringLiteral("id"), YouTubeVideoId(Setting(QStringLiteral("video")).toString()) },
                { QStringLiteral("key"), key } });
    QList<QPair<QString, QString>> query { { QStringLiteral("liveChatId"), FLiveChatId },
        { QStringLiteral("part"), QStringLiteral("snippet,authorDetails") } };
    if (!FPageToken.isEmpty())
        query.append({ QStringLiteral("pageToken"), FPageToken });
    query.append({ QStringLiteral("key"), key });
    return WithQuery(BaseAddress() + QStringLiteral("/liveChat/messages"), query);
}

TFeedSource::TAnswerReader TYouTubeSource::NewAnswerReader()
{
    FPage.reset();
    FFoundChatId.reset();
    // Every request costs, a refused one too.
    Spend(FLiveChatId.isEmpty() ? VideoUnits : PageUnits);
    if (FLiveChatId.isEmpty()) {
        auto chat = std::make_shared<QString>();
        FFoundChatId = chat;
        return ReaderFor([chat](const QByteArray& Body, TFeedReading&, TNetworkFindings& Findings) {
            *chat = ReadYouTubeLiveChatId(Body, Findings);
        });
    }
    auto page = std::make_shared<TYouTubeChatPage>();
    FPage = page;
    return ReaderFor([page](const QByteArray& Body, TFeedReading& Reading, TNetworkFindings& Findings) {
        ReadYouTubeChat(Body, Reading, *page, Findings);
    });
}

void TYouTubeSource::OnFindings(const TNetworkFindings& Findings)
{
    TChatSource::OnFindings(Findings);
    if (const auto chat = std::exchange(FFoundChatId, nullptr); chat && !chat->isEmpty()) {
        FLiveChatId = *chat;
        FPageToken.clear();
        // The first page follows at once: the video's answer asked for no wait.
        SchedulePoll(0);
        return;
    }
    const auto page = std::exchange(FPage, nullptr);
    if (!page || !Findings.Problem.isEmpty())
        return;
    Deliver(std::move(page->Events));
    if (!page->NextPageToken.isEmpty())
        FPageToken = page->NextPageToken;
    if (page->OfflineAt.isValid()) {
        EndChat();
        return;
    }
    SchedulePoll(qMax(qMax(page->PollingIntervalMs, HealthPeriodMs()), BudgetPeriodMs()));
}

void TYouTubeSource::SchedulePoll(int DelayMs)
{
    FNotBefore = QDateTime::currentDateTimeUtc().addMSecs(DelayMs);
    FPollTimer->start(DelayMs);
}

void TYouTubeSource::EndChat()
{
    FChatEnded = true;
    FPollTimer->stop();
    UpdateChatNotes();
}

void TYouTubeSource::ForgetPosition()
{
    FLiveChatId.clear();
    FPageToken.clear();
    FChatEnded = false;
    FNotBefore = QDateTime();
    FPollTimer->stop();
    UpdateChatNotes();
}

bool TYouTubeSource::AcceptAnswer(const QNetworkReply& Reply, const QByteArrayList& Body)
{
    const int status = Reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status < 400 || status == 429)
        return TChatSource::AcceptAnswer(Reply, Body);
    const TYouTubeError error = ReadYouTubeError(Body.join());
    if (error.Reason.isEmpty() && error.Message.isEmpty())
        return TChatSource::AcceptAnswer(Reply, Body);
    if (error.Reason == u"liveChatEnded") {
        EndChat();
        return false;
    }
    // The chat may have been replaced (a restarted stream): the next poll asks the video again.
    if (error.Reason == u"liveChatNotFound" || error.Reason == u"liveChatDisabled") {
        FLiveChatId.clear();
        FPageToken.clear();
    }
    QString reason = QStringLiteral("HTTP status %1: %2").arg(status).arg(HtmlToPlainText(error.Message));
    if (!error.Reason.isEmpty())
        reason += QStringLiteral(" (%1)").arg(error.Reason);
    if (error.DetailReason.startsWith(QStringLiteral("API_KEY"))
        || error.Reason.startsWith(QStringLiteral("key")))
        reason += QStringLiteral(" (check the API key)");
    if (error.Reason == u"quotaExceeded") {
        // Asking again before the quota renews only spends more of the next day's.
        const QDateTime renewal = QuotaRenewal(QDateTime::currentDateTimeUtc());
        reason += QStringLiteral(
            "; the quota renews at midnight Pacific time (%1 here): polling waits until then")
                      .arg(renewal.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
        SchedulePoll(int(qMin<qint64>(QDateTime::currentDateTimeUtc().msecsTo(renewal), 25ll * 3600 * 1000)));
    }
    ReportServiceProblem(reason, QDateTime(), ffHttpStatus);
    return false;
}
