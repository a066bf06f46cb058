#pragma once
#include "content/IItemPlayout.h"
#include "content/TContentItem.h"
#include "engine/TgvEventSink.h"
#include "engine/api/gvEngineApi.h"
#include "foundation/TmkList.h"

#include <QString>

#include <functional>

class TEngineLink;

// One engine scene bound to content: fills objects named after item fields (F n "A" shows the
// current item, F n "B" the previous one during a change) and runs the scene's "In", "Change" and
// "Out" animations or its scene director ranges. Main thread only.
class TContentScene : public IItemScene {
public:
    TContentScene(TEngineLink* Link, gvPtr<IgvScene> Scene, gvPtr<IgvMetadata> MetaData);
    // A separate instance of Source's scene for previews; it reads no metadata.
    TContentScene(TEngineLink* Link, const TContentScene& Source);
    virtual ~TContentScene();
    TContentScene(const TContentScene&) = delete;
    TContentScene& operator=(const TContentScene&) = delete;

    // Writes the items' fields into the scene inside one engine update; engine errors reach the
    // caller after the update is closed.
    virtual void SetSceneItems(const TmkList<TContentItem>& Items, bool CopyAtoB, bool Preview);
    virtual void OnStart() { }
    virtual void OnStop() { }
    // Drops every reference to Item (it is about to be freed).
    virtual void ForgetItem(const TContentItem* Item) { (void)Item; }

    void OnAnimStateChange(const gvPtr<IgvAnimController>& AnimController, int State);
    void OnSceneDirStateChange(const gvPtr<IgvSceneDirector>& SceneDir, int State);

    // IItemScene.
    void SetItemCallbacks(
        const void* Owner, TSceneShowEvent OnShowNextItem, TSceneFinishEvent OnFinishItem) override;
    void ClearItemCallbacks(const void* Owner = nullptr) override;
    bool IsOnline() const override { return FScene->IsOnline(); }
    int SceneSetsInGroup() const override { return 0; }
    const void* CallbackOwner() const { return FCallbackOwner; }

    QString SceneName() const { return FSceneName; }
    bool IsGroup() const override { return FIsGroup; }
    bool UseSceneDirector() const { return FUseSceneDirector; }
    int InStart() const { return FInStart; }
    int InEnd() const { return FInEnd; }
    int OutStart() const { return FOutStart; }
    int OutEnd() const { return FOutEnd; }
    const gvPtr<IgvScene>& Scene() const { return FScene; }
    const gvPtr<IgvSceneDirector>& SceneDirector() const { return FSceneDirector; }
    const gvPtr<IgvAnimController>& InAnimation() const { return FInAnimation; }
    const gvPtr<IgvAnimController>& ChangeAnimation() const { return FChangeAnimation; }
    const gvPtr<IgvAnimController>& OutAnimation() const { return FOutAnimation; }
    TEngineLink* Link() const { return FLink; }

    // Calls Write for every field of Item (Present true), then for every field name an earlier item
    // had and Item lacks (Present false, empty value), so that no object keeps an earlier item's
    // text or picture. Names start with the fields the feed readers produce.
    using TFieldWriter
        = std::function<void(const QString& Field, const QString& Value, TFieldType Type, bool Present)>;
    static void ForEachField(const TContentItem& Item, const TFieldWriter& Write);

    // The cached file of an item's picture field in Folder: the attachment file for "attachment", else
    // the avatar.
    static QString ImageFile(const QString& Folder, const TContentItem& Item, const QString& FieldName);
    // The same in the folder the link's pictures are cached in.
    QString ImageFile(const TContentItem& Item, const QString& FieldName) const;

protected:
    void BindAnimations();
    int DefaultInEnd() const;

    TEngineLink* FLink;
    QString FSceneName;
    bool FIsGroup = false;
    bool FUseSceneDirector = false;
    int FInStart = 0, FInEnd = 0, FOutStart = 0, FOutEnd = 0;
    gvPtr<IgvScene> FScene;
    gvPtr<IgvSceneDirector> FSceneDirector;
    gvPtr<IgvAnimController> FInAnimation, FChangeAnimation, FOutAnimation;
    TSceneShowEvent FOnShowNextItem;
    TSceneFinishEvent FOnFinishItem;
    const void* FCallbackOwner = nullptr;

private:
    void WriteTextField(const QString& Name, const QString& Value, bool CopyAtoB);
    void WriteImageField(const QString& Name, const QString& File, bool CopyAtoB, bool Preview);

    TgvSinkBinding FDirectorSink;
    TgvSinkBinding FOutSink;
};
