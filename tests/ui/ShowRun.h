#pragma once
#include "content/TDataSourceFactories.h"
#include "content/TDataSourceManager.h"
#include "content/TLiveDataSource.h"
#include "content/TPlaylist.h"
#include "content/TPlaylistManager.h"
#include "feeds/TFeedSource.h"
#include "moderation/TModeration.h"
#include "tests/support/TestHost.h"
#include "ui/TfrmDataSources.h"
#include "ui/TfrmMain.h"
#include "ui/TfrmPlaylists.h"
#include "ui/TfrmRundown.h"

#include <QByteArray>
#include <QStringList>
#include <QUrl>

#include <memory>

namespace gvtest {

// A Mass Relevance answer holding one post per ID.
inline QByteArray FeedAnswer(const QStringList& IDs)
{
    QByteArray body = "<statuses>";
    for (const QString& id : IDs)
        body += "<status><id>" + id.toUtf8() + "</id><text>Post " + id.toUtf8()
            + "</text><user><name>Fan</name></user></status>";
    return body + "</statuses>";
}

// One run of the program in the application folder of the moment: a host over the demo engine
// project (clock stopped), the moderation, the main window loaded and brought back as the
// start-up does. A second run over the same folder is a restart.
struct TShowRun {
    std::unique_ptr<TTestHost> Host = std::make_unique<TTestHost>();
    // Made before the lists load, as at start-up, so every item and take goes through it.
    std::unique_ptr<TModeration> Moderation = std::make_unique<TModeration>(*Host);
    std::unique_ptr<TfrmMain> Main = std::make_unique<TfrmMain>(Moderation.get());
    std::unique_ptr<TfrmDataSources> DataSources
        = std::make_unique<TfrmDataSources>(Host->DataSourceManager());
    std::unique_ptr<TfrmPlaylists> Playlists = std::make_unique<TfrmPlaylists>(Host->PlaylistManager());

    TShowRun()
    {
        Main->Init(DataSources.get(), Playlists.get());
        Main->RestoreShow();
        Main->show();
    }
    ~TShowRun()
    {
        Main.reset();
        DataSources.reset();
        Playlists.reset();
        Moderation.reset();
        Host.reset();
    }
    TPlaylist* Playlist(const QString& Name) const
    {
        for (int i = 0; i < Host->PlaylistManager()->Count(); ++i)
            if (Host->PlaylistManager()->Item(i)->Name() == Name)
                return Host->PlaylistManager()->Item(i);
        return nullptr;
    }
    TLiveDataSource* Source(const QString& Name) const
    {
        for (int i = 0; i < Host->DataSourceManager()->Count(); ++i)
            if (Host->DataSourceManager()->Item(i)->Name() == Name)
                return Host->DataSourceManager()->Item(i);
        return nullptr;
    }
    // A live source reading the feed at Url, refreshing once at once (and then hourly).
    TLiveDataSource* AddFeed(const QString& Name, const QUrl& Url) const
    {
        TLiveDataSource* source
            = Host->DataSourceManager()->Factories()->ByUID(FourCCToUID("MASS"))->CreateDataSource();
        source->SetName(Name);
        auto* plugin = dynamic_cast<TFeedSource*>(source->Source.get());
        plugin->Config().SetURL(Url.toString());
        plugin->Config().SetRefreshRate(3600);
        Host->DataSourceManager()->AddDataSource(source);
        source->SetAutoRefresh(true);
        return source;
    }
    TfrmRundown* RundownOf(const TBaseDataSource* Source) const
    {
        return static_cast<TfrmRundown*>(Source->Form());
    }
};

} // namespace gvtest
