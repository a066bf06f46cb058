#include "TFeedSource.h"

#include "FeedHttp.h"
#include "StringUtils.h"
#include "TContentItem.h"
#include "TFeedTimerThread.h"
#include "TFeedWindow.h"
#include "TfrmFeedConfig.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

#include <climits>

TFeedSource::TFeedSource(TFeedKind Kind)
    : FKind(std::move(Kind))
    , FConfig(this)
    , FHandle(std::make_unique<TFeedWindow>([this] { RefreshData(); }))
    , FHttpClient(std::make_unique<QNetworkAccessManager>())
    , FTransferTimeoutMs(DefaultFeedTransferTimeoutMs)
{
}

TFeedSource::~TFeedSource()
{
    StopTimer();
    Abort();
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
    const bool confirmed = dialog.exec() == QDialog::Accepted;
    if (confirmed) {
        StopTimer();
        StartTimer();
    }
    return confirmed;
}

void TFeedSource::SetAutoRefresh(bool Enabled)
{
    FAutoRefresh = Enabled;
    if (Enabled)
        StartTimer();
    else
        StopTimer();
}

void TFeedSource::StartTimer()
{
    StopTimer();
    if (!FAutoRefresh || FConfig.RefreshRate() <= 0)
        return;
    // A rate from a hand-edited file may not fit in milliseconds.
    const int periodMs = int(qMin<qint64>(qint64(FConfig.RefreshRate()) * 1000, INT_MAX));
    FTimer = std::make_unique<TFeedTimerThread>(FHandle.get(), periodMs);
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
    try {
        const QString url = RequestURL();
        if (FKind.AbortBeforeGet)
            Abort();
        else if (FReply)
            return; // the running transfer goes on; this refresh is lost
        {
            std::lock_guard guard(FLock);
            FData.clear();
        }
        QNetworkRequest request = MakeFeedRequest(QUrl(url), FTransferTimeoutMs);
        // Offered by hand, so Qt hands the body over as sent and DecodeFeedBody catches a corrupt
        // stream (Qt's decoder makes it an empty successful answer: "no posts" to Brisquel).
        request.setRawHeader("Accept-Encoding", "gzip, deflate");
        QNetworkReply* reply = FHttpClient->get(request);
        FReply = reply;
        QObject::connect(reply, &QNetworkReply::readyRead, FHandle.get(), [this] { OnDataArrived(); });
        QObject::connect(
            reply, &QNetworkReply::finished, FHandle.get(), [this, reply] { OnTransferFinished(reply); });
    } catch (...) {
        // A refresh that cannot start is dropped; the next one tries again.
    }
}

void TFeedSource::Abort()
{
    if (!FReply)
        return;
    QNetworkReply* reply = FReply;
    FReply = nullptr;
    QObject::disconnect(reply, nullptr, FHandle.get(), nullptr);
    reply->abort();
    reply->deleteLater();
}

void TFeedSource::OnDataArrived()
{
    if (!FReply)
        return;
    std::lock_guard guard(FLock);
    FData += FReply->readAll();
    // An endless answer would eat the memory: drop it.
    if (FData.size() > MaxFeedBodyBytes) {
        Abort();
        FData.clear();
    }
}

void TFeedSource::OnTransferFinished(QNetworkReply* Reply)
{
    Reply->deleteLater();
    if (Reply != FReply)
        return;
    FReply = nullptr;
    std::lock_guard guard(FLock);
    try {
        FData += Reply->readAll();
        // A body cut short by a dropped connection or a time-out, or one that does not decode, is
        // not the feed's answer: read as the payload it would take posts off (Brisquel) that are
        // still in the feed.
        QByteArray body;
        if (DecodeFeedBody(*Reply, FData, body))
            ReadData(body);
    } catch (...) {
        // A failed reading leaves the data source as the reader left it.
    }
}

void TFeedSource::ReadData(const QByteArray& Body)
{
    IDataSource* link = FDataSourceLink.get();
    if (!link)
        return;
    link->Lock();
    struct TUnlock {
        IDataSource* Link;
        ~TUnlock() { Link->Unlock(); }
    } unlock { link };
    link->BeginUpdate();
    try {
        TXMLUnicode xml;
        xml.SetForcedEncoding(QStringConverter::Utf8);
        xml.LoadFromBuffer(Body.constData(), Body.size());
        xml.SetRoot();
        ReadPayload(xml);
    } catch (...) {
        // The reading ends here; posts already handed over stay.
    }
    link->EndUpdate();
}

void TFeedSource::Deliver(std::unique_ptr<TContentItem> Item)
{
    FDataSourceLink->Add(Item.release());
}

QString TFeedSource::CleanText(const QString& Text) const
{
    return Clean(FConfig.StripHttp() ? StripHttpLinks(Text) : Text);
}

QString TFeedSource::Clean(const QString& Text) const
{
    return FConfig.StripNonAscii() ? StripNonAsciiChars(Text) : Text;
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
