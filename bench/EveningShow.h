#pragma once
// The playlist the benchmarks play from: posts of an evening show in the lower third.
#include "content/TContentItem.h"
#include "content/TPlaylist.h"
#include "content/TPlaylistManager.h"

// A playlist of Count posts owned by Manager; with Avatar each post has an empty picture field too.
inline TPlaylist* AddEveningShow(TPlaylistManager* Manager, int Count, bool Avatar = false)
{
    auto* show = new TPlaylist(Manager);
    Manager->Add(show);
    for (int i = 0; i < Count; ++i) {
        auto* item = new TContentItem;
        item->SetID(QString::number(i));
        item->AddField("name", QStringLiteral("Name %1").arg(i), ftText);
        item->AddField("screenname", QStringLiteral("@user%1").arg(i), ftText);
        item->AddField("text", QStringLiteral("A post of the evening show number %1").arg(i), ftText);
        if (Avatar)
            item->AddField("avatar", QString(), ftImage);
        show->Add(item);
    }
    return show;
}
