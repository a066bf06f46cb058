#include "gvengine/TgvOutputDescription.h"

#include "gvengine/TgvMaterial.h"
#include "gvengine/TgvScene.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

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
