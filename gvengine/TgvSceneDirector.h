/*
 * Gives clients a playable timeline for one scene instance and read-only views of the blocks
 * designed on it. Position and play state live in the embedded player, while names, times and
 * children come from the shared design. Block objects hold no state of their own, so asking twice
 * for a block gives two separate objects with the same content.
 */
#pragma once
#include "gvengine/TgvEventSource.h"
#include "gvengine/TgvTimelinePlayer.h"

#include <functional>

// A block of the director's timeline, sharing the scene's design.
class TgvDirectorBlock : public TgvObject<IgvDirectorBlock> {
public:
    TgvDirectorBlock(std::shared_ptr<const TgvSceneDef> Scene, const TgvBlockDef& Def);

    QString GetName() override { return FDef.Name; }
    double GetStart() override { return FDef.Start; }
    double GetDuration() override { return FDef.Duration; }
    int GetChildCount() override { return int(FDef.Children.size()); }
    bool GetChild(const QString& Name, gvPtr<IgvDirectorBlock>& Child) override;

private:
    std::shared_ptr<const TgvSceneDef> FScene;
    // Refers to an element inside the design that FScene keeps alive, so the two members must
    // belong to the same scene.
    const TgvBlockDef& FDef;
};

// The timeline of one scene instance.
class TgvSceneDirector : public TgvObject<IgvSceneDirector> {
public:
    TgvSceneDirector(std::shared_ptr<TgvRuntime> Runtime, std::shared_ptr<const TgvSceneDef> Scene);

    int Advise(const QUuid& IID, const gvPtr<IgvEventSink>& Sink) override
    {
        return FEvents.Advise(IID, Sink);
    }
    bool Unadvise(int Cookie) override { return FEvents.Unadvise(Cookie); }
    // Also stops a running range, without the stopped event that a range played to its end posts.
    void SetPosition(double Frame) override { FPlayer.SetPosition(Frame); }
    double GetPosition() override { return FPlayer.Position(); }
    double GetLength() override { return FPlayer.Length(); }
    bool PlayRange(double From, double To, bool Loop) override;
    void SetPlayMode(int Mode) override;
    // Called with the played range whenever the director is told to play (the scene's program log).
    void SetOnPlay(std::function<void(const QString&)> OnPlay) { FOnPlay = std::move(OnPlay); }
    int GetPlayMode() override { return FPlayMode; }
    int GetPlayState() override { return FPlayer.Playing() ? gvPlayStatePlaying : gvPlayStateStopped; }
    int GetBlockCount() override { return int(FScene->Blocks.size()); }
    bool GetBlock(int Index, gvPtr<IgvDirectorBlock>& Block) override;

    const TgvTimelinePlayer& Player() const { return FPlayer; }
    TgvTimelinePlayer& Player() { return FPlayer; }

private:
    std::shared_ptr<TgvRuntime> FRuntime;
    std::shared_ptr<const TgvSceneDef> FScene;
    TgvEventSource FEvents;
    // Must stay declared after FScene, because its initializer reads the timeline length through
    // that pointer.
    TgvTimelinePlayer FPlayer;
    int FPlayMode = gvPlayModeForward;
    std::function<void(const QString&)> FOnPlay;
};
