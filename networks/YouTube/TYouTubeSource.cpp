#include "networks/YouTube/TYouTubeSource.h"

#include "feeds/TFeedReading.h"
#include "networks/HtmlText.h"
#include "networks/YouTube/YouTubeChatReader.h"

#include <QNetworkReply>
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
    };
    return kind;
}

} // namespace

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
    SchedulePoll(qMax(page->PollingIntervalMs, HealthPeriodMs()));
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
    SetChatNotes(QStringLiteral("chat ended"));
}

void TYouTubeSource::ForgetPosition()
{
    FLiveChatId.clear();
    FPageToken.clear();
    FChatEnded = false;
    FNotBefore = QDateTime();
    FPollTimer->stop();
    SetChatNotes(QString());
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
    ReportServiceProblem(reason, QDateTime(), ffHttpStatus);
    return false;
}
