#include "gvengine/TgvRuntime.h"

#include "gvengine/TgvMaterial.h"
#include "gvengine/TgvPaintList.h"
#include "gvengine/TgvScene.h"

#include <QPainter>
#include <algorithm>

TgvRuntime::TgvRuntime(std::shared_ptr<const TgvProjectDef> Project)
    : FProject(std::move(Project))
{
    if (FProject)
        for (const TgvMaterialDef& def : FProject->Materials) {
            gvPtr<TgvMaterial> material = NewMaterial(def.Name);
            if (!def.Texture.isEmpty())
                material->Texture()->LoadFile(def.Texture);
        }
}

std::shared_ptr<const TgvSceneDef> TgvRuntime::FindScene(const QString& Name) const
{
    if (FProject)
        for (const auto& scene : FProject->Scenes)
            if (scene->Name == Name)
                return scene;
    return nullptr;
}

QSizeF TgvRuntime::DesignSize() const
{
    return FProject ? QSizeF(FProject->Width, FProject->Height) : QSizeF(1920, 1080);
}

void TgvRuntime::Tick()
{
    ++FFrameCount;
    const std::vector<TgvClocked*> snapshot = FClocked;
    for (TgvClocked* object : snapshot)
        if (std::find(FClocked.begin(), FClocked.end(), object) != FClocked.end())
            object->Advance();
    // A handler may raise further events or free objects; each event keeps its source alive.
    while (!FEvents.empty()) {
        std::function<void()> event = std::move(FEvents.front());
        FEvents.pop_front();
        event();
    }
    // An observer may remove others (or itself) while they are told.
    const auto observers = FTickObservers;
    for (const auto& observer : observers)
        if (std::any_of(FTickObservers.begin(), FTickObservers.end(),
                [&observer](const auto& Present) { return Present.first == observer.first; }))
            observer.second();
}

int TgvRuntime::AddTickObserver(std::function<void()> Observer)
{
    FTickObservers.emplace_back(++FLastTickCookie, std::move(Observer));
    return FLastTickCookie;
}

void TgvRuntime::RemoveTickObserver(int Cookie)
{
    std::erase_if(FTickObservers, [Cookie](const auto& Observer) { return Observer.first == Cookie; });
}

void TgvRuntime::Register(TgvClocked* Object)
{
    if (std::find(FClocked.begin(), FClocked.end(), Object) == FClocked.end())
        FClocked.push_back(Object);
}

void TgvRuntime::Unregister(TgvClocked* Object)
{
    std::erase(FClocked, Object);
}

void TgvRuntime::Post(std::function<void()> Event)
{
    FEvents.push_back(std::move(Event));
}

void TgvRuntime::PutOnline(TgvScene* Scene, int Layer, bool OnTop)
{
    gvPtr<TgvScene> keep(Scene);
    const bool entering = !IsOnline(Scene);
    RemoveOnline(Scene);
    // On top: after every scene of the same layer; otherwise before them.
    const auto at = std::find_if(FOnline.begin(), FOnline.end(),
        [&](const auto& entry) { return OnTop ? entry.second > Layer : entry.second >= Layer; });
    FOnline.insert(at, { keep, Layer });
    if (entering && FOnAirObserver)
        FOnAirObserver(keep, true);
}

void TgvRuntime::TakeOffline(TgvScene* Scene)
{
    gvPtr<TgvScene> keep = RemoveOnline(Scene);
    if (keep && FOnAirObserver)
        FOnAirObserver(keep, false);
}

gvPtr<TgvScene> TgvRuntime::RemoveOnline(TgvScene* Scene)
{
    // Move the entry out first: releasing the last reference may free the scene.
    const auto at = std::find_if(
        FOnline.begin(), FOnline.end(), [&](const auto& entry) { return entry.first.get() == Scene; });
    if (at == FOnline.end())
        return nullptr;
    gvPtr<TgvScene> keep = std::move(at->first);
    FOnline.erase(at);
    return keep;
}

bool TgvRuntime::IsOnline(const TgvScene* Scene) const
{
    return std::any_of(
        FOnline.begin(), FOnline.end(), [&](const auto& entry) { return entry.first.get() == Scene; });
}

QStringList TgvRuntime::OnlineSceneNames() const
{
    QStringList names;
    for (const auto& entry : FOnline)
        names << entry.first->GetName();
    return names;
}

void TgvRuntime::PaintOutput(QPainter& Painter) const
{
    PaintOutput(Painter, QString());
}

void TgvRuntime::PaintOutput(QPainter& Painter, const QString& Scene) const
{
    TgvPaintList list(Painter.transform());
    SnapshotOutput(list, Scene);
    list.Paint(Painter);
}

void TgvRuntime::SnapshotOutput(TgvPaintList& List, const QString& Scene) const
{
    for (const auto& entry : FOnline) {
        if (!Scene.isEmpty() && entry.first->GetName() != Scene)
            continue;
        List.Save();
        List.SetOpacity(entry.first->Mix());
        entry.first->Paint(List, entry.first->DirectorPosition());
        List.Restore();
    }
}

gvPtr<TgvMaterial> TgvRuntime::FindMaterial(const QString& Name) const
{
    for (const gvPtr<TgvMaterial>& material : FMaterials)
        if (material->GetName() == Name)
            return material;
    return nullptr;
}

gvPtr<TgvMaterial> TgvRuntime::NewMaterial(const QString& Name)
{
    gvPtr<TgvMaterial> material(new TgvMaterial(Name));
    FMaterials.push_back(material);
    return material;
}

void TgvRuntime::Shutdown()
{
    FOnAirObserver = nullptr;
    FTickObservers.clear();
    auto online = std::move(FOnline);
    FOnline.clear();
    online.clear();
    FMaterials.clear();
    FEvents.clear();
}
