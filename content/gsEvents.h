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
    // An item went on air, or off air (data: TAirNotice); raised on the playback manager's links.
    evItemOnAir = 65,
    evItemOffAir = 66,
    // A gate kept an item off air (data: TTakeRefusal); raised on the host's item gates' links.
    evTakeRefused = 67,
    // The as-run log wrote an entry (data: TAsRunEntry); raised on the as-run log's links.
    evAsRunEntry = 68,
    // A source's scene or fit policies changed (no data); raised on the source's own links.
    evSourceSetupChanged = 69,
    // Fit checks of a source's items came in (no data); raised on the source's own links.
    evFitChecked = 70,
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
