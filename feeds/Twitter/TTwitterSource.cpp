#include "feeds/Twitter/TTwitterSource.h"

#include "content/TBaseDataSource.h"
#include "content/TContentItem.h"
#include "content/TgvConfigData.h"
#include "feeds/StringUtils.h"
#include "feeds/TFeedWindow.h"
#include "feeds/Twitter/TfrmTwitterConfig.h"
#include "feeds/Twitter/TfrmTwitterSearch.h"
#include "foundation/CurrentException.h"
#include "foundation/TFeedTimerThread.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>

namespace {

// A member as text; a missing or null member, an object or an array read as empty text.
QString TextOf(const QJsonValue& Value)
{
    switch (Value.type()) {
    case QJsonValue::String:
        return Value.toString();
    case QJsonValue::Double:
        return QString::number(Value.toDouble(), 'g', 17);
    case QJsonValue::Bool:
        return Value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return QString();
    }
}

// Brackets a change of the data source: locked and in an update until it goes.
class TUpdateBracket {
public:
    explicit TUpdateBracket(IDataSource* Link)
        : FLink(Link)
    {
        FLink->Lock();
        FLink->BeginUpdate();
    }
    ~TUpdateBracket()
    {
        FLink->EndUpdate();
        FLink->Unlock();
    }
    TUpdateBracket(const TUpdateBracket&) = delete;
    TUpdateBracket& operator=(const TUpdateBracket&) = delete;

private:
    IDataSource* FLink;
};

} // namespace

int TTwitterSource::PeriodForRemaining(int Remaining)
{
    if (Remaining >= 100)
        return FastPeriodMs;
    if (Remaining >= 50)
        return MediumPeriodMs;
    return SlowPeriodMs;
}

TTwitterSource::TTwitterSource()
    : FConfig(this)
    , FHandle(std::make_unique<TFeedWindow>([this] { RefreshData(); }))
{
    FTwitter = std::make_unique<TwitterCli>(FConfiguredKey, FConfiguredSecret);
    FTwitter->OnReqDone = [this](TwitterCli* Sender) { OnReqDone(Sender); };
}

TTwitterSource::~TTwitterSource()
{
    StopTimer();
    FTwitter.reset();
    delete FErrorBox;
    if (FFrm) {
        FFrm->SetSource(nullptr);
        // A panel that was embedded belongs to its new parent.
        if (!FFrm->parentWidget())
            delete FFrm;
    }
}

TfrmTwitterConfig* TTwitterSource::ConfigDialog() const
{
    return FConfigDialog;
}

QMessageBox* TTwitterSource::ErrorBox() const
{
    return FErrorBox;
}

QObject* TTwitterSource::Handle() const
{
    return FHandle.get();
}

void TTwitterSource::Init(IDataSource* DataLink)
{
    FDataSourceLink = DataLink;
    // The consumer key and the addresses are the program's configuration, which the data source has.
    const auto* source = dynamic_cast<const TBaseDataSource*>(DataLink);
    FSettings = source && source->Services() ? source->Services()->Config : nullptr;
    if (!FSettings)
        return;
    FTwitter->SetApiBaseURL(FSettings->TwitterApiBaseURL());
    FTwitter->SetWebBaseURL(FSettings->TwitterWebBaseURL());
    FollowConfiguration();
}

QString TTwitterSource::SecretKey() const
{
    const auto* source = dynamic_cast<const TBaseDataSource*>(FDataSourceLink.get());
    return source ? source->GUID().toString(QUuid::WithBraces).toUpper() : QString();
}

void TTwitterSource::SaveToXML(IXML* Xml)
{
    FConfig.SaveToXML(Xml);
}

void TTwitterSource::LoadFromXML(IXML* Xml)
{
    FConfig.LoadFromXML(Xml);
}

bool TTwitterSource::Configure()
{
    TfrmTwitterConfig dialog;
    FConfigDialog = &dialog;
    dialog.EditSource(this);
    const bool confirmed = dialog.exec() == QDialog::Accepted;
    FConfigDialog = nullptr;
    if (confirmed) {
        StopTimer();
        StartTimer();
    }
    return confirmed;
}

void TTwitterSource::SetAutoRefresh(bool Enabled)
{
    FAutoRefresh = Enabled;
    if (Enabled)
        StartTimer();
    else
        StopTimer();
}

QWidget* TTwitterSource::GetCustomPane()
{
    if (!FFrm) {
        FFrm = new TfrmTwitterSearch;
        FFrm->SetSource(this);
    }
    return FFrm;
}

void TTwitterSource::Search(const QString& Query, bool ClearItems, TwitterSearchMode Mode,
    const QString& Language, bool ExcludeRetweets, int MaxResults)
{
    FConfig.SetQuery(Query);
    FConfig.SetClearItems(ClearItems);
    FConfig.SetResultMode(Mode);
    FConfig.SetLanguage(Language);
    FConfig.SetExcludeRetweets(ExcludeRetweets);
    FConfig.SetMaxResults(MaxResults);
    RefreshData();
}

void TTwitterSource::StartTimer()
{
    StopTimer();
    if (FAutoRefresh)
        StartTimerWithPeriod(FastPeriodMs);
}

void TTwitterSource::StartTimerWithPeriod(int PeriodMs)
{
    StopTimer();
    FTimer = std::make_unique<TFeedTimerThread>(FHandle.get(), PeriodMs, QByteArrayLiteral("TwitterTimer"));
    FTimer->Start();
}

void TTwitterSource::StopTimer()
{
    if (!FTimer)
        return;
    FTimer->Stop();
    FTimer.reset();
}

int TTwitterSource::TimerPeriodMs() const
{
    return FTimer ? FTimer->Timeout() : 0;
}

void TTwitterSource::FollowConfiguration()
{
    if (!FSettings
        || (FSettings->TwitterConsumerKey() == FConfiguredKey
            && FSettings->TwitterConsumerSecret() == FConfiguredSecret))
        return;
    FConfiguredKey = FSettings->TwitterConsumerKey();
    FConfiguredSecret = FSettings->TwitterConsumerSecret();
    FTwitter->SetConsumerKey(FConfiguredKey);
    FTwitter->SetConsumerSecret(FConfiguredSecret);
}

void TTwitterSource::RefreshData()
{
    if (FConfig.Query().trimmed().isEmpty())
        return;
    FollowConfiguration();
    if (FConfig.ClearItems() && FDataSourceLink) {
        TUpdateBracket bracket(FDataSourceLink.get());
        FDataSourceLink->ClearItems();
    }
    FTwitter->Search(FConfig.Query(), FConfig.ResultMode(), FConfig.Language(), FConfig.MaxResults(),
        FConfig.ExcludeRetweets());
}

void TTwitterSource::OnReqDone(TwitterCli* Sender)
{
    if (Sender->LastHttpStatus() != 200) {
        QString text = Sender->ResultStrings();
        if (text.trimmed().isEmpty())
            text = QStringLiteral("Twitter did not answer the request (HTTP status %1).")
                       .arg(Sender->LastHttpStatus());
        if (FConfigDialog)
            FConfigDialog->SetError(text);
        else
            ShowError(text);
        return;
    }
    switch (Sender->LastInternalReq()) {
    case trRequestToken:
        if (FConfigDialog)
            FConfigDialog->SetPINURL(Sender->RequestPinURL());
        break;
    case trRequestAccess:
        FConfig.SetToken(Sender->AccessToken());
        FConfig.SetSecret(Sender->AccessTokenSecret());
        if (FConfigDialog)
            FConfigDialog->SetSuccessMsg(QStringLiteral("Authenticated"));
        break;
    case trSearch: {
        ReadSearchAnswer(Sender->ResultStrings());
        if (FFrm)
            FFrm->SetRateLimit(Sender->SearchLimitTotal(), Sender->SearchLimitRemaining());
        const int period = PeriodForRemaining(Sender->SearchLimitRemaining());
        // A new timer, so that the next refresh comes one whole new period from now.
        if (FTimer && FTimer->Timeout() != period)
            StartTimerWithPeriod(period);
        break;
    }
    default:
        break;
    }
}

void TTwitterSource::ShowError(const QString& Text)
{
    // One box at a time: with a persistent failure every period would stack another one.
    if (FErrorBox) {
        FErrorBox->setText(Text);
        return;
    }
    auto* box
        = new QMessageBox(QMessageBox::NoIcon, QApplication::applicationDisplayName(), Text, QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    FErrorBox = box;
    box->show();
}

void TTwitterSource::ReadSearchAnswer(const QString& Text)
{
    IDataSource* link = FDataSourceLink.get();
    if (!link)
        return;
    TUpdateBracket bracket(link);
    try {
        const QJsonArray statuses
            = QJsonDocument::fromJson(Text.toUtf8()).object().value(QStringLiteral("statuses")).toArray();
        for (const QJsonValue& value : statuses) {
            const QJsonObject status = value.toObject();
            if (FConfig.ExcludeRetweets() && status.contains(QStringLiteral("retweeted_status")))
                continue;
            QString text = TextOf(status.value(QStringLiteral("text")));
            if (FConfig.StripHttp())
                text = StripHttpLinks(text);
            if (FConfig.StripNonAscii())
                text = StripNonAsciiChars(text);
            if (text.isEmpty())
                continue;
            const auto clean = [this](const QString& Field) {
                return FConfig.StripNonAscii() ? StripNonAsciiChars(Field) : Field;
            };
            const QJsonObject user = status.value(QStringLiteral("user")).toObject();
            auto item = std::make_unique<TContentItem>();
            item->AddField(fnText, text, ftText);
            // The numeric "id" loses digits in a double; "id_str" carries the whole ID.
            item->SetID(TextOf(status.value(QStringLiteral("id_str"))));
            item->AddField(fnName, clean(TextOf(user.value(QStringLiteral("name")))), ftText);
            item->AddField(fnScreenName,
                clean(QStringLiteral("@") + TextOf(user.value(QStringLiteral("screen_name")))), ftText);
            item->AddField(fnLocation, TextOf(user.value(QStringLiteral("location"))), ftText);
            item->AddField(fnAvatar,
                TextOf(user.value(QStringLiteral("profile_image_url")))
                    .replace(QStringLiteral("normal"), QStringLiteral("bigger"), Qt::CaseSensitive),
                ftImage);
            item->AddField(fnAttachment, QString(), ftImage);
            item->AddField(fnSource, QStringLiteral("Twitter"), ftText);
            link->Add(item.release());
        }
    } catch (...) {
        // The reading ends here; tweets already handed over stay.
        LogCurrentException(QStringLiteral("reading a Twitter search answer"));
    }
}
