#include "gvengine/TgvOutputDescription.h"

#include "gvengine/TgvMaterial.h"
#include "gvengine/TgvScene.h"

#include <QFontInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include <fontconfig/fontconfig.h>

Q_DECLARE_LOGGING_CATEGORY(lcEngine)

namespace {

// The file fontconfig picks for the face, as Qt picks it on this system; empty when none.
QString FontFile(const QString& Family, int Weight, bool Italic)
{
    FcPattern* pattern = FcPatternCreate();
    const QByteArray family = Family.toUtf8();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.constData()));
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(Weight));
    FcPatternAddInteger(pattern, FC_SLANT, Italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    QString file;
    FcChar8* path = nullptr;
    if (match && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch)
        file = QString::fromUtf8(reinterpret_cast<const char*>(path));
    if (match)
        FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return file;
}

} // namespace

TgvOutputDescription::TgvOutputDescription(std::shared_ptr<TgvRuntime> Runtime)
    : FRuntime(std::move(Runtime))
{
}

QByteArray TgvOutputDescription::DescribeOutput()
{
    const QSizeF size = FRuntime->DesignSize();
    QJsonArray scenes;
    for (const auto& [scene, layer] : FRuntime->Online())
        // The fade of a scene going on or off air is in the items' alpha, as PaintOutput sets it.
        scenes.append(QJsonObject { { "name", scene->GetName() }, { "layer", layer },
            { "items", scene->Describe(scene->DirectorPosition(), scene->Mix()) } });
    return QJsonDocument(QJsonObject { { "frame", double(FRuntime->FrameCount()) }, { "width", size.width() },
                             { "height", size.height() }, { "scenes", scenes } })
        .toJson(QJsonDocument::Compact);
}

QImage TgvOutputDescription::GetPicture(const QString& Id)
{
    if (Id.isEmpty())
        return QImage();
    for (const gvPtr<TgvMaterial>& material : FRuntime->Materials()) {
        const TgvTextureShader* texture = material->TextureOrNull();
        if (texture && texture->PictureId() == Id)
            return texture->Picture();
    }
    return QImage();
}

int TgvOutputDescription::AddFrameObserver(std::function<void(qint64 Frame)> Observer)
{
    return FRuntime->AddTickObserver(
        [runtime = FRuntime.get(), Observer = std::move(Observer)] { Observer(runtime->FrameCount()); });
}

void TgvOutputDescription::RemoveFrameObserver(int Cookie)
{
    FRuntime->RemoveTickObserver(Cookie);
}

void TgvOutputDescription::FindFonts()
{
    if (FFontsFound || !FRuntime->Project())
        return;
    FFontsFound = true;
    for (const auto& scene : FRuntime->Project()->Scenes)
        for (const TgvObjectDef& object : scene->Objects) {
            if (object.Kind != okText)
                continue;
            const QFontInfo info(object.Font);
            const bool known = std::any_of(FFaces.begin(), FFaces.end(), [&info](const TFace& Face) {
                return Face.Family == info.family() && Face.Weight == info.weight()
                    && Face.Italic == info.italic();
            });
            if (known)
                continue;
            const QString file = FontFile(info.family(), info.weight(), info.italic());
            if (file.isEmpty())
                qCWarning(lcEngine).noquote() << "No font file for" << info.family() << info.weight();
            FFaces.push_back({ info.family(), info.weight(), info.italic(), file });
        }
}

QByteArray TgvOutputDescription::DescribeFonts()
{
    FindFonts();
    QJsonArray fonts;
    for (size_t i = 0; i < FFaces.size(); ++i)
        if (!FFaces[i].File.isEmpty())
            fonts.append(QJsonObject { { "id", QString::number(i) }, { "family", FFaces[i].Family },
                { "weight", FFaces[i].Weight }, { "style", FFaces[i].Italic ? "italic" : "normal" } });
    return QJsonDocument(fonts).toJson(QJsonDocument::Compact);
}

QString TgvOutputDescription::GetFontFile(const QString& Id)
{
    FindFonts();
    bool number = false;
    const int index = Id.toInt(&number);
    return number && index >= 0 && size_t(index) < FFaces.size() ? FFaces[size_t(index)].File : QString();
}
