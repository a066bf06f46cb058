#include "engine/TEngineLink.h"

#include "engine/TContentScene.h"
#include "engine/TContentSceneGroup.h"
#include "foundation/AppFolder.h"
#include "foundation/CurrentException.h"
#include "foundation/gvVersion.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>

TEngineLink::TEngineLink()
    : TEngineLink(CogvEngine::Create(TgvEngineSettings::FromApplicationFolder(ApplicationFolder())))
{
}

TEngineLink::TEngineLink(gvPtr<IgvEngine> Engine)
    : FEngine(std::move(Engine))
{
    FEventSink = TgvSinkBinding(FEngine, DIID_IgvEngineEvents,
        [this](int DispID, const QVariantList& Arguments) { OnEngineEvent(DispID, Arguments); });
    gvPtr<IgvProject> project;
    if (FEngine && FEngine->GetProject(0, project))
        FProject = project;
}

TEngineLink::~TEngineLink()
{
    FProject = nullptr;
    FEventSink = TgvSinkBinding();
    FEngine = nullptr;
}

void TEngineLink::OnEngineEvent(int DispID, const QVariantList& Arguments)
{
    if (DispID == DISPID_gvSceneOnAir && Arguments.size() >= 2 && FOnSceneOnAir)
        FOnSceneOnAir(Arguments[0].value<gvPtr<IgvScene>>(), Arguments[1].toBool());
    if (DispID != DISPID_gvGPI || Arguments.size() < 3)
        return;
    if (FOnGPI)
        FOnGPI(this, Arguments[0].toInt(), Arguments[1].toInt(), Arguments[2].toBool());
}

bool TEngineLink::IsVersionMatched()
{
    int major = 0, minor = 0, build = 0;
    QString text;
    if (!FEngine || !FEngine->GetVersion(major, minor, build, text))
        return false;
    // The program's release number is not compared.
    if (major == GV_VERSION_MAJOR && minor == GV_VERSION_MINOR && build == GV_VERSION_BUILD)
        return true;
    const QString question
        = QStringLiteral("Version mismatch detected, continue?\r\n\r\nGraviel verion: %1.%2 build %3\r\n"
                         "Graviel Tallis version: %4.%5 build %6")
              .arg(major)
              .arg(minor)
              .arg(build)
              .arg(GV_VERSION_MAJOR)
              .arg(GV_VERSION_MINOR)
              .arg(GV_VERSION_BUILD);
    return QMessageBox::warning(
               nullptr, QApplication::applicationDisplayName(), question, QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes;
}

void TEngineLink::PopulateSceneList(TmkList<TContentScene>* SceneList, const QString& TypeName)
{
    if (!SceneList || !FEngine || !FProject)
        return;
    try {
        const int count = FProject->GetSceneCount();
        for (int i = 0; i < count; ++i) {
            gvPtr<IgvScene> definition;
            if (!FProject->GetSceneByIndex(i, definition, false))
                continue;
            gvPtr<IgvScene> instance;
            if (!FProject->GetSceneByName(definition->GetName(), instance, true))
                continue;
            gvPtr<IgvMetadata> metadata;
            if (!instance->GetMetadata(metadata))
                continue;
            metadata->HasKey(TypeName, true);
            if (!metadata->FindValue(TypeName))
                continue;
            if (instance->IsGroup())
                SceneList->Add(new TContentSceneGroup(this, instance, metadata));
            else
                SceneList->Add(new TContentScene(this, instance, metadata));
        }
    } catch (...) {
        // A scene the engine cannot describe ends the walk; what was found so far is kept.
        LogCurrentException(QStringLiteral("building the scene list"));
    }
}

gvPtr<IgvSceneObject> TEngineLink::FindObject(const gvPtr<IgvScene>& Scene, const QString& Obj)
{
    gvPtr<IgvSceneObject> object;
    if (Scene && Scene->ObjectExists(Obj) && Scene->GetObject(Obj, object))
        return object;
    return nullptr;
}

void TEngineLink::SetText(const gvPtr<IgvScene>& Scene, const QString& Name, const QString& Value)
{
    gvPtr<IgvSceneObject> object = FindObject(Scene, Name);
    if (!object || object->GetTypeName() != QLatin1String("Text"))
        return;
    if (gvPtr<IgvTextObject> text = object->QueryText())
        text->WriteText(Value);
}

QString TEngineLink::GetText(const gvPtr<IgvScene>& Scene, const QString& Obj)
{
    gvPtr<IgvSceneObject> object = FindObject(Scene, Obj);
    if (!object)
        return QString();
    gvPtr<IgvTextObject> text = object->QueryText();
    return text ? text->ReadText() : QString();
}

void TEngineLink::SetMaterial(const gvPtr<IgvScene>& Scene, const QString& Obj, const QString& Material)
{
    gvPtr<IgvMaterial> material;
    if (!FEngine->MaterialExists(Material) || !FEngine->GetMaterial(Material, material))
        return;
    if (gvPtr<IgvSceneObject> object = FindObject(Scene, Obj))
        object->SetObjectMaterial(0, material);
}

bool TEngineLink::SetMaterialTexture(const QString& Material, const QString& FileName, bool AllowCreate)
{
    const bool fileExists = !FileName.isEmpty() && QFileInfo(FileName).isFile();
    gvPtr<IgvMaterial> material;
    if (FEngine->MaterialExists(Material) && FEngine->GetMaterial(Material, material)) {
        gvPtr<IgvTextureShader> shader;
        if (material->GetShader(QStringLiteral("Texture"), shader) && fileExists)
            return shader->LoadFile(FileName);
        return false;
    }
    if (!AllowCreate)
        return false;
    FEngine->NewMaterial(material);
    if (!material)
        return false;
    material->SetName(Material);
    gvPtr<IgvTextureShader> shader;
    if (material->AddShader(QStringLiteral("Texture2D"), 0, shader) && shader && fileExists)
        return shader->LoadFile(FileName);
    return false;
}

QString TEngineLink::GetMaterialTexture(const QString& Material)
{
    gvPtr<IgvMaterial> material;
    gvPtr<IgvTextureShader> shader;
    if (FEngine->MaterialExists(Material) && FEngine->GetMaterial(Material, material)
        && material->GetShader(QStringLiteral("Texture"), shader))
        return shader->GetFileName();
    return QString();
}

bool TEngineLink::SetObjectTexture(
    const gvPtr<IgvScene>& Scene, const QString& Obj, const QString& FileName, bool AllowCreate)
{
    gvPtr<IgvSceneObject> object = FindObject(Scene, Obj);
    gvPtr<IgvMaterial> material;
    if (!object || !object->GetObjectMaterial(0, material) || !material)
        return false;
    return SetMaterialTexture(material->GetName(), FileName, AllowCreate);
}

QString TEngineLink::GetObjectTexture(const gvPtr<IgvScene>& Scene, const QString& Obj)
{
    gvPtr<IgvSceneObject> object = FindObject(Scene, Obj);
    gvPtr<IgvMaterial> material;
    if (!object || !object->GetObjectMaterial(0, material) || !material)
        return QString();
    return GetMaterialTexture(material->GetName());
}

void TEngineLink::SetObjectVisible(const gvPtr<IgvScene>& Scene, const QString& Obj, bool Visible)
{
    if (gvPtr<IgvSceneObject> object = FindObject(Scene, Obj))
        object->SetVisible(Visible);
}

bool TEngineLink::GetObjectVisible(const gvPtr<IgvScene>& Scene, const QString& Obj)
{
    gvPtr<IgvSceneObject> object = FindObject(Scene, Obj);
    return object ? object->GetVisible() : true;
}
