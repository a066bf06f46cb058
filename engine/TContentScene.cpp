#include "engine/TContentScene.h"

#include "content/CacheFileName.h"
#include "content/TContentItem.h"
#include "content/TItemFit.h"
#include "content/TgvConfigData.h"
#include "engine/TEngineLink.h"

#include <QHash>

TContentScene::TContentScene(TEngineLink* Link, gvPtr<IgvScene> Scene, gvPtr<IgvMetadata> MetaData)
    : FLink(Link)
    , FScene(std::move(Scene))
{
    FSceneName = FScene->GetName();
    FSceneDirector = FScene->GetSceneDirector();
    BindAnimations();
    FInEnd = DefaultInEnd();
    if (MetaData && MetaData->HasKey(QStringLiteral("SceneDirector"), true)) {
        FUseSceneDirector = true;
        const struct {
            const char* Key;
            int* Field;
        } frames[] = { { "InStart", &FInStart }, { "InEnd", &FInEnd }, { "OutStart", &FOutStart },
            { "OutEnd", &FOutEnd } };
        for (const auto& frame : frames)
            if (gvPtr<IgvMetadataEntry> entry = MetaData->GetValue(QString::fromLatin1(frame.Key)))
                *frame.Field = entry->GetInteger(0);
    }
}

TContentScene::TContentScene(TEngineLink* Link, const TContentScene& Source)
    : FLink(Link)
    , FSceneName(Source.FSceneName)
    , FIsGroup(Source.FIsGroup)
{
    gvPtr<IgvScene> fresh;
    if (FLink->Project() && FLink->Project()->GetSceneByName(Source.FScene->GetName(), fresh, true)) {
        FScene = fresh;
        FSceneDirector = FScene->GetSceneDirector();
        BindAnimations();
        FInEnd = DefaultInEnd();
    }
}

TContentScene::~TContentScene() = default;

void TContentScene::BindAnimations()
{
    const auto controller = [this](const char* Name) {
        gvPtr<IgvAnimController> animation;
        const QString name = QString::fromLatin1(Name);
        if (FScene->AnimationExists(name) && FScene->GetAnimation(name, animation))
            return animation;
        return gvPtr<IgvAnimController>();
    };
    FInAnimation = controller("In");
    FChangeAnimation = controller("Change");
    FOutAnimation = controller("Out");
    if (FOutAnimation)
        FOutSink = TgvSinkBinding(
            FOutAnimation, DIID_IgvAnimControllerEvents, [this](int DispID, const QVariantList& A) {
                if (DispID == DISPID_gvStateChange && A.size() >= 2)
                    OnAnimStateChange(A[0].value<gvPtr<IgvAnimController>>(), A[1].toInt());
            });
    if (FSceneDirector)
        FDirectorSink = TgvSinkBinding(
            FSceneDirector, DIID_IgvSceneDirectorEvents, [this](int DispID, const QVariantList& A) {
                if (DispID == DISPID_gvStateChange && A.size() >= 2)
                    OnSceneDirStateChange(A[0].value<gvPtr<IgvSceneDirector>>(), A[1].toInt());
            });
}

int TContentScene::DefaultInEnd() const
{
    if (!FSceneDirector)
        return 0;
    const int blocks = FSceneDirector->GetBlockCount();
    for (int i = 0; i < blocks; ++i) {
        gvPtr<IgvDirectorBlock> block, child;
        if (FSceneDirector->GetBlock(i, block) && block->GetChild(QStringLiteral("In"), child))
            return int(child->GetStart() + child->GetDuration());
    }
    return 0;
}

QString TContentScene::ImageFile(const TContentItem& Item, const QString& FieldName) const
{
    return ImageFile(FLink->ImageFolder(), Item, FieldName);
}

QString TContentScene::ImageFile(const QString& Folder, const TContentItem& Item, const QString& FieldName)
{
    if (FieldName.compare(QLatin1String("attachment"), Qt::CaseInsensitive) == 0)
        return CacheFileName(Folder, Item.ID(), citAttachment, Item.AttachmentExtension());
    return CacheFileName(Folder, Item.ID(), citAvatar, Item.AvatarExtension());
}

void TContentScene::ForEachField(const TContentItem& Item, const TFieldWriter& Write)
{
    // Main thread only, like every scene; grows by the names of fields seen, never shrinks.
    static QHash<QString, TFieldType> knownFields { { QStringLiteral("text"), ftText },
        { QStringLiteral("name"), ftText }, { QStringLiteral("screenname"), ftText },
        { QStringLiteral("location"), ftText }, { QStringLiteral("source"), ftText },
        { QStringLiteral("avatar"), ftImage }, { QStringLiteral("attachment"), ftImage } };
    for (int f = 0; f < Item.FieldCount(); ++f) {
        QString field, value;
        TFieldType type;
        Item.GetFieldByIndex(f, field, value, type);
        if (type != ftOther)
            knownFields.insert(field, type);
        if (Item.Fit())
            value = Item.Fit()->AirText(field, value);
        Write(field, value, type, true);
    }
    for (auto known = knownFields.cbegin(); known != knownFields.cend(); ++known)
        if (!Item.GetField(known.key()))
            Write(known.key(), QString(), known.value(), false);
}

void TContentScene::SetSceneItems(const TmkList<TContentItem>& Items, bool CopyAtoB, bool Preview)
{
    const gvPtr<IgvEngine>& engine = FLink->Engine();
    engine->BeginUpdate();
    struct TEndUpdate {
        const gvPtr<IgvEngine>& Engine;
        ~TEndUpdate() { Engine->EndUpdate(); }
    } endUpdate { engine };
    for (int n = 1; n <= Items.Count(); ++n) {
        const TContentItem& item = *Items[n - 1];
        ForEachField(item, [&](const QString& Field, const QString& Value, TFieldType Type, bool Present) {
            const QString name = Field + QString::number(n);
            switch (Type) {
            case ftText:
            case ftNumber:
                WriteTextField(name, Value, CopyAtoB);
                break;
            case ftImage:
            case ftVideo:
                // No file hides the objects.
                WriteImageField(name, Present ? ImageFile(item, Field) : QString(), CopyAtoB, Preview);
                break;
            case ftOther:
                break;
            }
        });
    }
    if (CopyAtoB && FChangeAnimation)
        FChangeAnimation->SetPosition(0);
}

void TContentScene::WriteTextField(const QString& Name, const QString& Value, bool CopyAtoB)
{
    const QString a = Name + QLatin1Char('A'), b = Name + QLatin1Char('B');
    if (CopyAtoB) {
        FLink->SetText(FScene, b, FLink->GetText(FScene, a));
        FLink->SetText(FScene, a, Value);
    } else {
        FLink->SetText(FScene, b, Value);
        FLink->SetText(FScene, a, Value);
    }
}

void TContentScene::WriteImageField(const QString& Name, const QString& File, bool CopyAtoB, bool Preview)
{
    const QString a = Name + QLatin1Char('A'), b = Name + QLatin1Char('B');
    if (Preview) {
        const QString material = Name + QStringLiteral("Preview");
        const bool ok = FLink->SetMaterialTexture(material, File, true);
        FLink->SetObjectVisible(FScene, a, ok);
        FLink->SetObjectVisible(FScene, b, ok);
        FLink->SetMaterial(FScene, a, material);
        FLink->SetMaterial(FScene, b, material);
    } else if (CopyAtoB) {
        FLink->SetObjectTexture(FScene, b, FLink->GetObjectTexture(FScene, a), false);
        FLink->SetObjectVisible(FScene, b, FLink->GetObjectVisible(FScene, a));
        FLink->SetObjectVisible(FScene, a, FLink->SetObjectTexture(FScene, a, File, false));
    } else {
        FLink->SetObjectVisible(FScene, b, FLink->SetObjectTexture(FScene, b, File, false));
        FLink->SetObjectVisible(FScene, a, FLink->SetObjectTexture(FScene, a, File, false));
    }
}

void TContentScene::OnAnimStateChange(const gvPtr<IgvAnimController>&, int State)
{
    if (State != gvAnimStateEnded)
        return;
    FScene->SetOffline(0);
    OnStop();
}

void TContentScene::OnSceneDirStateChange(const gvPtr<IgvSceneDirector>& SceneDir, int State)
{
    if (!FUseSceneDirector || State != gvDirectorStateStopped || !SceneDir)
        return;
    if (SceneDir->GetPlayState() == gvPlayStateStopped && SceneDir->GetPosition() == double(FOutEnd)) {
        FScene->SetOffline(0);
        OnStop();
    }
}

void TContentScene::SetItemCallbacks(
    const void* Owner, TSceneShowEvent OnShowNextItem, TSceneFinishEvent OnFinishItem)
{
    FCallbackOwner = Owner;
    FOnShowNextItem = std::move(OnShowNextItem);
    FOnFinishItem = std::move(OnFinishItem);
}

void TContentScene::ClearItemCallbacks(const void* Owner)
{
    if (Owner && FCallbackOwner != Owner)
        return;
    FCallbackOwner = nullptr;
    FOnShowNextItem = nullptr;
    FOnFinishItem = nullptr;
}
