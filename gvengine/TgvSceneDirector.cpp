/*
 * Turns play requests into player ranges and builds block objects on demand. A request is reported
 * through the play callback, adapted to the play mode and handed to the player. When a range ends,
 * the player calls the lambda given in the constructor, which leaves the state change event to the
 * runtime's Post.
 */
#include "gvengine/TgvSceneDirector.h"

TgvDirectorBlock::TgvDirectorBlock(std::shared_ptr<const TgvSceneDef> Scene, const TgvBlockDef& Def)
    : FScene(std::move(Scene))
    , FDef(Def)
{
}

bool TgvDirectorBlock::GetChild(const QString& Name, gvPtr<IgvDirectorBlock>& Child)
{
    Child.reset();
    for (const TgvBlockDef& child : FDef.Children)
        if (child.Name.compare(Name, Qt::CaseInsensitive) == 0) {
            Child = gvPtr<IgvDirectorBlock>(new TgvDirectorBlock(FScene, child));
            return true;
        }
    return false;
}

TgvSceneDirector::TgvSceneDirector(
    std::shared_ptr<TgvRuntime> Runtime, std::shared_ptr<const TgvSceneDef> Scene)
    : FRuntime(Runtime)
    , FScene(std::move(Scene))
    , FEvents(DIID_IgvSceneDirectorEvents)
    , FPlayer(Runtime, FScene->Director.Length, [this] {
        // The posted closure holds a reference, so the director still exists when the event is
        // raised.
        gvPtr<IgvSceneDirector> self(this);
        FRuntime->Post([self, this] {
            FEvents.Raise(DISPID_gvStateChange, { QVariant::fromValue(self), gvDirectorStateStopped });
        });
    })
{
}

bool TgvSceneDirector::PlayRange(double From, double To, bool Loop)
{
    // Reported before the range is checked, so a refused request reaches the callback too.
    if (FOnPlay)
        FOnPlay(QStringLiteral("director %1-%2").arg(From).arg(To));
    // Forward only: a backward range lands on its end at the next tick, as a cut would.
    if (From > To && FPlayMode == gvPlayModeForward)
        return From <= FPlayer.Length() && FPlayer.Play(To, To, false);
    return FPlayer.Play(From, To, Loop);
}

void TgvSceneDirector::SetPlayMode(int Mode)
{
    // An unknown mode is ignored and the current one stays.
    if (Mode == gvPlayModeForward || Mode == gvPlayModeBothWays)
        FPlayMode = Mode;
}

bool TgvSceneDirector::GetBlock(int Index, gvPtr<IgvDirectorBlock>& Block)
{
    Block.reset();
    if (Index < 0 || Index >= GetBlockCount())
        return false;
    Block = gvPtr<IgvDirectorBlock>(new TgvDirectorBlock(FScene, FScene->Blocks[Index]));
    return true;
}
