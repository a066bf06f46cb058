#pragma once
#include "engine/api/gvEngineApi.h"
#include "gvengine/TgvProjectDef.h"

#include <QJsonArray>
#include <QRectF>
#include <deque>
#include <vector>

class TgvScene;
class TgvPaintList;

// The run of a crawl or roll: member instances queued one after another, moving through the
// group's run area on the frame clock (a crawl from right to left, a roll from bottom to top).
class TgvGroupRun {
public:
    explicit TgvGroupRun(const TgvGroupDef& Def);

    struct TChange {
        gvPtr<TgvScene> Member;
        int State; // gvMemberStateOnAir / gvMemberStateOffAir
    };

    // Queues Member behind the last one (or at the area's edge when the run is empty).
    void Append(const gvPtr<TgvScene>& Member);
    void Clear();
    void Start() { FRunning = true; }
    void Stop() { FRunning = false; }
    bool Running() const { return FRunning; }
    void SetRepeat(bool Repeat) { FRepeat = Repeat; }

    // Moves every member one frame through an area of AreaLength along the run's direction and
    // reports who entered and who left, in order.
    std::vector<TChange> Advance(double AreaLength);
    // Adds the members inside Area (design pixels), clipped to it, to List.
    void Paint(TgvPaintList& List, const QRectF& Area) const;
    // The members Paint draws at Opacity, for the output's description: each one's origin and items.
    QJsonArray Describe(const QRectF& Area, double Opacity) const;

private:
    struct TEntry {
        gvPtr<TgvScene> Member;
        double StartAt; // travel at which the member's leading edge reaches the area
        double Extent; // its length along the run, gap included
        bool Entered = false;
    };

    // Where an entered member's design origin lies now.
    QPointF Origin(const TEntry& Entry, const QRectF& Area) const;

    int FKind;
    double FSpeed;
    double FGap;
    bool FRepeat = false;
    bool FRunning = false;
    double FTravel = 0;
    std::deque<TEntry> FEntries;
};
