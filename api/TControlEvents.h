#pragma once
#include "api/TChangeJournal.h"

#include <QJsonObject>
#include <QObject>

#include <map>
#include <memory>

class TBaseDataSource;
class TgsHost;
class TModeration;

// Turns what happens in the program into the control API's events: items added, changed and
// removed, on air and off air per scene, autoplay, health and cue changes, sources and playlists
// coming and going, and the moderation decisions of the as-run log. Each event is stamped by the
// journal and then emitted. Follows every source and playlist of the host from construction to
// destruction. Main thread only.
class TControlEvents : public QObject {
    Q_OBJECT
public:
    TControlEvents(TgsHost& Host, TModeration* Moderation);
    ~TControlEvents() override;

    // The moderation whose decisions and as-run lines are served; nullptr when there is none.
    TModeration* Moderation() const { return FModeration; }
    TChangeJournal& Journal() { return FJournal; }
    const TChangeJournal& Journal() const { return FJournal; }

signals:
    // A stamped event: "type", "counter" and what the type carries.
    void Raised(const QJsonObject& Event);

private:
    struct TSourceListener;

    void Follow(TBaseDataSource* Source);
    void Unfollow(TBaseDataSource* Source);
    void OnDataSourcesEvent(int State, void* Data);
    void OnPlaylistsEvent(int State, void* Data);
    // A source or playlist was added to its manager, or is about to be deleted.
    void SourceListChanged(TBaseDataSource* Source, bool Added);
    void OnPlaybackEvent(int State, void* Data);
    void OnAsRunEvent(int State, void* Data);
    void ItemEvent(const char* Type, TBaseDataSource& Source, const class TContentItem& Item);
    void Raise(QJsonObject Event);

    TgsHost& FHost;
    TModeration* FModeration;
    TChangeJournal FJournal;
    std::map<TBaseDataSource*, std::unique_ptr<TSourceListener>> FListeners;
};
