#pragma once
#include "gvengine/TgvAnimController.h"
#include "gvengine/TgvEventSource.h"
#include "gvengine/TgvGroupRun.h"
#include "gvengine/TgvMetadata.h"
#include "gvengine/TgvRuntime.h"
#include "gvengine/TgvSceneDirector.h"
#include "gvengine/TgvSceneObject.h"

#include <QJsonArray>
#include <functional>
#include <memory>
#include <vector>

class QPainter;

// One instance of a scene: its own objects, animations, director, tag and on-air state over the
// shared design. A group scene also runs its members (a crawl or a roll).
class TgvScene : public TgvObject<IgvScene, IgvSceneGroup>, public TgvClocked {
public:
    static gvPtr<TgvScene> Create(
        const std::shared_ptr<TgvRuntime>& Runtime, std::shared_ptr<const TgvSceneDef> Def);
    ~TgvScene() override;

    // IgvScene
    int Advise(const QUuid& IID, const gvPtr<IgvEventSink>& Sink) override
    {
        return FEvents.Advise(IID, Sink);
    }
    bool Unadvise(int Cookie) override { return FEvents.Unadvise(Cookie); }
    QString GetName() override { return FDef->Name; }
    bool ObjectExists(const QString& Name) override { return FDef->ObjectIndex(Name) >= 0; }
    bool GetObject(const QString& Name, gvPtr<IgvSceneObject>& Object) override;
    gvPtr<IgvSceneDirector> GetSceneDirector() override { return FDirector; }
    bool AnimationExists(const QString& Name) override { return bool(FindAnimation(Name)); }
    bool GetAnimation(const QString& Name, gvPtr<IgvAnimController>& Controller) override;
    bool GetMetadata(gvPtr<IgvMetadata>& Metadata) override;
    bool IsGroup() override { return bool(FRun); }
    bool IsOnline() override { return FRuntime->IsOnline(this); }
    int GetOutput() override { return FOutput; }
    int GetLayer() override { return FLayer; }
    bool SetOnline(int Output, int Layer, bool OnTop, int MixFrames) override;
    bool SetOffline(int MixFrames) override;
    bool RenderFrame(
        double Frame, int Width, int Height, gvPtr<IgvImage>& Image, bool Alpha, bool SafeArea) override;
    bool CopyScene(gvPtr<IgvScene>& Copy) override;
    int GetTag() override { return FTag; }
    void SetTag(int Tag) override { FTag = Tag; }
    gvPtr<IgvSceneGroup> QueryGroup() override;

    // IgvSceneGroup
    void SetGroupOption(int Option) override;
    int GetGroupKind() override { return FDef->Group ? FDef->Group->Kind : -1; }
    int GetMemberCount() override { return int(FMembers.size()); }
    bool GetMember(int Index, gvPtr<IgvScene>& Member) override;
    bool AppendScene(const gvPtr<IgvScene>& Scene) override;
    bool ClearRun() override;
    bool StartRun() override;

    // Adds the instance (design pixels) with its director at DirectorFrame to List.
    void Paint(TgvPaintList& List, double DirectorFrame) const;
    // What Paint draws at Opacity, as the items of the output's description.
    QJsonArray Describe(double DirectorFrame, double Opacity) const;
    // The share of an object's box its "length" text gives it (1 for an object without one).
    double LengthShare(const TgvObjectDef& Def) const;
    double DirectorPosition() const { return FDirector->Player().Position(); }
    // How much of the on-air fade has happened, 0..1.
    double Mix() const { return FMix; }
    // The extent of its visible objects from the design origin (a run member's size).
    QSizeF ContentSize() const;

    void Advance() override;

private:
    TgvScene(const std::shared_ptr<TgvRuntime>& Runtime, std::shared_ptr<const TgvSceneDef> Def);

    gvPtr<TgvAnimController> FindAnimation(const QString& Name) const;
    std::vector<QRectF> LayoutBoxes() const;
    std::vector<TgvModifiers> Modifiers(double DirectorFrame) const;
    // Calls Draw(object, box, modifiers, alpha) for every object that Paint draws at Opacity.
    void ForEachDrawn(double DirectorFrame, double Opacity,
        const std::function<void(const TgvSceneObject&, const QRectF&, const TgvModifiers&, double)>& Draw)
        const;
    void GoOffline();
    // One line of the program log: what this on-air instance does and the texts it shows.
    void LogProgram(const QString& What);

    std::shared_ptr<TgvRuntime> FRuntime;
    std::shared_ptr<const TgvSceneDef> FDef;
    std::vector<gvPtr<TgvSceneObject>> FObjects;
    std::vector<gvPtr<TgvAnimController>> FAnimations;
    gvPtr<TgvSceneDirector> FDirector;
    TgvEventSource FEvents;
    int FTag = 0;
    int FOutput;
    int FLayer;
    double FMix = 1;
    double FMixStep = 0;
    std::vector<gvPtr<TgvScene>> FMembers;
    std::unique_ptr<TgvGroupRun> FRun;
};
