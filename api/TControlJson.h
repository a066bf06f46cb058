#pragma once
#include <QJsonObject>
#include <QString>

class TBaseDataSource;
class TContentItem;
class TChangeJournal;
class TModeration;
struct TOnAirRecord;

// How the control API shows the program's things in JSON. Main thread.
namespace ControlJson {

// The ID of a source or playlist in paths: its GUID without braces, in lower case.
QString SourceID(const TBaseDataSource& Source);
// Name, kind ("source" or "playlist"), type, autoplay, scene, health, counts and the cued item.
QJsonObject Source(const TBaseDataSource& Source);
// ID, fields, state, approval, play count, floated, and the change counter of its last change.
QJsonObject Item(const TBaseDataSource& Source, const TContentItem& Item, const TChangeJournal& Journal,
    const TModeration* Moderation);
// The health of a live feed; null for a playlist or a plug-in that keeps none.
QJsonValue Health(const TBaseDataSource& Source);
QJsonObject OnAir(const TOnAirRecord& Record);
// "idle", "onair", "cued" or "upnext"; "approved", "pending" or "rejected".
QString StateText(const TContentItem& Item);
QString ApprovalText(const TContentItem& Item);

} // namespace ControlJson
