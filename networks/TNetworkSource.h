#pragma once
#include "feeds/TFeedSource.h"
#include "foundation/TFeedSecretStore.h"
#include "networks/NetworkPost.h"

#include <QDateTime>
#include <QHash>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

class QJsonObject;

// One setting of a network feed beyond the frame's address, rate and cleaning options: a line of the
// settings dialog and an element of the "config" element (a secret goes to the secret store instead).
struct TNetworkSetting {
    enum TKind { skText, skSecret, skCheck, skNumber };
    // The element name, also the key of Setting() and Secret().
    QString Element;
    QString Caption;
    TKind Kind = skText;
    QVariant Default;
    int Min = 0;
    int Max = 0;
};

// What a network feed does differently from the others: the frame's row, its address and its
// settings.
struct TNetworkKind {
    TFeedKind Feed;
    // The refresh period of a new source, in seconds.
    int DefaultRate = 60;
    // The service's public address, the address of a new source.
    QString DefaultAddress;
    QString AddressCaption = QStringLiteral("Server:");
    // The address is a file path: the dialog offers "Browse...".
    bool AddressIsFile = false;
    QList<TNetworkSetting> Settings;
    // Which credential to fix when the service refuses: "the access token", ...
    QString Credential;
};

// What a reading finds beside its posts; filled on the worker thread, read on the main thread once
// the posts are merged.
struct TNetworkFindings {
    // Why the body gave no proper reading; empty when it did.
    QString Problem;
    // Records or pictures the reading left out, each with its reason.
    QStringList Problems;
    // The newest post ID or time seen, for asking only for newer posts; empty when none.
    QString Newest;
};

// The frame of the network feeds: the settings table with its dialog and its secrets, the service's
// HTTP statuses (a refusal names the credential to fix, an error status is never read as posts,
// 304 keeps the items), and its rate limit (no request goes before the time it ends). Main thread
// only, like the frame.
class TNetworkSource : public TFeedSource {
public:
    using TParse
        = std::function<void(const QByteArray& Body, TFeedReading& Reading, TNetworkFindings& Findings)>;

    explicit TNetworkSource(TNetworkKind Kind);
    ~TNetworkSource() override;

    // Skipped while the service's rate limit lasts; a source that lacks a credential its service
    // needs sends nothing and says which one and where to set it.
    void RefreshData() override;
    void SaveToXML(IXML* Xml) override;
    // Missing values take the defaults of the table; an empty address the public service.
    void LoadFromXML(IXML* Xml) override;
    bool Configure() override;
    // Forgets where the feed stood, so the next refresh asks for everything again.
    void ClearAllItems() override;

    const TNetworkKind& NetworkKind() const { return FNetworkKind; }
    QVariant Setting(const QString& Element) const;
    void SetSetting(const QString& Element, const QVariant& Value);
    // The secret of a skSecret setting; empty when none is stored.
    QString Secret(const QString& Element) const;
    // Keeps the secret and writes it to the secret store under the data source's GUID (at once
    // when the source has one, else at the next save); never into "Sources.xml".
    void SetSecret(const QString& Element, const QString& Value);
    TFeedSecretStore& SecretStore() { return FSecretStore; }
    // The configured address without a trailing "/".
    QString BaseAddress() const;
    // Until when the service refuses requests (UTC); invalid when it does not.
    QDateTime LimitedUntil() const { return FLimitedUntil; }

    // The one place the network feeds report what the operator must know about the service: its
    // rate limit (LimitedUntil valid) and its refusals with the credential to fix. It goes to the
    // source's health, which logs it once per change of state.
    void ReportServiceProblem(
        const QString& Reason, const QDateTime& LimitedUntil = QDateTime(), TFeedFailure Kind = ffOther);
    // The data source's name for log lines; the network's while the source has none.
    QString DisplayName() const;

protected:
    // A reader that runs Parse on a worker thread and hands its findings to OnFindings after the
    // merge.
    TAnswerReader ReaderFor(TParse Parse);
    // The findings of the last reading, after its posts were merged (main thread).
    virtual void OnFindings(const TNetworkFindings& Findings);
    // Called for a successful answer (status below 400, not 304) before it is read; false drops it.
    virtual bool AcceptSuccess(const QNetworkReply& Reply);
    // Called for a refusal (401, 400 or 403) with the service's error object; true when the source
    // deals with it itself (renewing a session), false to report it.
    virtual bool HandleRefusal(int Status, const QJsonObject& Error);
    // Forgets the feed's position (newest ID, validators).
    virtual void ForgetPosition() { }
    // The credential the settings lack for the service to answer ("Bearer token"); empty when
    // nothing is missing.
    virtual QString MissingCredential() const { return QString(); }

    bool AcceptAnswer(const QNetworkReply& Reply, const QByteArrayList& Body) override;
    void MergeItems(IDataSource& Link, TItems& Items, bool ReadWhole) override;

    // Address with the query Items, each name and value percent-encoded whole ("+", "&", "#" too).
    static QString WithQuery(const QString& Address, const QList<QPair<QString, QString>>& Items);
    // The service's own words for an error answer: the message of a JSON error object, the title
    // of an HTML page, or the start of a plain text.
    static QString ErrorText(const QByteArray& Body, QJsonObject* Error = nullptr);

private:
    QString SecretKey(const QString& Element) const;
    void StorePendingSecrets();

    TNetworkKind FNetworkKind;
    QHash<QString, QVariant> FValues;
    QHash<QString, QString> FSecrets;
    // Secrets changed but not yet in the store.
    QStringList FPendingSecrets;
    TFeedSecretStore FSecretStore;
    QDateTime FLimitedUntil;
    std::shared_ptr<TNetworkFindings> FFindings;
};
