#pragma once
// The program's three saved files written through the program's own code, for the tests of
// failing saves and damaged files. Each writes into the current application folder.
#include "content/TContentItem.h"
#include "content/TDataSourceFactories.h"
#include "content/TDataSourceManager.h"
#include "content/TLiveDataSource.h"
#include "content/TPlaylist.h"
#include "content/TPlaylistManager.h"
#include "content/TgvConfigData.h"

#include <QUuid>

namespace reliabilitytest {

// "Sources.xml" with Count live data sources; false when the save failed.
inline bool SaveSources(int Count)
{
    TDataSourceManager manager(nullptr);
    for (int i = 0; i < Count; ++i) {
        TLiveDataSource* source = manager.Factories()->ByUID(FourCCToUID("MASS"))->CreateDataSource();
        source->SetName(QStringLiteral("Source %1").arg(i));
        source->SetDescription(QStringLiteral("the evening show's wall of posts, number %1").arg(i));
        manager.AddDataSource(source);
    }
    return manager.SaveDataSources();
}

// "Playlists.xml" with one playlist of Count items.
inline bool SavePlaylist(int Count)
{
    TPlaylistManager manager(nullptr);
    auto* playlist = new TPlaylist(&manager);
    playlist->SetName(QStringLiteral("Lower thirds"));
    manager.Add(playlist);
    for (int i = 0; i < Count; ++i) {
        auto* item = new TContentItem;
        item->SetID(QStringLiteral("post%1").arg(i));
        item->AddField(QStringLiteral("text"), QStringLiteral("Words on air, <%1> & more").arg(i), ftText);
        item->AddField(QStringLiteral("name"), QStringLiteral("Viewer %1").arg(i), ftText);
        playlist->Add(item);
    }
    return manager.SavePlaylists();
}

// "Config.xml" with Count GPI rules.
inline bool SaveRules(int Count)
{
    TgvConfigData config;
    for (int i = 0; i < Count; ++i) {
        auto* rule = new TGPIItem;
        rule->SetAction(gaAdvance);
        rule->SetBoard(1 + i % 4);
        rule->SetPin(1 + i % 8);
        rule->SetDataSource(QUuid::createUuid());
        config.AddGPIItem(rule);
    }
    return config.SaveConfiguration();
}

} // namespace reliabilitytest
