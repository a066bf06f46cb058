#pragma once
#include "content/DataSourceInterfaces.h"
#include "feeds/Twitter/TTwitterConfig.h"
#include "feeds/Twitter/TwitterCli.h"
#include "foundation/TFeedSecretStore.h"

#include <QPointer>
#include <QString>

#include <memory>

class QMessageBox;
class TFeedTimerThread;
class TFeedWindow;
class TfrmTwitterConfig;
class TfrmTwitterSearch;
class TgvConfigData;

// The Twitter plug-in: logs an account in through TwitterCli, runs the configured search on
// every refresh and hands the tweets to its data source. The refresh period starts at 15 s and
// then follows the searches the service still allows (15 s from 100 on, 30 s from 50, 45 s
// below or when unknown). Every failed request is shown to the operator: in the configuration
// dialog while it is open, otherwise in one message box whose text the newest failure replaces.
// Main thread only, except the timer thread, which only posts refresh events to Handle().
class TTwitterSource : public TInterfacedObject<IDataSourcePlugin> {
public:
    // Periods of the automatic refresh, by searches remaining.
    static constexpr int FastPeriodMs = 15000;
    static constexpr int MediumPeriodMs = 30000;
    static constexpr int SlowPeriodMs = 45000;
    // The refresh period that suits Remaining searches (-1: the service did not say).
    static int PeriodForRemaining(int Remaining);

    // Takes the application's key and secret from the host's configuration.
    TTwitterSource();
    // Stops the timer first; a request in flight is dropped unreported.
    ~TTwitterSource() override;
    TTwitterSource(const TTwitterSource&) = delete;
    TTwitterSource& operator=(const TTwitterSource&) = delete;

    // Runs the configured search (after emptying the data source when ClearItems is set); does
    // nothing for a query of blanks. Dropped by the client while a request is in flight.
    void RefreshData() override;
    // Keeps DataLink; without it answers add nothing and the secret has no key.
    void Init(IDataSource* DataLink) override;
    void SaveToXML(IXML* Xml) override;
    void LoadFromXML(IXML* Xml) override;
    // The modal configuration dialog (PIN login and cleaning options); on OK the timer restarts.
    // A completed login stays in the configuration on Cancel too.
    bool Configure() override;
    QString GetName() override { return QStringLiteral("Twitter"); }
    void SetAutoRefresh(bool Enabled) override;
    void Refresh() override { RefreshData(); }
    // Nothing to forget; the hosting data source clears its own items.
    void ClearAllItems() override { }
    // The search panel, created on the first call and the same object afterwards (a new one
    // only when the previous one was destroyed by whoever embedded it).
    QWidget* GetCustomPane() override;

    // Stores the six search settings in the configuration and refreshes.
    void Search(const QString& Query, bool ClearItems, TwitterSearchMode Mode, const QString& Language,
        bool ExcludeRetweets, int MaxResults);
    // Restarts the refresh timer with the starting period; none while automatic refresh is off.
    void StartTimer();
    // Stops and joins the timer thread; nothing when none runs.
    void StopTimer();
    // Gives the client the application's key and secret when the configuration changed
    // them since the last request (the "Accounts" page of "Configure"); keys set on Twitter()
    // meanwhile stay while the configuration does not change.
    void FollowConfiguration();
    // Reads a search answer into the data source, inside its lock and update bracket; text that
    // is not JSON, or holds no "statuses" array, adds nothing.
    void ReadSearchAnswer(const QString& Text);

    TTwitterConfig& Config() { return FConfig; }
    // The main-thread object the timer posts its refresh events to.
    QObject* Handle() const;
    TwitterCli& Twitter() { return *FTwitter; }
    TFeedSecretStore& SecretStore() { return FSecretStore; }
    // The data source's GUID in registry form, under which the secret is stored; empty without
    // a data source.
    QString SecretKey() const;
    bool AutoRefresh() const { return FAutoRefresh; }
    // The running timer's period, 0 when no timer runs.
    int TimerPeriodMs() const;
    // The configuration dialog while it is shown, else nullptr.
    TfrmTwitterConfig* ConfigDialog() const;
    // The failure box while it is shown, else nullptr.
    QMessageBox* ErrorBox() const;

private:
    void StartTimerWithPeriod(int PeriodMs);
    void OnReqDone(TwitterCli* Sender);
    void ShowError(const QString& Text);

    TTwitterConfig FConfig;
    std::unique_ptr<TFeedTimerThread> FTimer;
    bool FAutoRefresh = false;
    std::unique_ptr<TFeedWindow> FHandle;
    QPointer<TfrmTwitterConfig> FConfigDialog;
    TInterfacePtr<IDataSource> FDataSourceLink;
    std::unique_ptr<TwitterCli> FTwitter;
    QPointer<TfrmTwitterSearch> FFrm;
    QPointer<QMessageBox> FErrorBox;
    TFeedSecretStore FSecretStore;
    // The configuration's key and secret the client was last given.
    // The program's configuration, from the data source at Init; nullptr before.
    const TgvConfigData* FSettings = nullptr;
    QString FConfiguredKey;
    QString FConfiguredSecret;
};
