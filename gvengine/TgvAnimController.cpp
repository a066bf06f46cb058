/*
 * Starts playback through the timeline player and turns the player's end callback into a state
 * change event for the advised sinks.
 */
#include "gvengine/TgvAnimController.h"

TgvAnimController::TgvAnimController(
    std::shared_ptr<TgvRuntime> Runtime, std::shared_ptr<const TgvSceneDef> Scene, const TgvTimelineDef& Def)
    : FRuntime(Runtime)
    , FScene(std::move(Scene))
    , FDef(Def)
    , FEvents(DIID_IgvAnimControllerEvents)
    , FPlayer(Runtime, Def.Length, [this] {
        // The posted call holds this reference, so the controller still exists when the event is
        // raised.
        gvPtr<IgvAnimController> self(this);
        FRuntime->Post([self, this] {
            FEvents.Raise(DISPID_gvStateChange, { QVariant::fromValue(self), gvAnimStateEnded });
        });
    })
{
}

bool TgvAnimController::PlayRange(double From, double To, bool Loop)
{
    if (FOnPlay)
        FOnPlay(FDef.Name);
    return FPlayer.Play(From, To, Loop);
}
