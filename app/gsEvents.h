#pragma once
// Event codes raised on TEventLinks lists: the one definition of the codes program-wide.
enum : int {
    evResetDocking = 52,
    evAutoPlayChanged = 53,
    evNextItemChanged = 54,
    evItemAdded = 55,
    evItemMoved = 56,
    evItemRemoved = 57,
    evBeginUpdate = 58,
    evEndUpdate = 59,
    evRefreshView = 60,
    evItemStatusChanged = 61,
    evDownloadStatus = 62,
    // A live source's feed health changed (no data); raised on the source's own links.
    evFeedHealthChanged = 63,
    // What a scene shows changed (data: the TContentScene); raised on the playback manager's links.
    evProgramChanged = 64,
    evDataSourceAdded = 76,
    evDataSourceDeleted = 77,
    evSourceNameChanged = 78,
    evShowDataSource = 79,
    evPlaylistAdded = 101,
    evPlaylistDeleted = 102,
    evShowPlaylist = 103,
    evDownloadStarted = 152,
    evDownloadReady = 153,
    evDownloadFailed = 154,
};
