/*
 * Exposes one timeline of a scene as a controllable animation. Position and playback go to the
 * player, sinks are kept by the event source, and the play callback runs before the player starts.
 */
#pragma once
#include "gvengine/TgvEventSource.h"
#include "gvengine/TgvTimelinePlayer.h"

#include <functional>

// A named animation of one scene instance.
class TgvAnimController : public TgvObject<IgvAnimController> {
public:
    TgvAnimController(std::shared_ptr<TgvRuntime> Runtime, std::shared_ptr<const TgvSceneDef> Scene,
        const TgvTimelineDef& Def);

    int Advise(const QUuid& IID, const gvPtr<IgvEventSink>& Sink) override
    {
        return FEvents.Advise(IID, Sink);
    }
    bool Unadvise(int Cookie) override { return FEvents.Unadvise(Cookie); }
    QString GetName() override { return FDef.Name; }
    void SetPosition(double Frame) override { FPlayer.SetPosition(Frame); }
    double GetPosition() override { return FPlayer.Position(); }
    // The fraction is dropped, so a length of 49.5 frames reports 49, while the player is given
    // the full value.
    int GetLength() override { return int(FDef.Length); }
    bool PlayRange(double From, double To, bool Loop) override;
    // Called with the animation's name whenever it is told to play (the owning scene's program log).
    void SetOnPlay(std::function<void(const QString&)> OnPlay) { FOnPlay = std::move(OnPlay); }

    const TgvTimelineDef& Def() const { return FDef; }
    const TgvTimelinePlayer& Player() const { return FPlayer; }
    TgvTimelinePlayer& Player() { return FPlayer; }

private:
    std::shared_ptr<TgvRuntime> FRuntime;
    std::shared_ptr<const TgvSceneDef> FScene; // keeps FDef alive
    // A reference, not a copy: the definition passed in must belong to the scene passed with it,
    // or nothing here keeps it alive.
    const TgvTimelineDef& FDef;
    TgvEventSource FEvents;
    TgvTimelinePlayer FPlayer;
    std::function<void(const QString&)> FOnPlay;
};
