#include "networks/TNetworkSource.h"

#include "content/TBaseDataSource.h"
#include "foundation/TXMLi.h"
#include "foundation/TmkLogFile.h"
#include "networks/HtmlText.h"
#include "networks/RateLimit.h"
#include "networks/TfrmNetworkConfig.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QUrl>
#include <QUuid>

TNetworkSource::TNetworkSource(TNetworkKind Kind)
    : TFeedSource(Kind.Feed)
    , FNetworkKind(std::move(Kind))
{
    Config().SetURL(FNetworkKind.DefaultAddress);
    Config().SetRefreshRate(FNetworkKind.DefaultRate);
    for (const TNetworkSetting& setting : FNetworkKind.Settings)
        if (setting.Kind != TNetworkSetting::skSecret)
            FValues.insert(setting.Element, setting.Default);
}

TNetworkSource::~TNetworkSource() = default;

QVariant TNetworkSource::Setting(const QString& Element) const
{
    return FValues.value(Element);
}

void TNetworkSource::SetSetting(const QString& Element, const QVariant& Value)
{
    FValues.insert(Element, Value);
}

QString TNetworkSource::Secret(const QString& Element) const
{
    return FSecrets.value(Element);
}

void TNetworkSource::SetSecret(const QString& Element, const QString& Value)
{
    if (FSecrets.value(Element) == Value)
        return;
    FSecrets.insert(Element, Value);
    if (!FPendingSecrets.contains(Element))
        FPendingSecrets << Element;
    StorePendingSecrets();
}

QString TNetworkSource::SecretKey(const QString& Element) const
{
    const auto* source = dynamic_cast<const TBaseDataSource*>(DataLink());
    return source ? source->GUID().toString(QUuid::WithBraces).toUpper() + QLatin1Char('/') + Element
                  : QString();
}

void TNetworkSource::StorePendingSecrets()
{
    for (qsizetype i = FPendingSecrets.size() - 1; i >= 0; --i) {
        const QString& element = FPendingSecrets[i];
        const QString key = SecretKey(element);
        if (key.isEmpty())
            return;
        const QString secret = FSecrets.value(element);
        // Not a refresh failure: the feed still runs with the secret it holds.
        if (FSecretStore.Write(key, secret) == TFeedSecretStore::spNone && !secret.isEmpty())
            Log(QStringLiteral("Data source \"%1\": the %2 could not be stored").arg(DisplayName(), element));
        FPendingSecrets.removeAt(i);
    }
}

QString TNetworkSource::BaseAddress() const
{
    QString address = Config().URL().trimmed();
    while (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    return address;
}

void TNetworkSource::SaveToXML(IXML* Xml)
{
    StorePendingSecrets();
    Xml->CreateElement(QStringLiteral("config"));
    Config().SaveValues(Xml);
    for (const TNetworkSetting& setting : FNetworkKind.Settings) {
        const QVariant value = FValues.value(setting.Element);
        switch (setting.Kind) {
        case TNetworkSetting::skSecret:
            break;
        case TNetworkSetting::skCheck:
            Xml->WriteElement(setting.Element, value.toBool());
            break;
        case TNetworkSetting::skNumber:
            Xml->WriteElement(setting.Element, qint32(value.toInt()));
            break;
        default:
            Xml->WriteElement(setting.Element, value.toString());
        }
    }
    Xml->CloseElement();
}

void TNetworkSource::LoadFromXML(IXML* Xml)
{
    Xml->PushBookMark();
    // Without a "config" child the reads below find nothing and take their defaults.
    Xml->MoveTo(QStringLiteral("config"), false);
    Config().LoadValues(Xml);
    if (Config().URL().trimmed().isEmpty())
        Config().SetURL(FNetworkKind.DefaultAddress);
    if (!Xml->ElementExists(QStringLiteral("rate")))
        Config().SetRefreshRate(FNetworkKind.DefaultRate);
    for (const TNetworkSetting& setting : FNetworkKind.Settings) {
        switch (setting.Kind) {
        case TNetworkSetting::skSecret:
            break;
        case TNetworkSetting::skCheck:
            FValues.insert(
                setting.Element, Xml->TextByName(setting.Element)->AsBool(setting.Default.toBool()));
            break;
        case TNetworkSetting::skNumber:
            FValues.insert(setting.Element,
                qBound(setting.Min, Xml->TextByName(setting.Element)->AsInteger(setting.Default.toInt()),
                    setting.Max));
            break;
        default:
            FValues.insert(setting.Element,
                Xml->ElementExists(setting.Element) ? Xml->TextByName(setting.Element)->AsString(QString())
                                                    : setting.Default.toString());
        }
    }
    Xml->PopBookMark();
    FPendingSecrets.clear();
    for (const TNetworkSetting& setting : FNetworkKind.Settings)
        if (setting.Kind == TNetworkSetting::skSecret) {
            const QString key = SecretKey(setting.Element);
            FSecrets.insert(setting.Element, key.isEmpty() ? QString() : FSecretStore.Read(key));
        }
    StartTimer();
}

bool TNetworkSource::Configure()
{
    TfrmNetworkConfig dialog(FNetworkKind);
    dialog.EditSource(this);
    const bool confirmed = dialog.exec() == QDialog::Accepted;
    if (confirmed) {
        // New settings may ask for other posts: the next refresh starts afresh.
        ForgetPosition();
        FLimitedUntil = QDateTime();
        StopTimer();
        StartTimer();
    }
    return confirmed;
}

void TNetworkSource::ClearAllItems()
{
    ForgetPosition();
}

void TNetworkSource::RefreshData()
{
    if (FLimitedUntil.isValid() && QDateTime::currentDateTimeUtc() < FLimitedUntil)
        return;
    FLimitedUntil = QDateTime();
    if (const QString missing = MissingCredential(); !missing.isEmpty()) {
        ReportServiceProblem(
            QStringLiteral("No %1 is set: enter it in the data source's settings (Data Sources > Edit...)")
                .arg(missing));
        return;
    }
    TFeedSource::RefreshData();
}

TFeedSource::TAnswerReader TNetworkSource::ReaderFor(TParse Parse)
{
    auto findings = std::make_shared<TNetworkFindings>();
    FFindings = findings;
    return [findings, parse = std::move(Parse)](
               const QByteArray& Body, TFeedReading& Reading, QString& Problem) {
        parse(Body, Reading, *findings);
        Problem = findings->Problem;
    };
}

void TNetworkSource::MergeItems(IDataSource& Link, TItems& Items, bool ReadWhole)
{
    TFeedSource::MergeItems(Link, Items, ReadWhole);
    if (const std::shared_ptr<TNetworkFindings> findings = std::exchange(FFindings, nullptr))
        OnFindings(*findings);
}

void TNetworkSource::OnFindings(const TNetworkFindings& Findings)
{
    // Records a reading skipped: the rest loaded, so the source stays healthy and says what it
    // left out, logged when that changes rather than at every refresh.
    const QString notes = Findings.Problems.join(QStringLiteral("; "));
    if (notes != Health().AnswerNotes()) {
        for (const QString& problem : Findings.Problems)
            Log(QStringLiteral("Data source \"%1\": %2").arg(DisplayName(), problem));
    }
    ReportAnswerNotes(notes);
}

bool TNetworkSource::AcceptSuccess(const QNetworkReply&)
{
    return true;
}

bool TNetworkSource::HandleRefusal(int, const QJsonObject&)
{
    return false;
}

bool TNetworkSource::AcceptAnswer(const QNetworkReply& Reply, const QByteArrayList& Body)
{
    const int status = Reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const TRateLimit limit = ReadRateLimit(Reply.rawHeaderPairs(), status, QDateTime::currentDateTimeUtc());
    if (limit.Until.isValid()) {
        FLimitedUntil = limit.Until;
        ReportServiceProblem(QStringLiteral("the service's rate limit is reached"), FLimitedUntil);
    }
    if (status == 304)
        ReportNotModified();
    if (status == 429 || status == 304)
        return false;
    if (status >= 400) {
        QJsonObject error;
        const QString text = ErrorText(Body.join(), &error);
        if ((status == 400 || status == 401 || status == 403) && HandleRefusal(status, error))
            return false;
        QString reason = QStringLiteral("HTTP status %1").arg(status);
        if (!text.isEmpty())
            reason += QStringLiteral(": ") + text;
        if (status == 401 || status == 403)
            reason += QStringLiteral(" (check %1)").arg(FNetworkKind.Credential);
        ReportServiceProblem(reason, QDateTime(), ffHttpStatus);
        return false;
    }
    return AcceptSuccess(Reply);
}

QString TNetworkSource::WithQuery(const QString& Address, const QList<QPair<QString, QString>>& Items)
{
    QStringList parts;
    for (const auto& [name, value] : Items)
        parts << QString::fromLatin1(QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value));
    return parts.isEmpty() ? Address : Address + QLatin1Char('?') + parts.join(QLatin1Char('&'));
}

QString TNetworkSource::ErrorText(const QByteArray& Body, QJsonObject* Error)
{
    const QJsonObject object = QJsonDocument::fromJson(Body).object();
    if (Error)
        *Error = object;
    for (const char* key : { "detail", "message", "error_description", "error", "title" }) {
        const QString text = object.value(QLatin1String(key)).toString().trimmed();
        if (!text.isEmpty())
            return text.left(300);
    }
    const QString page = QString::fromUtf8(Body.left(64 * 1024));
    static const QRegularExpression title(QStringLiteral("<title[^>]*>(.*?)</title>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = title.match(page);
    if (match.hasMatch())
        return QStringLiteral("an HTML page \"%1\"").arg(HtmlToPlainText(match.captured(1)).left(200));
    return HtmlToPlainText(page).left(200);
}

QString TNetworkSource::DisplayName() const
{
    auto* source = dynamic_cast<TBaseDataSource*>(DataLink());
    return source ? source->Name() : NetworkKind().Feed.Name;
}

void TNetworkSource::ReportServiceProblem(
    const QString& Reason, const QDateTime& LimitedUntil, TFeedFailure Kind)
{
    if (LimitedUntil.isValid())
        ReportRateLimited(LimitedUntil, Reason);
    else
        ReportFailure(Reason, Kind);
}
