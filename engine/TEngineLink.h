#pragma once
#include "engine/TgvEventSink.h"
#include "engine/api/gvEngineApi.h"
#include "foundation/TmkList.h"

#include <QString>

#include <functional>

class TContentScene;
class TEngineLink;

using TGPIEvent = std::function<void(TEngineLink* Sender, int Board, int Pin, bool State)>;
// A scene instance entered (OnAir true) or left the engine's program output.
using TSceneOnAirEvent = std::function<void(const gvPtr<IgvScene>& Scene, bool OnAir)>;

// The program's one link to the graphics engine: the engine object, its first project, the GPI
// events, the version check, the list of content scenes and the object helpers through which
// scenes are filled. Main thread only. Engine errors reach the caller of a helper.
class TEngineLink {
public:
    // Creates the engine with the application folder's settings.
    TEngineLink();
    // Links an engine made elsewhere (tests make engines with their own settings).
    explicit TEngineLink(gvPtr<IgvEngine> Engine);
    ~TEngineLink();
    TEngineLink(const TEngineLink&) = delete;
    TEngineLink& operator=(const TEngineLink&) = delete;

    // True when the engine's major, minor and build equal the program's; otherwise the operator
    // is asked in a question box whether to go on. False without a question when the engine
    // cannot tell.
    bool IsVersionMatched();

    // Appends a content scene (or group) for every scene of the project whose metadata carries
    // TypeName. An error ends the walk (logged); what was added stays.
    void PopulateSceneList(TmkList<TContentScene>* SceneList, const QString& TypeName);

    // Object helpers: a missing object makes a setter do nothing and a getter return its default.
    void SetText(const gvPtr<IgvScene>& Scene, const QString& Name, const QString& Value);
    QString GetText(const gvPtr<IgvScene>& Scene, const QString& Obj);
    void SetMaterial(const gvPtr<IgvScene>& Scene, const QString& Obj, const QString& Material);
    // True when the file exists and loaded into the material's texture.
    bool SetMaterialTexture(const QString& Material, const QString& FileName, bool AllowCreate);
    QString GetMaterialTexture(const QString& Material);
    bool SetObjectTexture(
        const gvPtr<IgvScene>& Scene, const QString& Obj, const QString& FileName, bool AllowCreate);
    QString GetObjectTexture(const gvPtr<IgvScene>& Scene, const QString& Obj);
    void SetObjectVisible(const gvPtr<IgvScene>& Scene, const QString& Obj, bool Visible);
    // True when the object is missing.
    bool GetObjectVisible(const gvPtr<IgvScene>& Scene, const QString& Obj);

    const gvPtr<IgvEngine>& Engine() const { return FEngine; }
    // nullptr when the engine has no project.
    const gvPtr<IgvProject>& Project() const { return FProject; }
    const TgvTools& Tools() const { return FTools; }
    // The engine's text measure (usable from any thread); empty when the engine cannot measure.
    gvPtr<IgvTextMeasure> TextMeasure() const { return FEngine ? FEngine->QueryTextMeasure() : nullptr; }
    void SetOnGPI(TGPIEvent Handler) { FOnGPI = std::move(Handler); }
    void SetOnSceneOnAir(TSceneOnAirEvent Handler) { FOnSceneOnAir = std::move(Handler); }
    // The folder the pictures of items are cached in, as configured now; the scenes load them from it.
    QString ImageFolder() const { return FImageFolder ? FImageFolder() : QString(); }
    void SetImageFolder(std::function<QString()> Folder) { FImageFolder = std::move(Folder); }

private:
    std::function<QString()> FImageFolder;
    void Attach();
    void OnEngineEvent(int DispID, const QVariantList& Arguments);
    gvPtr<IgvSceneObject> FindObject(const gvPtr<IgvScene>& Scene, const QString& Obj);

    gvPtr<IgvEngine> FEngine;
    gvPtr<IgvProject> FProject;
    TgvSinkBinding FEventSink;
    TgvTools FTools;
    TGPIEvent FOnGPI;
    TSceneOnAirEvent FOnSceneOnAir;
};
