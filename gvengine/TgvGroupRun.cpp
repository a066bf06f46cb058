#include "gvengine/TgvGroupRun.h"

#include "gvengine/TgvPaintList.h"

#include "gvengine/TgvScene.h"

#include <QJsonObject>
#include <algorithm>

TgvGroupRun::TgvGroupRun(const TgvGroupDef& Def)
    : FKind(Def.Kind)
    , FSpeed(Def.Speed)
    , FGap(Def.Gap)
{
}

void TgvGroupRun::Append(const gvPtr<TgvScene>& Member)
{
    const QSizeF size = Member->ContentSize();
    const double extent = (FKind == gvGroupCrawl ? size.width() : size.height()) + FGap;
    double startAt = FTravel;
    if (!FEntries.empty())
        startAt = std::max(startAt, FEntries.back().StartAt + FEntries.back().Extent);
    FEntries.push_back({ Member, startAt, extent });
}

void TgvGroupRun::Clear()
{
    FEntries.clear();
    FTravel = 0;
}

std::vector<TgvGroupRun::TChange> TgvGroupRun::Advance(double AreaLength)
{
    std::vector<TChange> changes;
    if (!FRunning)
        return changes;
    FTravel += FSpeed;
    std::vector<gvPtr<TgvScene>> again;
    for (auto it = FEntries.begin(); it != FEntries.end();) {
        const double travelled = FTravel - it->StartAt;
        if (!it->Entered && travelled > 0) {
            it->Entered = true;
            changes.push_back({ it->Member, gvMemberStateOnAir });
        }
        // The gap behind a member belongs to it, so it has left once its trailing edge is out.
        if (it->Entered && travelled >= AreaLength + it->Extent - FGap) {
            changes.push_back({ it->Member, gvMemberStateOffAir });
            if (FRepeat)
                again.push_back(it->Member);
            it = FEntries.erase(it);
        } else {
            ++it;
        }
    }
    for (const gvPtr<TgvScene>& member : again)
        Append(member);
    return changes;
}

void TgvGroupRun::Paint(TgvPaintList& List, const QRectF& Area) const
{
    List.Save();
    List.ClipRect(Area);
    for (const TEntry& entry : FEntries) {
        if (!entry.Entered)
            continue;
        List.Save();
        List.Translate(Origin(entry, Area));
        entry.Member->Paint(List, entry.Member->DirectorPosition());
        List.Restore();
    }
    List.Restore();
}

QPointF TgvGroupRun::Origin(const TEntry& Entry, const QRectF& Area) const
{
    const double travelled = FTravel - Entry.StartAt;
    return FKind == gvGroupCrawl ? QPointF(Area.right() - travelled, Area.top())
                                 : QPointF(Area.left(), Area.bottom() - travelled);
}

QJsonArray TgvGroupRun::Describe(const QRectF& Area, double Opacity) const
{
    QJsonArray members;
    for (const TEntry& entry : FEntries) {
        if (!entry.Entered)
            continue;
        const QPointF origin = Origin(entry, Area);
        members.append(QJsonObject { { "x", origin.x() }, { "y", origin.y() },
            { "items", entry.Member->Describe(entry.Member->DirectorPosition(), Opacity) } });
    }
    return members;
}
