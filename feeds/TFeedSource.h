#pragma once
#include "content/DataSourceInterfaces.h"
#include "feeds/TFeedConfig.h"
#include "feeds/TFeedHealth.h"
#include "feeds/TFeedReading.h"
#include "foundation/TXMLUnicode.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QNetworkAccessManager;
class QNetworkRequest;
class QObject;
class QNetworkReply;
class TBoundedReply;
class TContentItem;
class TFeedTimerThread;
class TFeedWindow;

// Reads the posts of a loaded answer, whose cursor stands on the root (or nowhere when the body
// held no element), into Reading. Runs on a worker thread and touches nothing else; may throw.
using TPayloadReader = void (*)(TXMLUnicode& Xml, TFeedReading& Reading);

// One row of the polling feeds' table: what a feed's source does differently from the others.
struct TFeedKind {
    // The plug-in's name, e.g. "Mass Relevance".
    QString Name;
    // The name in the dialog's captions: "<CaptionName> Configuration", "<CaptionName> Settings".
    QString CaptionName;
    // The range of the dialog's refresh spin box, in seconds.
    int MinRate = 4;
    int MaxRate = 99999;
    TPayloadReader Reader = nullptr;
};

// The frame shared by the URL-polling feeds: configuration, refresh timer, main-thread window,
// the asynchronous GET and the payload reader frame. A feed adds its table row (TFeedKind) with
// its payload reader. The answer is read as it arrives, within a size limit and a deadline; a
// worker thread reads the posts out of it, and the main thread merges them into the data source.
// Main thread only, except the timer thread, which only posts refresh events to the window.
class TFeedSource : public TInterfacedObject<IDataSourcePlugin>, public IFeedHealthSource {
public:
    explicit TFeedSource(TFeedKind Kind);
    // Stops the timer before anything else goes; a running transfer is dropped, and the posts of a
    // reading still under way are dropped when it ends.
    ~TFeedSource() override;
    TFeedSource(const TFeedSource&) = delete;
    TFeedSource& operator=(const TFeedSource&) = delete;

    // Starts a GET of RequestURL(); its posts arrive when the whole body is in and read. While a
    // transfer or its reading is under way the refresh is skipped: a slow server is given until
    // the transfer's own time-outs. A refresh that fails (bad URL, transfer, status, a body that
    // is no XML) counts in the feed's health, which writes a log line when its state changes.
    void RefreshData() override;
    // Keeps DataLink; without it a finished body is dropped.
    void Init(IDataSource* DataLink) override;
    void SaveToXML(IXML* Xml) override;
    // Loads the configuration (missing values take their defaults) and restarts the timer.
    void LoadFromXML(IXML* Xml) override;
    // The modal settings dialog; on OK the timer restarts with the new settings and a transfer
    // from a URL that was changed is dropped. False on Cancel.
    bool Configure() override;
    QString GetName() override { return FKind.Name; }
    // Switched on, the timer starts and one refresh follows at once (after the caller returns).
    void SetAutoRefresh(bool Enabled) override;
    void Refresh() override { RefreshData(); }
    // Nothing to forget; the hosting data source clears its own items.
    void ClearAllItems() override { }
    QWidget* GetCustomPane() override { return nullptr; }

    // Restarts the refresh timer: it runs only while automatic refresh is on and the rate is
    // positive; its first tick comes one period after the start.
    void StartTimer();
    // Stops and joins the timer thread; nothing when none runs.
    void StopTimer();

    // The payload reader frame on the calling thread: loads Body as a UTF-8 XML document, reads
    // its posts and merges them inside the data source's lock and update bracket. Whatever the
    // reader throws ends the reading (posts read until then are merged, except by Brisquel);
    // nothing happens without a data source.
    void ReadData(const QByteArray& Body);

    // The URL a refresh requests: the configured one, unless the feed's rule changes it.
    virtual QString RequestURL() const;

    // Reads a decoded body into Reading on a worker thread; says in Problem why the body gave no
    // proper reading (it may still have read posts). Touches nothing of its source; may throw.
    using TAnswerReader
        = std::function<void(const QByteArray& Body, TFeedReading& Reading, QString& Problem)>;
    // Produces a body on a worker thread; false, with the reason in Problem, when there is none.
    using TBodyLoader = std::function<bool(QByteArray& Body, QString& Problem)>;

    // The feed's health. The frame reports its own transfers and readings; a plug-in reports
    // what only it can tell (a missing credential, the service's rate limit) through the two
    // calls below. Each logs one line when the state changes and tells the data source's views.
    const TFeedHealth& Health() const override { return FHealth; }
    // The automatic refresh period; 0 while automatic refresh is off or the rate is not positive.
    int HealthPeriodMs() const override;
    // The last refresh failed for Reason, as the operator should read it ("401: check the access
    // token in the source's settings").
    void ReportFailure(const QString& Reason, TFeedFailure Kind = ffOther);
    // The service refuses requests until Until (Reason may say why; empty for nothing more).
    void ReportRateLimited(const QDateTime& Until, const QString& Reason = QString());
    // Notes about the last answer that loaded anyway (records skipped); empty for none.
    void ReportAnswerNotes(const QString& Notes);
    // The service said nothing changed since the last answer (HTTP 304): a success that keeps the posts.
    void ReportNotModified();
    // Items posts arrived without a refresh of the feed's own (a chat connection pushes them): a success.
    void ReportReceived(int Items);

    TFeedConfig& Config() { return FConfig; }
    const TFeedConfig& Config() const { return FConfig; }
    const TFeedKind& Kind() const { return FKind; }
    // The main-thread object the timer posts its refresh events to.
    QObject* Handle() const;
    bool AutoRefresh() const { return FAutoRefresh; }
    bool TimerRunning() const { return FTimer != nullptr; }
    // True while a transfer runs or its answer is being read.
    bool Busy() const { return FReply != nullptr || FReading; }
    // How long a transfer may stall before it is dropped (applies to the next request).
    int TransferTimeoutMs() const { return FTransferTimeoutMs; }
    void SetTransferTimeoutMs(int Value) { FTransferTimeoutMs = Value; }
    // How long a whole transfer may take, however steadily its data comes (the next request).
    int DeadlineMs() const { return FDeadlineMs; }
    void SetDeadlineMs(int Value) { FDeadlineMs = Value; }
    // The largest answer accepted, as sent and once decoded (the next request).
    qint64 MaxAnswerBytes() const { return FMaxAnswerBytes; }
    void SetMaxAnswerBytes(qint64 Value) { FMaxAnswerBytes = Value; }

protected:
    using TItems = std::vector<std::unique_ptr<TContentItem>>;

    // The reader of the next answer, made on the main thread when its reading starts: by default the
    // feed's XML payload reader over the body loaded as a UTF-8 XML document.
    virtual TAnswerReader NewAnswerReader();
    // Adds the feed's own headers to a request about to start.
    virtual void PrepareRequest(QNetworkRequest& Request);
    // Called on the main thread when a whole answer has arrived (Body in the pieces it came in),
    // before it is read; false drops it unread. By default every answer is read.
    virtual bool AcceptAnswer(const QNetworkReply& Reply, const QByteArrayList& Body);
    // Reads the body Load gives on a worker thread and merges its posts as an answer's; Address
    // names it in the log. For a feed that fetches otherwise than by HTTP; Busy() meanwhile.
    // HtmlPage says the body came as an HTML page, which explains a reading without posts.
    void StartReading(const QString& Address, TBodyLoader Load, const QString& StatusFailure = QString(),
        bool HtmlPage = false);

    // Merges the posts of one reading, in reading order, on the main thread inside the data
    // source's lock and update bracket; ReadWhole is false when the reader stopped on an error.
    // By default every post is added (the data source merges those it holds already).
    virtual void MergeItems(IDataSource& Link, TItems& Items, bool ReadWhole);

    IDataSource* DataLink() const { return FDataSourceLink.get(); }

    // The URL with every "normal" (case-sensitive) replaced by "bigger".
    static QString BiggerAvatar(const QString& Url);
    // The text of the current element's child Name; empty when there is none or it is all blanks.
    static QString TextOf(TXMLUnicode& Xml, const QString& Name);
    // The text of the CDATA section of the current element's child Name; empty when either is missing.
    static QString CDATAOf(TXMLUnicode& Xml, const QString& Name);
    // Runs Read on the direct child Name and comes back; false, and Read not run, when there is none.
    template <class F> static bool InChild(TXMLUnicode& Xml, const QString& Name, F&& Read);
    // Runs Read on each child Name of the current element in order, coming back after each.
    template <class F> static void ForEach(TXMLUnicode& Xml, const QString& Name, F&& Read);

private:
    // Pops the document's bookmark when it goes, also when a reader throws.
    struct TBookMark {
        TXMLUnicode& Xml;
        ~TBookMark() { Xml.PopBookMark(); }
    };

    // What a reading hands back to the main thread.
    struct TAnswer {
        TItems Items;
        // False when the body did not decode: nothing is merged.
        bool Decoded = false;
        // False when the reader stopped on an error.
        bool ReadWhole = false;
        // Why the body gave no proper document or reading; empty when it did.
        QString Problem;
        TFeedFailure ProblemKind = ffNone;
    };
    // Lets a reading on a worker thread find its source, which clears it when it goes.
    struct THandOff;

    // Loads the body and reads it with Reader; safe on any thread.
    static TAnswer ReadAnswer(const TAnswerReader& Reader, TFeedReading Reading, const TBodyLoader& Load);
    // Decodes Raw (Content-Encoding Encoding) within MaxBytes.
    static TBodyLoader DecodingLoader(QByteArrayList Pieces, QByteArray Encoding, qint64 MaxBytes);
    void Merge(TAnswer& Answer);
    void Abort();
    void OnTransferFinished(QNetworkReply* Reply);
    void OnAnswerRead(TAnswer& Answer, const QString& Url, const QString& StatusFailure);
    TFeedReading NewReading() const;
    // Counts a refresh's failure; logs it (the data source's name, the address asked for and
    // Reason) when its kind is new.
    void LogFailure(const QString& Url, TFeedFailure Kind, const QString& Reason);
    void ReportSuccess(int Items, const QString& Url);
    // The data source's name, or the feed's when there is none.
    QString SourceName() const;
    void NotifyHealthChanged();

    TFeedKind FKind;
    TFeedConfig FConfig;
    TFeedHealth FHealth;
    TInterfacePtr<IDataSource> FDataSourceLink;
    std::unique_ptr<TFeedWindow> FHandle;
    std::unique_ptr<QNetworkAccessManager> FHttpClient;
    // The running transfer, or nullptr; a child of FHttpClient, and FBounded a child of it.
    QNetworkReply* FReply = nullptr;
    TBoundedReply* FBounded = nullptr;
    std::unique_ptr<TFeedTimerThread> FTimer;
    // The body being downloaded, in the pieces it came in.
    QByteArrayList FData;
    // True while a worker reads the last answer.
    bool FReading = false;
    std::shared_ptr<THandOff> FHandOff;
    bool FAutoRefresh = false;
    int FTransferTimeoutMs;
    int FDeadlineMs;
    qint64 FMaxAnswerBytes;
};

template <class F> bool TFeedSource::InChild(TXMLUnicode& Xml, const QString& Name, F&& Read)
{
    Xml.PushBookMark();
    TBookMark restore { Xml };
    if (!Xml.MoveTo(Name, false))
        return false;
    Read();
    return true;
}

template <class F> void TFeedSource::ForEach(TXMLUnicode& Xml, const QString& Name, F&& Read)
{
    Xml.PushBookMark();
    TBookMark restore { Xml };
    while (Xml.Next(Name)) {
        Xml.PushBookMark();
        TBookMark post { Xml };
        Read();
    }
}
