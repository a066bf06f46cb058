#include "team/TTeamRecord.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString TimeFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ");

QString TimeText(const QDateTime& Time)
{
    return Time.toUTC().toString(TimeFormat);
}

QDateTime TimeOf(const QJsonValue& Value)
{
    QDateTime time = QDateTime::fromString(Value.toString(), TimeFormat);
    time.setTimeSpec(Qt::UTC);
    return time;
}

} // namespace

QByteArray TTeamRecord::ToLine() const
{
    QJsonObject json { { QStringLiteral("id"), Id }, { QStringLiteral("seat"), Seat },
        { QStringLiteral("made"), TimeText(Made) }, { QStringLiteral("offline"), Offline } };
    if (const TModerationDecision* decision = Decision()) {
        json.insert(QStringLiteral("kind"), decision->Kind);
        json.insert(QStringLiteral("network"), decision->Network);
        json.insert(QStringLiteral("subject"), decision->Subject);
        json.insert(QStringLiteral("value"), decision->Value);
        json.insert(QStringLiteral("who"), decision->Who);
    } else if (const TAsRunEntry* entry = AsRun()) {
        json.insert(QStringLiteral("asrun"),
            QJsonObject { { QStringLiteral("time"), TimeText(entry->Time) },
                { QStringLiteral("event"), entry->Event }, { QStringLiteral("scene"), entry->Scene },
                { QStringLiteral("source"), entry->Source }, { QStringLiteral("item"), entry->ItemID },
                { QStringLiteral("author"), entry->Author }, { QStringLiteral("text"), entry->Text },
                { QStringLiteral("takenBy"), entry->TakenBy }, { QStringLiteral("detail"), entry->Detail } });
    }
    return QJsonDocument(json).toJson(QJsonDocument::Compact);
}

std::optional<TTeamRecord> TTeamRecord::FromLine(const QByteArray& Line)
{
    QJsonParseError error;
    const QJsonObject json = QJsonDocument::fromJson(Line, &error).object();
    if (error.error != QJsonParseError::NoError || json.value(QStringLiteral("id")).toString().isEmpty())
        return std::nullopt;
    TTeamRecord record;
    record.Id = json.value(QStringLiteral("id")).toString();
    record.Seat = json.value(QStringLiteral("seat")).toString();
    record.Made = TimeOf(json.value(QStringLiteral("made")));
    record.Offline = json.value(QStringLiteral("offline")).toBool();
    if (json.contains(QStringLiteral("asrun"))) {
        const QJsonObject row = json.value(QStringLiteral("asrun")).toObject();
        TAsRunEntry entry;
        entry.Time = TimeOf(row.value(QStringLiteral("time")));
        entry.Event = row.value(QStringLiteral("event")).toString();
        entry.Scene = row.value(QStringLiteral("scene")).toString();
        entry.Source = row.value(QStringLiteral("source")).toString();
        entry.ItemID = row.value(QStringLiteral("item")).toString();
        entry.Author = row.value(QStringLiteral("author")).toString();
        entry.Text = row.value(QStringLiteral("text")).toString();
        entry.TakenBy = row.value(QStringLiteral("takenBy")).toString();
        entry.Detail = row.value(QStringLiteral("detail")).toString();
        record.Content = entry;
    } else {
        TModerationDecision decision;
        decision.Id = record.Id;
        decision.Seat = record.Seat;
        decision.Time = record.Made;
        decision.Offline = record.Offline;
        decision.Kind = json.value(QStringLiteral("kind")).toString();
        decision.Network = json.value(QStringLiteral("network")).toString();
        decision.Subject = json.value(QStringLiteral("subject")).toString();
        decision.Value = json.value(QStringLiteral("value")).toString();
        decision.Who = json.value(QStringLiteral("who")).toString();
        record.Content = decision;
    }
    return record;
}
