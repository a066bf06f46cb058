#pragma once
#include "gvengine/TgvRuntime.h"
#include "gvengine/TgvScene.h"

// The loaded project: hands out instances of its scenes.
class TgvProject : public TgvObject<IgvProject> {
public:
    explicit TgvProject(std::shared_ptr<TgvRuntime> Runtime);

    QString GetName() override { return FRuntime->Project()->Name; }
    int GetSceneCount() override { return int(FRuntime->Project()->Scenes.size()); }
    bool GetSceneByIndex(int Index, gvPtr<IgvScene>& Scene, bool NewInstance) override;
    bool GetSceneByName(const QString& Name, gvPtr<IgvScene>& Scene, bool NewInstance) override;

private:
    std::shared_ptr<TgvRuntime> FRuntime;
    std::vector<gvPtr<TgvScene>> FShared; // lazily made, one per scene
};
