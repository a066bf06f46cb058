#include "gvengine/TgvProject.h"

TgvProject::TgvProject(std::shared_ptr<TgvRuntime> Runtime)
    : FRuntime(std::move(Runtime))
    , FShared(FRuntime->Project()->Scenes.size())
{
}

bool TgvProject::GetSceneByIndex(int Index, gvPtr<IgvScene>& Scene, bool NewInstance)
{
    Scene.reset();
    if (Index < 0 || Index >= GetSceneCount())
        return false;
    const auto& def = FRuntime->Project()->Scenes[Index];
    if (NewInstance) {
        Scene = TgvScene::Create(FRuntime, def);
    } else {
        if (!FShared[Index])
            FShared[Index] = TgvScene::Create(FRuntime, def);
        Scene = FShared[Index];
    }
    return true;
}

bool TgvProject::GetSceneByName(const QString& Name, gvPtr<IgvScene>& Scene, bool NewInstance)
{
    const auto& scenes = FRuntime->Project()->Scenes;
    for (size_t i = 0; i < scenes.size(); ++i)
        if (scenes[i]->Name == Name)
            return GetSceneByIndex(int(i), Scene, NewInstance);
    Scene.reset();
    return false;
}
