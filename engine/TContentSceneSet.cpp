#include "engine/TContentSceneSet.h"

#include "content/CacheFileName.h"
#include "content/TContentItem.h"
#include "engine/TContentScene.h"
#include "engine/TEngineLink.h"

TContentSceneSet::TContentSceneSet(TEngineLink* Link, const gvPtr<IgvSceneGroup>& SceneGroup, int Tag)
    : FLink(Link)
{
    const int count = SceneGroup ? SceneGroup->GetMemberCount() : 0;
    for (int i = 0; i < count; ++i) {
        gvPtr<IgvScene> member, copy;
        if (SceneGroup->GetMember(i, member) && member->CopyScene(copy)) {
            copy->SetTag(Tag);
            FScenes.push_back(copy);
        }
    }
}

gvPtr<IgvScene> TContentSceneSet::GetScene(int Index) const
{
    return Index >= 0 && Index < Count() ? FScenes[size_t(Index)] : gvPtr<IgvScene>();
}

void TContentSceneSet::SetScenesObjects(const TmkList<TContentItem>& Items)
{
    FItem = Items.SafeFirst();
    if (!FItem)
        return;
    // A group always shows the avatar picture, whatever the image field is called.
    const QString picture
        = CacheFileName(FLink->ImageFolder(), FItem->ID(), citAvatar, QStringLiteral(".jpg"));
    for (const gvPtr<IgvScene>& scene : FScenes) {
        TContentScene::ForEachField(
            *FItem, [&](const QString& Field, const QString& Value, TFieldType Type, bool Present) {
                const QString name = Field + QLatin1Char('1');
                if (Type == ftText || Type == ftNumber) {
                    FLink->SetText(scene, name, Value);
                } else if (Type == ftImage) {
                    const QString material
                        = name + QStringLiteral("_Group_") + QString::number(scene->GetTag());
                    const bool ok = FLink->SetMaterialTexture(material, Present ? picture : QString(), true);
                    FLink->SetObjectVisible(scene, name, ok);
                    if (FIsFirstSetObj)
                        FLink->SetMaterial(scene, name, material);
                }
            });
    }
    FIsFirstSetObj = false;
}

void TContentSceneSet::Reset()
{
    FOnairCount = 0;
    FIsFirstSetObj = true;
    if (FItem && (FItem->Status() == csOnAir || FItem->Status() == csUpNext))
        FItem->SetStatus(csIdle);
    FItem = nullptr;
}
