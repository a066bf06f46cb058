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

struct TControlEvents::TSourceListener {
    TControlEvents* Owner;
    TBaseDataSource* Source;
    void OnEvent(int State, void* Data) { Owner->OnSourceEvent(*Source, State, Data); }
    TEventLink Link() { return TEventLink::Of<&TSourceListener::OnEvent>(this); }
};

TControlEvents::TControlEvents(TgsHost& Host)
    : FHost(Host)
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
    if (TModeration* moderation = TModeration::Instance())
        moderation->AsRun().EventLinks()->Add(TEventLink::Of<&TControlEvents::OnAsRunEvent>(this));
}

TControlEvents::~TControlEvents()
{
    if (TModeration* moderation = TModeration::Instance())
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
    auto listener = std::make_unique<TSourceListener>(TSourceListener { this, Source });
    Source->EventLinks()->Add(listener->Link());
    FListeners[Source] = std::move(listener);
}

void TControlEvents::Unfollow(TBaseDataSource* Source)
{
    const auto found = FListeners.find(Source);
    if (found == FListeners.end())
        return;
    Source->EventLinks()->Remove(found->second->Link());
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
        { "item", ControlJson::Item(Source, Item, FJournal) } });
}

void TControlEvents::OnSourceEvent(TBaseDataSource& Source, int State, void* Data)
{
    const QString source = ControlJson::SourceID(Source);
    switch (State) {
    case evItemAdded:
        ItemEvent("item.added", Source, *static_cast<const TContentItem*>(Data));
        break;
    case evItemStatusChanged:
        // The carrier holds only the item's ID; the item may be gone by now.
        if (TContentItem* item = Source.ByID(static_cast<const TContentItem*>(Data)->ID()))
            ItemEvent("item.changed", Source, *item);
        break;
    case evItemRemoved: {
        const QString id = static_cast<const TContentItem*>(Data)->ID();
        FJournal.ForgetItem(Source, id);
        Raise(QJsonObject { { "type", "item.removed" }, { "source", source }, { "item", id } });
        break;
    }
    case evNextItemChanged: {
        const TContentItem* next = Source.NextItem();
        Raise(QJsonObject { { "type", "next.changed" }, { "source", source },
            { "next", next ? QJsonValue(next->ID()) : QJsonValue::Null } });
        break;
    }
    case evAutoPlayChanged:
        Raise(QJsonObject {
            { "type", "autoplay.changed" }, { "source", source }, { "autoplay", Source.AutoPlay() } });
        break;
    case evFeedHealthChanged:
        Raise(QJsonObject {
            { "type", "health.changed" }, { "source", source }, { "health", ControlJson::Health(Source) } });
        break;
    default:
        break;
    }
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
    Raise(QJsonObject { { "type", "decision" }, { "decision", entry->Event }, { "sourceName", entry->Source },
        { "item", entry->ItemID }, { "author", entry->Author }, { "detail", entry->Detail } });
}
