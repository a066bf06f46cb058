#pragma once
#include "engine/api/gvEngineApi.h"
#include "gvengine/TgvProjectDef.h"

#include <deque>
#include <functional>
#include <memory>
#include <vector>

class TgvMaterial;
class TgvScene;
class QPainter;
class TgvPaintList;

// Something the frame clock moves on every tick while it is registered.
class TgvClocked {
public:
    virtual void Advance() = 0;

protected:
    ~TgvClocked() = default;
};

// The state one engine shares with every object it hands out: the frame clock, the queue of
// events raised during a tick, the scenes on air and the engine's materials. Objects hold it
// through a shared_ptr, so an object that outlives its engine still works (it just stops moving).
// Not thread-safe: main thread only.
class TgvRuntime {
public:
    explicit TgvRuntime(std::shared_ptr<const TgvProjectDef> Project);

    // The loaded design, or null when the engine has no project.
    const TgvProjectDef* Project() const { return FProject.get(); }
    std::shared_ptr<const TgvSceneDef> FindScene(const QString& Name) const;
    QSizeF DesignSize() const;

    // One clock tick: every registered object advances, then the events they raised are
    // delivered in the order raised.
    void Tick();
    qint64 FrameCount() const { return FFrameCount; }
    void Register(TgvClocked* Object);
    void Unregister(TgvClocked* Object);
    // Queues an event for the end of the current tick. The callable must hold what it needs alive.
    void Post(std::function<void()> Event);
    // Observer is called at the end of every tick, after its events; the cookie removes it.
    int AddTickObserver(std::function<void()> Observer);
    void RemoveTickObserver(int Cookie);
    // A rising number that orders the moments animations were last moved by a client.
    quint64 NextStamp() { return ++FStamp; }

    // Told whenever a scene instance enters (true) or leaves (false) the output; moving a scene
    // on air tells nothing. Empty: nobody is told.
    using TOnAirObserver = std::function<void(const gvPtr<TgvScene>& Scene, bool OnAir)>;
    void SetOnAirObserver(TOnAirObserver Observer) { FOnAirObserver = std::move(Observer); }

    // Scenes on air, bottom to top.
    void PutOnline(TgvScene* Scene, int Layer, bool OnTop);
    void TakeOffline(TgvScene* Scene);
    bool IsOnline(const TgvScene* Scene) const;
    // The names of the scenes on air, bottom to top.
    QStringList OnlineSceneNames() const;
    // The scenes on air, bottom to top, with their layers.
    const std::vector<std::pair<gvPtr<TgvScene>, int>>& Online() const { return FOnline; }
    const std::vector<gvPtr<TgvMaterial>>& Materials() const { return FMaterials; }
    // Paints every scene on air into Painter, whose transform maps the design size onto the target.
    void PaintOutput(QPainter& Painter) const;
    // Paints only the instances of the scene named Scene on air; everything on air for "".
    void PaintOutput(QPainter& Painter, const QString& Scene) const;
    // What PaintOutput paints, resolved now into List for painting later or on another thread.
    void SnapshotOutput(TgvPaintList& List, const QString& Scene) const;

    gvPtr<TgvMaterial> FindMaterial(const QString& Name) const;
    gvPtr<TgvMaterial> NewMaterial(const QString& Name);

    int UpdateCount() const { return FUpdateCount; }
    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate() { FUpdateCount = std::max(0, FUpdateCount - 1); }

    // Drops the scenes on air and the materials: the engine is going away.
    void Shutdown();

private:
    // Takes Scene out of the on-air list; its entry (empty when it was not on air).
    gvPtr<TgvScene> RemoveOnline(TgvScene* Scene);

    std::shared_ptr<const TgvProjectDef> FProject;
    qint64 FFrameCount = 0;
    quint64 FStamp = 0;
    int FUpdateCount = 0;
    std::vector<TgvClocked*> FClocked;
    std::deque<std::function<void()>> FEvents;
    std::vector<std::pair<gvPtr<TgvScene>, int>> FOnline; // scene, layer
    std::vector<gvPtr<TgvMaterial>> FMaterials;
    TOnAirObserver FOnAirObserver;
    std::vector<std::pair<int, std::function<void()>>> FTickObservers;
    int FLastTickCookie = 0;
};
