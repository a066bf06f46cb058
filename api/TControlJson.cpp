#include "api/TControlJson.h"

#include "api/TChangeJournal.h"
#include "content/TBaseDataSource.h"
#include "content/TContentItem.h"
#include "content/TLiveDataSource.h"
#include "engine/TContentScene.h"
#include "engine/TPlaybackManager.h"
#include "feeds/TFeedHealth.h"
#include "moderation/TModeration.h"

#include <QJsonArray>

namespace ControlJson {

QString SourceID(const TBaseDataSource& Source)
{
    return Source.GUID().toString(QUuid::WithoutBraces);
}

QString StateText(const TContentItem& Item)
{
    switch (Item.Status()) {
    case csOnAir:
        return QStringLiteral("onair");
    case csCued:
        return QStringLiteral("cued");
    case csUpNext:
        return QStringLiteral("upnext");
    default:
        return QStringLiteral("idle");
    }
}

QString ApprovalText(const TContentItem& Item)
{
    switch (Item.Approval()) {
    case apPending:
        return QStringLiteral("pending");
    case apRejected:
        return QStringLiteral("rejected");
    default:
        return QStringLiteral("approved");
    }
}

QJsonValue Health(const TBaseDataSource& Source)
{
    const auto* live = dynamic_cast<const TLiveDataSource*>(&Source);
    const auto* reporter = live ? dynamic_cast<const IFeedHealthSource*>(live->Source.get()) : nullptr;
    if (!reporter)
        return QJsonValue::Null;
    static const char* const states[] = { "never-refreshed", "healthy", "late", "failing", "rate-limited" };
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const TFeedHealth& health = reporter->Health();
    QJsonObject object { { "state", states[health.StateAt(now, reporter->HealthPeriodMs())] },
        { "text", health.Describe(now, reporter->HealthPeriodMs()) },
        { "consecutiveFailures", health.ConsecutiveFailures() } };
    if (health.LastSuccess().isValid())
        object.insert("lastSuccess", health.LastSuccess().toString(Qt::ISODate));
    if (!health.LastError().isEmpty())
        object.insert("lastError", health.LastError());
    return object;
}

namespace {

// The four characters of a feed's UID, the first in the lowest byte.
QString FourCCText(quint32 UID)
{
    QString text;
    for (int shift = 0; shift < 32; shift += 8)
        text += QChar(char16_t((UID >> shift) & 0xFF));
    return text;
}

// The feed service's own name ("Local File", "Web Feed"), whatever the operator called the source.
QString FeedTypeName(const TLiveDataSource& Source)
{
    return Source.Factory ? Source.Factory->GetName() : QString();
}

} // namespace

QJsonObject Source(const TBaseDataSource& Source)
{
    int pending = 0, rejected = 0, onAir = 0;
    for (int i = 0; i < Source.Count(); ++i) {
        const TContentItem* item = Source.ByIndex(i);
        pending += item->Approval() == apPending;
        rejected += item->Approval() == apRejected;
        onAir += item->Status() == csOnAir;
    }
    const auto* live = dynamic_cast<const TLiveDataSource*>(&Source);
    const TContentScene* scene = Source.Scene();
    const TContentItem* next = Source.NextItem();
    return QJsonObject { { "id", SourceID(Source) }, { "name", Source.Name() },
        { "kind", Source.IsPlaylist() ? QStringLiteral("playlist") : QStringLiteral("source") },
        { "type", live ? FeedTypeName(*live) : QStringLiteral("Playlist") },
        { "fourcc", live && live->FourCC() ? QJsonValue(FourCCText(live->FourCC())) : QJsonValue::Null },
        { "autoplay", Source.AutoPlay() },
        { "scene", scene ? QJsonValue(scene->SceneName()) : QJsonValue::Null },
        { "requiresApproval", Source.Config().RequireApproval }, { "health", Health(Source) },
        { "counts",
            QJsonObject { { "items", Source.Count() }, { "pending", pending },
                { "approved", Source.Count() - pending - rejected }, { "rejected", rejected },
                { "onAir", onAir } } },
        { "next", next ? QJsonValue(next->ID()) : QJsonValue::Null } };
}

QJsonObject Item(const TBaseDataSource& Source, const TContentItem& Item, const TChangeJournal& Journal,
    const TModeration* Moderation)
{
    QJsonObject fields;
    for (int i = 0; i < Item.FieldCount(); ++i) {
        QString name, value;
        TFieldType type;
        Item.GetFieldByIndex(i, name, value, type);
        fields.insert(name, value);
    }
    QJsonObject item { { "id", Item.ID() }, { "fields", fields }, { "state", StateText(Item) },
        { "approval", ApprovalText(Item) }, { "playCount", Item.PlayCount() }, { "floated", Item.Floated() },
        { "picture", Item.IsImageReady() }, { "counter", double(Journal.ItemCounter(Source, Item.ID())) } };
    // Who at another seat of the team decided about it: "blocked by @seat-2, 20:14".
    if (const TModeration* moderation = Moderation)
        if (const QString note = moderation->DecisionNote(Item); !note.isEmpty())
            item.insert("decidedBy", note);
    return item;
}

QJsonObject OnAir(const TOnAirRecord& Record)
{
    return QJsonObject { { "source", Record.Source ? SourceID(*Record.Source) : QString() },
        { "sourceName", Record.SourceName }, { "item", Record.ItemID }, { "author", Record.Author },
        { "screenName", Record.ScreenName }, { "text", Record.Text },
        { "since", Record.Since.toString(Qt::ISODateWithMs) }, { "takenBy", Record.Take.Text() } };
}

} // namespace ControlJson
