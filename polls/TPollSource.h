#pragma once
#include "content/DataSourceInterfaces.h"
#include "content/IPollControl.h"
#include "content/TItemGates.h"
#include "foundation/IInterface.h"
#include "moderation/match/TMatchNormaliser.h"
#include "polls/TPollCount.h"
#include "polls/TPollJournal.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QUuid>

#include <memory>

class QLabel;
class QPushButton;
class QSpinBox;
class QTimer;
class QWidget;
class TBaseDataSource;
class TContentItem;
struct TChatEvent;

// A poll as a feed: its items are its options ("option", "votes", "percent", "rank", "question",
// "total"), counted from the posts that enter the chat and network sources it names. It sees those
// posts as a gate of the host once every other gate let them in, so a post that a filter drops or
// whose author is blocked never votes; a chat's deleted message or banned author, and an author
// blocked later, take their vote back. Votes count only while the poll is open and go to disk as
// they arrive ("Polls/<GUID>.votes" of the application folder). The items change at most every
// UpdateIntervalMs, and an on-air poll scene takes the new figures in place. Main thread only.
class TPollSource : public TInterfacedObject<IDataSourcePlugin>, public IItemGate, public IPollControl {
public:
    static constexpr int MinOptions = 2;
    static constexpr int MaxOptions = 10;
    static constexpr int UpdateIntervalMs = 250;

    TPollSource();
    ~TPollSource() override;

    // IDataSourcePlugin: a poll fetches nothing; its settings are its question and options.
    void RefreshData() override { }
    void Init(IDataSource* DataLink) override;
    void SaveToXML(IXML* Xml) override;
    void LoadFromXML(IXML* Xml) override;
    bool Configure() override;
    QString GetName() override { return QStringLiteral("Poll"); }
    void SetAutoRefresh(bool) override { }
    void Refresh() override { }
    // The options come back with no votes; the votes themselves stay (Reset forgets them).
    void ClearAllItems() override;
    // "Open", "Close", "Reset", the closing time and its countdown.
    QWidget* GetCustomPane() override;

    // IPollControl; each is logged in the as-run log.
    bool OpenPoll() override;
    bool ClosePoll() override;
    void ResetPoll() override;
    bool IsPollOpen() const override { return FOpen; }

    // IItemGate: lets everything in and takes the votes of what enters a counted source.
    QString RefuseArrival(TBaseDataSource& Source, const TContentItem& Item) override;
    void Admit(TBaseDataSource& Source, TContentItem& Item) override;
    QString RefuseTake(TBaseDataSource& Source, const TContentItem& Item, const TTake& Take) override;

    QString Question() const { return FQuestion; }
    const QList<TPollOption>& Options() const { return FOptions; }
    // Options beyond MaxOptions are dropped; changing the options forgets the votes.
    void SetPoll(const QString& Question, const QList<TPollOption>& Options);
    TPollCount::TRule Rule() const { return FCount.Rule(); }
    void SetRule(TPollCount::TRule Value) { FCount.SetRule(Value); }
    // The data sources whose posts vote.
    const QList<QUuid>& CountedSources() const { return FCounted; }
    void SetCountedSources(const QList<QUuid>& Value) { FCounted = Value; }
    // Seconds from opening until the poll closes by itself; 0 for never.
    int CloseAfterSeconds() const { return FCloseAfterSeconds; }
    void SetCloseAfterSeconds(int Value) { FCloseAfterSeconds = qMax(0, Value); }
    // When the open poll closes by itself; invalid when it does not.
    QDateTime ClosesAt() const { return FClosesAt; }
    const TPollCount& Count() const { return FCount; }

    // Writes the figures into the items now, and into the scene when it shows them.
    void UpdateItems();
    // Plays every option together into the source's scene; false when there is none.
    bool ShowPoll();

private:
    TBaseDataSource* Source() const;
    QString JournalFile() const;
    void OpenJournal();
    void RebuildItems();
    void ScheduleUpdate();
    // A message's key: its source and its ID, as the votes keep it.
    QString MessageKey(const TBaseDataSource& Source, const QString& MessageID);
    // The option a message's text votes for, -1 for none.
    int OptionForText(const QString& Text);
    void OnChatRemoval(TBaseDataSource& Source, const TChatEvent& Removal);
    // Takes back the votes of authors blocked since the last look.
    void ApplyBlocks();
    void NoteAsRun(const QString& Event, const QString& Detail);
    QString FinalCounts() const;
    void UpdatePane();

    IDataSource* FDataLink = nullptr;
    QString FQuestion;
    QList<TPollOption> FOptions;
    QList<QUuid> FCounted;
    int FCloseAfterSeconds = 0;
    bool FOpen = false;
    QDateTime FClosesAt;
    TPollCount FCount;
    TPollJournal FJournal;
    TMatchNormaliser FNormaliser;
    static constexpr int MaxRememberedTexts = 4096;
    QHash<QString, int> FOptionOfText;
    // The network each counted source's posts came from, for a ban that names only the author.
    QHash<QUuid, QString> FNetworkOfSource;
    // "<GUID>/" of each counted source, the start of its messages' keys.
    QHash<QUuid, QString> FKeyOfSource;
    QString FBlockedSignature;
    bool FChanged = false;
    // Writes the figures at most every UpdateIntervalMs; the tick looks for new blocks and counts down.
    std::unique_ptr<QTimer> FUpdateTimer;
    std::unique_ptr<QTimer> FTickTimer;
    QElapsedTimer FSinceUpdate;
    std::unique_ptr<QTimer> FCloseTimer;
    std::unique_ptr<QObject> FContext;

    QPointer<QWidget> FPane;
    QPointer<QLabel> FStatusLabel;
    QPointer<QPushButton> FOpenButton;
    QPointer<QPushButton> FCloseButton;
};
