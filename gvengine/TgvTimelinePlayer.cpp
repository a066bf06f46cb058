/*
 * Moves a position one frame per tick towards the end of a range, registering with the runtime's
 * clock only while playing.
 */
#include "gvengine/TgvTimelinePlayer.h"

#include <algorithm>

TgvTimelinePlayer::TgvTimelinePlayer(
    std::shared_ptr<TgvRuntime> Runtime, double Length, std::function<void()> OnEnded)
    : FRuntime(std::move(Runtime))
    , FLength(Length)
    , FOnEnded(std::move(OnEnded))
{
}

TgvTimelinePlayer::~TgvTimelinePlayer()
{
    FRuntime->Unregister(this);
}

void TgvTimelinePlayer::SetPosition(double Frame)
{
    FPosition = std::clamp(Frame, 0.0, FLength);
    FPlaying = false;
    FRuntime->Unregister(this);
    FStamp = FRuntime->NextStamp();
}

bool TgvTimelinePlayer::Play(double From, double To, bool Loop)
{
    const auto inside = [this](double Frame) { return Frame >= 0 && Frame <= FLength; };
    if (!inside(From) || !inside(To))
        return false;
    FPosition = FFrom = From;
    FTo = To;
    FLoop = Loop;
    FPlaying = true;
    FStamp = FRuntime->NextStamp();
    FRuntime->Register(this);
    return true;
}

void TgvTimelinePlayer::CopyFrom(const TgvTimelinePlayer& Other)
{
    FPosition = Other.FPosition;
    FStamp = Other.FStamp;
}

void TgvTimelinePlayer::Advance()
{
    if (!FPlaying)
        return;
    // Clamping lands exactly on FTo, even for fractional ranges, so the comparison below is
    // reliable. Playing 10 to 12 gives 11, then 12 and the end; looped, it gives 11, 10, 11,
    // because the end is replaced at once.
    FPosition = FTo >= FFrom ? std::min(FPosition + 1, FTo) : std::max(FPosition - 1, FTo);
    if (FPosition != FTo)
        return;
    if (FLoop && FFrom != FTo) {
        FPosition = FFrom;
        return;
    }
    FPlaying = false;
    FRuntime->Unregister(this);
    // Called last, with the player already stopped, so the callback may start a new range.
    FOnEnded();
}
