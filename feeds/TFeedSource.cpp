#include "feeds/TFeedSource.h"

#include "content/TBaseDataSource.h"
#include "content/TContentItem.h"
#include "content/gsEvents.h"
#include "feeds/FeedHttp.h"
#include "feeds/TBoundedReply.h"
#include "feeds/TFeedWindow.h"
#include "feeds/TfrmFeedConfig.h"
#include "foundation/TFeedTimerThread.h"
#include "foundation/TmkLogFile.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThreadPool>
#include <QUrl>

#include <climits>
#include <mutex>
#include <utility>

namespace {

// What kind of failure ended a transfer that did not complete.
TFeedFailure FailureKindOf(const QNetworkReply& Reply, const TBoundedReply& Bounded)
{
    if (Bounded.DeadlinePassed())
        return ffTimeOut;
    if (Bounded.Aborted())
        return ffOther;
    switch (Reply.error()) {
    case QNetworkReply::ConnectionRefusedError:
        return ffConnectionRefused;
    case QNetworkReply::HostNotFoundError:
        return ffHostNotFound;
    case QNetworkReply::TimeoutError:
    // Nobody else cancels a reply that still reports its end: its transfer time-out did.
    case QNetworkReply::OperationCanceledError:
        return ffTimeOut;
    case QNetworkReply::SslHandshakeFailedError:
        return ffTls;
    default:
        return ffOther;
    }
}

} // namespace

struct TFeedSource::THandOff {
    std::mutex Lock;
    // Cleared by the source's destructor; read by the reading that ends.
    TFeedSource* Source;
};

TFeedSource::TFeedSource(TFeedKind Kind)
    : FKind(std::move(Kind))
    , FConfig(this)
    , FHandle(std::make_unique<TFeedWindow>([this] { RefreshData(); }))
    , FHttpClient(std::make_unique<QNetworkAccessManager>())
    , FHandOff(std::make_shared<THandOff>())
    , FTransferTimeoutMs(DefaultFeedTransferTimeoutMs)
    , FDeadlineMs(DefaultFeedDeadlineMs)
    , FMaxAnswerBytes(MaxFeedBodyBytes)
{
    FHandOff->Source = this;
}

TFeedSource::~TFeedSource()
{
    StopTimer();
    Abort();
    std::lock_guard guard(FHandOff->Lock);
    FHandOff->Source = nullptr;
}

QObject* TFeedSource::Handle() const
{
    return FHandle.get();
}

void TFeedSource::Init(IDataSource* DataLink)
{
    FDataSourceLink = DataLink;
}

void TFeedSource::SaveToXML(IXML* Xml)
{
    FConfig.SaveToXML(Xml);
}

void TFeedSource::LoadFromXML(IXML* Xml)
{
    FConfig.LoadFromXML(Xml);
}

bool TFeedSource::Configure()
{
    TfrmFeedConfig dialog(FKind);
    dialog.EditSource(this);
    const QString url = RequestURL();
    const bool confirmed = dialog.exec() == QDialog::Accepted;
    if (confirmed) {
        // The running transfer fetches an address the operator has just replaced.
        if (RequestURL() != url)
            Abort();
        StopTimer();
        StartTimer();
    }
    return confirmed;
}

void TFeedSource::SetAutoRefresh(bool Enabled)
{
    const bool wasOn = TimerRunning();
    FAutoRefresh = Enabled;
    if (Enabled)
        StartTimer();
    else
        StopTimer();
    // The first refresh comes now, not one period later (at start-up, or when switched on), once
    // the caller is done: a source being loaded is not complete yet.
    if (!wasOn && TimerRunning())
        QMetaObject::invokeMethod(
            FHandle.get(), [this] { RefreshData(); }, Qt::QueuedConnection);
}

void TFeedSource::StartTimer()
{
    StopTimer();
    if (!FAutoRefresh || FConfig.RefreshRate() <= 0)
        return;
    FTimer = std::make_unique<TFeedTimerThread>(FHandle.get(), HealthPeriodMs());
    FTimer->Start();
}

void TFeedSource::StopTimer()
{
    if (!FTimer)
        return;
    FTimer->Stop();
    FTimer.reset();
}

QString TFeedSource::RequestURL() const
{
    return FConfig.URL();
}

void TFeedSource::RefreshData()
{
    // The running transfer is given its own time-outs; aborting it here would never let a server
    // slower than the refresh period deliver.
    if (Busy())
        return;
    const QString url = RequestURL();
    try {
        FData.clear();
        QNetworkRequest request = MakeFeedRequest(QUrl(url), FTransferTimeoutMs);
        // Offered by hand, so Qt hands the body over as sent and DecodeFeedBody catches a corrupt
        // stream (Qt's decoder makes it an empty successful answer: "no posts" to Brisquel).
        request.setRawHeader("Accept-Encoding", "gzip, deflate");
        PrepareRequest(request);
        QNetworkReply* reply = FHttpClient->get(request);
        FReply = reply;
        FBounded = new TBoundedReply(*reply, FMaxAnswerBytes, FDeadlineMs, [this](const QByteArray& Chunk) {
            // Kept in pieces: one growing buffer would be copied on the main thread again and again.
            FData.append(Chunk);
            return true;
        });
        QObject::connect(
            reply, &QNetworkReply::finished, FHandle.get(), [this, reply] { OnTransferFinished(reply); });
    } catch (const std::exception& error) {
        LogFailure(url, ffOther, QString::fromLocal8Bit(error.what()));
    } catch (...) {
        LogFailure(url, ffOther, QStringLiteral("the request could not be started"));
    }
}

void TFeedSource::Abort()
{
    if (!FReply)
        return;
    QNetworkReply* reply = FReply;
    FReply = nullptr;
    FBounded = nullptr;
    QObject::disconnect(reply, nullptr, FHandle.get(), nullptr);
    reply->abort();
    reply->deleteLater();
}

void TFeedSource::OnTransferFinished(QNetworkReply* Reply)
{
    Reply->deleteLater();
    if (Reply != FReply)
        return;
    FBounded->Finish();
    const QString url = Reply->url().toString();
    QString failure = FBounded->TransferFailure();
    TFeedFailure kind = FailureKindOf(*Reply, *FBounded);
    const QString statusFailure = FBounded->StatusFailure();
    const qint64 received = FBounded->ReceivedBytes();
    FReply = nullptr;
    FBounded = nullptr;
    QByteArrayList pieces = std::exchange(FData, QByteArrayList());
    // An error status hides a connection dropped mid-page; the announced length does not.
    bool hasLength = false;
    const qlonglong length = Reply->rawHeader("Content-Length").trimmed().toLongLong(&hasLength);
    if (failure.isEmpty() && hasLength && length != received) {
        failure = QStringLiteral("the answer was cut short after %1 of %2 bytes").arg(received).arg(length);
        kind = ffOther;
    }
    // A body cut short by a dropped connection or a time-out is not the feed's answer: read as
    // the payload it would take posts off (Brisquel) that are still in the feed.
    if (!failure.isEmpty()) {
        LogFailure(url, kind, failure);
        return;
    }
    if (!AcceptAnswer(*Reply, pieces))
        return;
    // A login page or a portal's notice in place of the feed: the reader finds no posts in it,
    // and the operator should learn why.
    const bool html = Reply->header(QNetworkRequest::ContentTypeHeader)
                          .toString()
                          .startsWith(QStringLiteral("text/html"), Qt::CaseInsensitive);
    StartReading(url,
        DecodingLoader(std::move(pieces), Reply->rawHeader("Content-Encoding"), FMaxAnswerBytes),
        statusFailure, html);
}

TFeedSource::TBodyLoader TFeedSource::DecodingLoader(
    QByteArrayList Pieces, QByteArray Encoding, qint64 MaxBytes)
{
    return [pieces = std::move(Pieces), encoding = std::move(Encoding), MaxBytes](
               QByteArray& Body, QString& Problem) mutable {
        QByteArray raw = pieces.join();
        pieces.clear();
        if (DecodeFeedBody(encoding, raw, MaxBytes, Body))
            return true;
        Problem = QStringLiteral("the answer does not decode as %1 within %2")
                      .arg(QString::fromLatin1(encoding), ByteCountText(MaxBytes));
        return false;
    };
}

void TFeedSource::StartReading(
    const QString& Address, TBodyLoader Load, const QString& StatusFailure, bool HtmlPage)
{
    FReading = true;
    const QString url = Address;
    const QString statusFailure = StatusFailure;
    // The reading gets copies of all it needs; only the hand-off leads back to the source.
    QThreadPool::globalInstance()->start([handOff = FHandOff, reader = NewAnswerReader(),
                                             reading = std::make_shared<TFeedReading>(NewReading()),
                                             load = std::move(Load), url, statusFailure, HtmlPage]() mutable {
        auto answer = std::make_shared<TAnswer>(ReadAnswer(reader, std::move(*reading), load));
        load = nullptr;
        if (HtmlPage && answer->Problem.isEmpty() && answer->Items.empty()) {
            answer->Problem = QStringLiteral("the answer is an HTML page, not the feed");
            answer->ProblemKind = ffNotExpectedFormat;
        }
        std::lock_guard guard(handOff->Lock);
        if (!handOff->Source)
            return;
        QMetaObject::invokeMethod(
            handOff->Source->FHandle.get(),
            [handOff, answer, url, statusFailure] {
                // Null once the source has gone; the posts then go with the answer.
                if (handOff->Source)
                    handOff->Source->OnAnswerRead(*answer, url, statusFailure);
            },
            Qt::QueuedConnection);
    });
}

TFeedSource::TAnswerReader TFeedSource::NewAnswerReader()
{
    return [reader = FKind.Reader](const QByteArray& Body, TFeedReading& Reading, QString& Problem) {
        TXMLUnicode xml;
        xml.SetForcedEncoding(QStringConverter::Utf8);
        // A body that is no XML still goes to the reader, which finds no posts in it.
        if (!xml.LoadFromBuffer(Body.constData(), Body.size()) || !xml.SetRoot())
            Problem = QStringLiteral("the answer is not an XML document");
        reader(xml, Reading);
    };
}

void TFeedSource::PrepareRequest(QNetworkRequest&) { }

bool TFeedSource::AcceptAnswer(const QNetworkReply&, const QByteArrayList&)
{
    return true;
}

TFeedSource::TAnswer TFeedSource::ReadAnswer(
    const TAnswerReader& Reader, TFeedReading Reading, const TBodyLoader& Load)
{
    TAnswer answer;
    try {
        QByteArray body;
        if (!Load(body, answer.Problem)) {
            answer.ProblemKind = ffOther;
            return answer;
        }
        answer.Decoded = true;
        Reader(body, Reading, answer.Problem);
        // A reader's complaint is about the answer's shape.
        if (!answer.Problem.isEmpty())
            answer.ProblemKind = ffNotExpectedFormat;
        answer.ReadWhole = true;
    } catch (const std::exception& error) {
        answer.Problem
            = QStringLiteral("reading the answer failed: %1").arg(QString::fromLocal8Bit(error.what()));
        answer.ProblemKind = ffNotExpectedFormat;
    } catch (...) {
        answer.Problem = QStringLiteral("reading the answer failed");
        answer.ProblemKind = ffNotExpectedFormat;
    }
    answer.Items = Reading.TakeItems();
    return answer;
}

void TFeedSource::OnAnswerRead(TAnswer& Answer, const QString& Url, const QString& StatusFailure)
{
    FReading = false;
    const int items = int(Answer.Items.size());
    Merge(Answer);
    // An error status says more than the page it sent.
    if (!StatusFailure.isEmpty())
        LogFailure(Url, ffHttpStatus, StatusFailure);
    else if (!Answer.Problem.isEmpty())
        LogFailure(Url, Answer.ProblemKind, Answer.Problem);
    else
        ReportSuccess(items, Url);
}

void TFeedSource::ReadData(const QByteArray& Body)
{
    TAnswer answer = ReadAnswer(
        NewAnswerReader(), NewReading(), DecodingLoader({ Body }, QByteArray(), FMaxAnswerBytes));
    Merge(answer);
}

void TFeedSource::Merge(TAnswer& Answer)
{
    IDataSource* link = FDataSourceLink.get();
    if (!link || !Answer.Decoded)
        return;
    link->Lock();
    struct TUnlock {
        IDataSource* Link;
        ~TUnlock() { Link->Unlock(); }
    } unlock { link };
    link->BeginUpdate();
    try {
        MergeItems(*link, Answer.Items, Answer.ReadWhole);
    } catch (...) {
        link->EndUpdate();
        throw;
    }
    link->EndUpdate();
}

void TFeedSource::MergeItems(IDataSource& Link, TItems& Items, bool)
{
    for (auto& item : Items)
        Link.Add(item.release());
    Items.clear();
}

TFeedReading TFeedSource::NewReading() const
{
    // A data source that keeps its newest MaxItems would take every earlier post of a long
    // answer in and out again: those posts need not reach the main thread at all.
    const auto* source = dynamic_cast<const TBaseDataSource*>(FDataSourceLink.get());
    const int maxPosts = source && source->SupportsMaxItems() ? source->Config().MaxItems : 0;
    return TFeedReading(FConfig.StripHttp(), FConfig.StripNonAscii(), maxPosts);
}

QString TFeedSource::SourceName() const
{
    auto* source = dynamic_cast<TBaseDataSource*>(FDataSourceLink.get());
    return source ? source->Name() : FKind.Name;
}

void TFeedSource::LogFailure(const QString& Url, TFeedFailure Kind, const QString& Reason)
{
    // Once per change: a feed that keeps failing the same way would fill the log every period.
    if (FHealth.ReportFailure(Kind, Reason)) {
        // The query may carry an access key: it stays out of the log.
        const QString address
            = QUrl(Url).toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment);
        Log(QStringLiteral("Data source \"%1\": refresh from %2 failed: %3")
                .arg(SourceName(), address, Reason));
    }
    NotifyHealthChanged();
}

void TFeedSource::ReportSuccess(int Items, const QString& Url)
{
    const int failures = FHealth.ConsecutiveFailures();
    if (FHealth.ReportSuccess(Items)) {
        const QString address
            = QUrl(Url).toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment);
        Log(QStringLiteral("Data source \"%1\": refresh from %2 works again (after %3 failed)")
                .arg(SourceName(), address)
                .arg(failures));
    }
    NotifyHealthChanged();
}

void TFeedSource::ReportFailure(const QString& Reason, TFeedFailure Kind)
{
    LogFailure(RequestURL(), Kind, Reason);
}

void TFeedSource::ReportRateLimited(const QDateTime& Until, const QString& Reason)
{
    if (FHealth.ReportRateLimited(Until, Reason))
        Log(QStringLiteral("Data source \"%1\": the service asks for a pause until %2%3")
                .arg(SourceName(), Until.toLocalTime().toString(Qt::ISODate),
                    Reason.isEmpty() ? QString() : QStringLiteral(": ") + Reason));
    NotifyHealthChanged();
}

void TFeedSource::ReportAnswerNotes(const QString& Notes)
{
    if (Notes == FHealth.AnswerNotes())
        return;
    FHealth.SetAnswerNotes(Notes);
    NotifyHealthChanged();
}

void TFeedSource::ReportNotModified()
{
    ReportSuccess(qMax(0, FHealth.ItemsInLastAnswer()), RequestURL());
}

void TFeedSource::ReportReceived(int Items)
{
    ReportSuccess(Items, RequestURL());
}

int TFeedSource::HealthPeriodMs() const
{
    // A rate from a hand-edited file may not fit in milliseconds.
    return FAutoRefresh && FConfig.RefreshRate() > 0
        ? int(qMin<qint64>(qint64(FConfig.RefreshRate()) * 1000, INT_MAX))
        : 0;
}

void TFeedSource::NotifyHealthChanged()
{
    if (auto* source = dynamic_cast<TBaseDataSource*>(FDataSourceLink.get()))
        source->ASyncEvent(evFeedHealthChanged, nullptr);
}

QString TFeedSource::BiggerAvatar(const QString& Url)
{
    return QString(Url).replace(QStringLiteral("normal"), QStringLiteral("bigger"), Qt::CaseSensitive);
}

QString TFeedSource::TextOf(TXMLUnicode& Xml, const QString& Name)
{
    return Xml.TextByName(Name).AsString(QString());
}

QString TFeedSource::CDATAOf(TXMLUnicode& Xml, const QString& Name)
{
    QString text;
    InChild(Xml, Name, [&] { text = TextOf(Xml, QStringLiteral("#CDATA")); });
    return text;
}
