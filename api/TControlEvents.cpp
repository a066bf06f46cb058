#include "api/TControlEvents.h"

#include "api/TControlJson.h"
#include "app/TgsHost.h"
#include "content/TContentItem.h"
#include "content/TDataSourceManager.h"
#include "content/TPlaylistManager.h"
#include "content/gsEvents.h"
#include "engine/TContentScene.h"
#include "engine/TPlaybackManager.h"
#include "moderation/TModeration.h"

// The journal's entries of one source, from its notifications.
struct TControlEvents::TSourceListener final : ISourceObserver {
    TSourceListener(TControlEvents* Owner, TBaseDataSource* Source)
        : Owner(Owner)
        , Source(Source)
    {
    }
    TControlEvents* Owner;
    TBaseDataSource* Source;

    void ItemAdded(TContentItem& Item) override { Owner->ItemEvent("item.added", *Source, Item); }
    void ItemStatusChanged(const QString& ItemID) override
    {
        // The item may be gone by now.
        if (TContentItem* item = Source->ByID(ItemID))
            Owner->ItemEvent("item.changed", *Source, *item);
    }
    void ItemRemoved(TContentItem& Item) override
    {
        Owner->FJournal.ForgetItem(*Source, Item.ID());
        Owner->Raise(QJsonObject { { "type", "item.removed" }, { "source", ControlJson::SourceID(*Source) },
            { "item", Item.ID() } });
    }
    void NextItemChanged() override
    {
        const TContentItem* next = Source->NextItem();
        Owner->Raise(QJsonObject { { "type", "next.changed" }, { "source", ControlJson::SourceID(*Source) },
            { "next", next ? QJsonValue(next->ID()) : QJsonValue::Null } });
    }
    void AutoPlayChanged() override
    {
        Owner->Raise(QJsonObject { { "type", "autoplay.changed" },
            { "source", ControlJson::SourceID(*Source) }, { "autoplay", Source->AutoPlay() } });
    }
    void FeedHealthChanged() override
    {
        Owner->Raise(QJsonObject { { "type", "health.changed" }, { "source", ControlJson::SourceID(*Source) },
            { "health", ControlJson::Health(*Source) } });
    }
};

TControlEvents::TControlEvents(TgsHost& Host, TModeration* Moderation)
    : FHost(Host)
    , FModeration(Moderation)
{
    if (TDataSourceManager* sources = FHost.DataSourceManager()) {
        sources->EventLinks()->Add(TEventLink::Of<&TControlEvents::OnDataSourcesEvent>(this));
        for (int i = 0; i < sources->Count(); ++i)
            Follow(sources->Item(i));
    }
    if (TPlaylistManager* playlists = FHost.PlaylistManager()) {
        playlists->EventLinks()->Add(TEventLink::Of<&TControlEvents::OnPlaylistsEvent>(this));
        for (int i = 0; i < playlists->Count(); ++i)
            Follow(playlists->Item(i));
    }
    if (TPlaybackManager* playback = FHost.PlaybackManager())
        playback->EventLinks()->Add(TEventLink::Of<&TControlEvents::OnPlaybackEvent>(this));
    if (TModeration* moderation = FModeration)
        moderation->AsRun().EventLinks()->Add(TEventLink::Of<&TControlEvents::OnAsRunEvent>(this));
}

TControlEvents::~TControlEvents()
{
    if (TModeration* moderation = FModeration)
        moderation->AsRun().EventLinks()->Remove(TEventLink::Of<&TControlEvents::OnAsRunEvent>(this));
    if (TPlaybackManager* playback = FHost.PlaybackManager())
        playback->EventLinks()->Remove(TEventLink::Of<&TControlEvents::OnPlaybackEvent>(this));
    if (TPlaylistManager* playlists = FHost.PlaylistManager())
        playlists->EventLinks()->Remove(TEventLink::Of<&TControlEvents::OnPlaylistsEvent>(this));
    if (TDataSourceManager* sources = FHost.DataSourceManager())
        sources->EventLinks()->Remove(TEventLink::Of<&TControlEvents::OnDataSourcesEvent>(this));
    while (!FListeners.empty())
        Unfollow(FListeners.begin()->first);
}

void TControlEvents::Follow(TBaseDataSource* Source)
{
    auto listener = std::make_unique<TSourceListener>(this, Source);
    Source->AddObserver(listener.get());
    FListeners[Source] = std::move(listener);
}

void TControlEvents::Unfollow(TBaseDataSource* Source)
{
    const auto found = FListeners.find(Source);
    if (found == FListeners.end())
        return;
    Source->RemoveObserver(found->second.get());
    FListeners.erase(found);
}

void TControlEvents::Raise(QJsonObject Event)
{
    emit Raised(FJournal.Record(std::move(Event)));
}

void TControlEvents::ItemEvent(const char* Type, TBaseDataSource& Source, const TContentItem& Item)
{
    FJournal.SetItemCounter(Source, Item.ID(), FJournal.Counter() + 1);
    Raise(QJsonObject { { "type", Type }, { "source", ControlJson::SourceID(Source) },
        { "item", ControlJson::Item(Source, Item, FJournal, FModeration) } });
}

void TControlEvents::OnDataSourcesEvent(int State, void* Data)
{
    if (State == evDataSourceAdded || State == evDataSourceDeleted)
        SourceListChanged(static_cast<TLiveDataSource*>(Data), State == evDataSourceAdded);
}

void TControlEvents::OnPlaylistsEvent(int State, void* Data)
{
    if (State == evPlaylistAdded || State == evPlaylistDeleted)
        SourceListChanged(static_cast<TPlaylist*>(Data), State == evPlaylistAdded);
}

void TControlEvents::SourceListChanged(TBaseDataSource* Source, bool Added)
{
    if (Added) {
        Follow(Source);
        Raise(QJsonObject { { "type", "source.added" }, { "source", ControlJson::Source(*Source) } });
    } else {
        Unfollow(Source);
        Raise(QJsonObject { { "type", "source.removed" }, { "source", ControlJson::SourceID(*Source) } });
    }
}

void TControlEvents::OnPlaybackEvent(int State, void* Data)
{
    if (State != evItemOnAir && State != evItemOffAir)
        return;
    const auto* notice = static_cast<const TAirNotice*>(Data);
    QJsonObject event = ControlJson::OnAir(*notice->Record);
    event.insert("type", State == evItemOnAir ? "onair" : "offair");
    event.insert("scene", notice->Scene->SceneName());
    Raise(event);
}

void TControlEvents::OnAsRunEvent(int State, void* Data)
{
    if (State != evAsRunEntry)
        return;
    const auto* entry = static_cast<const TAsRunEntry*>(Data);
    // Air changes come from the playback manager; the rest are decisions.
    if (entry->Event == u"on air" || entry->Event == u"off air")
        return;
    // "poll open" becomes "poll.open": a poll's state is no decision about an item.
    if (entry->Event.startsWith(u"poll ")) {
        Raise(QJsonObject { { "type", QString(entry->Event).replace(QLatin1Char(' '), QLatin1Char('.')) },
            { "sourceName", entry->Source }, { "question", entry->Text }, { "detail", entry->Detail } });
        return;
    }
    Raise(QJsonObject { { "type", "decision" }, { "decision", entry->Event }, { "sourceName", entry->Source },
        { "item", entry->ItemID }, { "author", entry->Author }, { "detail", entry->Detail } });
}
