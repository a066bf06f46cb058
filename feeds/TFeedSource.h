#pragma once
#include "DataSourceInterfaces.h"
#include "TFeedConfig.h"
#include "TXMLUnicode.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <mutex>

class QNetworkAccessManager;
class QObject;
class QNetworkReply;
class TContentItem;
class TFeedTimerThread;
class TFeedWindow;

// One row of the polling feeds' table: what a feed's source does differently from the others.
struct TFeedKind {
    // The plug-in's name, e.g. "Mass Relevance".
    QString Name;
    // The name in the dialog's captions: "<CaptionName> Configuration", "<CaptionName> Settings".
    QString CaptionName;
    // The range of the dialog's refresh spin box, in seconds.
    int MinRate = 4;
    int MaxRate = 99999;
    // True: a refresh drops a running transfer and starts anew. False: a refresh that comes while
    // a transfer runs is lost, the running one goes on.
    bool AbortBeforeGet = true;
};

// The frame shared by the URL-polling feeds: configuration, refresh timer, main-thread window,
// the asynchronous GET and the payload reader frame. A feed adds its payload reader
// (ReadPayload) and its table row (TFeedKind). Main thread only, except the timer thread, which
// only posts refresh events to the window.
class TFeedSource : public TInterfacedObject<IDataSourcePlugin> {
public:
    explicit TFeedSource(TFeedKind Kind);
    // Stops the timer before anything else goes; a running transfer is dropped.
    ~TFeedSource() override;
    TFeedSource(const TFeedSource&) = delete;
    TFeedSource& operator=(const TFeedSource&) = delete;

    // Starts a GET of RequestURL(); its posts arrive when the whole body is in. Any failure to
    // start (a bad URL) is discarded; the next period tries again.
    void RefreshData() override;
    // Keeps DataLink; without it a finished body is dropped.
    void Init(IDataSource* DataLink) override;
    void SaveToXML(IXML* Xml) override;
    // Loads the configuration (missing values take their defaults) and restarts the timer.
    void LoadFromXML(IXML* Xml) override;
    // The modal settings dialog; on OK the timer restarts with the new settings. False on Cancel.
    bool Configure() override;
    QString GetName() override { return FKind.Name; }
    void SetAutoRefresh(bool Enabled) override;
    void Refresh() override { RefreshData(); }
    // Nothing to forget; the hosting data source clears its own items.
    void ClearAllItems() override { }
    QWidget* GetCustomPane() override { return nullptr; }

    // Restarts the refresh timer: it runs only while automatic refresh is on and the rate is
    // positive; its first refresh comes one period after the start.
    void StartTimer();
    // Stops and joins the timer thread; nothing when none runs.
    void StopTimer();

    // The payload reader frame: loads Body as a UTF-8 XML document and runs ReadPayload inside
    // the data source's lock and update bracket. Whatever the reader throws is discarded (posts
    // already handed over stay); nothing happens without a data source.
    void ReadData(const QByteArray& Body);

    // The URL a refresh requests: the configured one, unless the feed's rule changes it.
    virtual QString RequestURL() const;

    TFeedConfig& Config() { return FConfig; }
    const TFeedConfig& Config() const { return FConfig; }
    const TFeedKind& Kind() const { return FKind; }
    // The main-thread object the timer posts its refresh events to.
    QObject* Handle() const;
    bool AutoRefresh() const { return FAutoRefresh; }
    bool TimerRunning() const { return FTimer != nullptr; }
    // True while a transfer runs.
    bool Busy() const { return FReply != nullptr; }
    // How long a transfer may stall before it is dropped (applies to the next request).
    int TransferTimeoutMs() const { return FTransferTimeoutMs; }
    void SetTransferTimeoutMs(int Value) { FTransferTimeoutMs = Value; }

protected:
    // Reads the posts of the loaded document, whose cursor stands on the root (or nowhere when the
    // body held no element), and hands them over with Deliver. May throw; the frame catches.
    virtual void ReadPayload(TXMLUnicode& Xml) = 0;

    IDataSource* DataLink() const { return FDataSourceLink.get(); }
    // Hands Item to the data source, which owns it from now on.
    void Deliver(std::unique_ptr<TContentItem> Item);

    // Strip http links when StripHttp is on, then non-ASCII data when StripNonAscii is on.
    QString CleanText(const QString& Text) const;
    // Strip non-ASCII data when StripNonAscii is on.
    QString Clean(const QString& Text) const;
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

    void Abort();
    void OnDataArrived();
    void OnTransferFinished(QNetworkReply* Reply);

    TFeedKind FKind;
    TFeedConfig FConfig;
    TInterfacePtr<IDataSource> FDataSourceLink;
    std::unique_ptr<TFeedWindow> FHandle;
    std::unique_ptr<QNetworkAccessManager> FHttpClient;
    // The running transfer, or nullptr; a child of FHttpClient.
    QNetworkReply* FReply = nullptr;
    std::unique_ptr<TFeedTimerThread> FTimer;
    // The body being downloaded; guarded by FLock.
    QByteArray FData;
    std::recursive_mutex FLock;
    bool FAutoRefresh = false;
    int FTransferTimeoutMs;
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
