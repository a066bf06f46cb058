#pragma once
#include "gvengine/TgvRuntime.h"

#include <functional>
#include <memory>

// The play head of an animation controller or a scene director: a position on a timeline that
// the frame clock moves one frame per tick while a range plays.
class TgvTimelinePlayer : public TgvClocked {
public:
    TgvTimelinePlayer(std::shared_ptr<TgvRuntime> Runtime, double Length, std::function<void()> OnEnded);
    ~TgvTimelinePlayer();
    TgvTimelinePlayer(const TgvTimelinePlayer&) = delete;
    TgvTimelinePlayer& operator=(const TgvTimelinePlayer&) = delete;

    // Moves to Frame (clamped) and stops.
    void SetPosition(double Frame);
    // Starts at From towards To; false (nothing changes) when either lies outside 0..length.
    bool Play(double From, double To, bool Loop);
    // Takes position and stamp of Other, not playing.
    void CopyFrom(const TgvTimelinePlayer& Other);

    double Position() const { return FPosition; }
    double Length() const { return FLength; }
    bool Playing() const { return FPlaying; }
    // When a client last moved it; 0 when never.
    quint64 Stamp() const { return FStamp; }

    void Advance() override;

private:
    std::shared_ptr<TgvRuntime> FRuntime;
    double FLength;
    std::function<void()> FOnEnded;
    double FPosition = 0;
    double FFrom = 0;
    double FTo = 0;
    bool FLoop = false;
    bool FPlaying = false;
    quint64 FStamp = 0;
};
