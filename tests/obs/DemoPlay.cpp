#include "tests/obs/DemoPlay.h"

namespace obstest {

gvPtr<IgvScene> PlayToEndOfIn(const gvPtr<IgvEngine>& Engine, const QString& Name)
{
    gvPtr<IgvProject> project;
    gvPtr<IgvScene> scene;
    if (!Engine->GetProject(0, project) || !project->GetSceneByName(Name, scene, true))
        return nullptr;
    gvPtr<IgvAnimController> in;
    if (scene->GetAnimation(QStringLiteral("In"), in)) {
        in->SetPosition(in->GetLength());
    } else {
        const gvPtr<IgvSceneDirector> director = scene->GetSceneDirector();
        gvPtr<IgvDirectorBlock> block;
        gvPtr<IgvDirectorBlock> in;
        for (int i = 0; i < director->GetBlockCount(); ++i) {
            if (!director->GetBlock(i, block))
                continue;
            if (block->GetName() == QStringLiteral("In"))
                in = block;
            else if (!in)
                block->GetChild(QStringLiteral("In"), in);
        }
        if (in)
            director->SetPosition(in->GetStart() + in->GetDuration());
    }
    scene->SetOnline(scene->GetOutput(), scene->GetLayer(), true, 0);
    return scene;
}

} // namespace obstest
