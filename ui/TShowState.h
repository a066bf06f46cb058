#pragma once
#include <QList>
#include <QString>
#include <QUuid>

// What comes back after a restart beside the lists and the docking layout: each rundown's
// playback controls and cued item, and whether the engine's output window was open. It lives in
// "data/Docking.add" as children of its "settings" element, which an older program ignores.
struct TShowState {
    struct TRundown {
        QUuid GUID;
        // A playlist's GUID is new at every start, so a playlist is found again by its place in
        // the list and its name; -1 for a data source.
        int PlaylistIndex = -1;
        QString Name;
        bool PlaybackEnabled = false;
        // The cued item's ID; empty when nothing was cued.
        QString CuedItemID;
    };
    QList<TRundown> Rundowns;
    bool OutputWindowOpen = false;

    // Writes "settings" (version 1) with the show's children to FileName; false when it cannot
    // be written (the previous file stays whole).
    bool Save(const QString& FileName) const;
    // What FileName holds; an empty state when it is missing, damaged or of another kind.
    static TShowState Load(const QString& FileName);
};
