#include "gvengine/TgvMaterial.h"

#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

#include <atomic>

bool TgvTextureShader::LoadFile(const QString& FileName)
{
    QImageReader reader(FileName);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    FCache = TCache();
    if (image.isNull()) {
        FImage = QImage();
        FFileName.clear();
        FPictureId.clear();
        return false;
    }
    FImage = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    FFileName = FileName;
    // Pages keep pictures by id, so a reloaded texture must never reuse one.
    static std::atomic<quint64> loads { 0 };
    FPictureId = QString::number(++loads);
    return true;
}

QImage TgvTextureShader::Fitted(const QSize& Size, TgvImageFit Fit, double Radius) const
{
    if (FImage.isNull() || Size.isEmpty())
        return QImage();
    if (FCache.Size == Size && FCache.Fit == Fit && FCache.Radius == Radius)
        return FCache.Image;
    QImage out(Size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QRectF target(QPointF(0, 0), QSizeF(Size));
    if (Radius > 0) {
        QPainterPath path;
        path.addRoundedRect(target, Radius, Radius);
        painter.setClipPath(path);
    }
    QSizeF drawn = QSizeF(FImage.size());
    if (Fit == ifStretch)
        drawn = target.size();
    else
        drawn.scale(target.size(), Fit == ifCover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    QRectF place(QPointF(0, 0), drawn);
    place.moveCenter(target.center());
    painter.drawImage(place, FImage.scaled(drawn.toSize(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    painter.end();
    FCache = { Size, Fit, Radius, out };
    return out;
}

TgvMaterial::TgvMaterial(const QString& Name)
    : FName(Name)
{
}

bool TgvMaterial::GetShader(const QString& Name, gvPtr<IgvTextureShader>& Shader)
{
    Shader.reset();
    if (!FTexture || Name != QLatin1String("Texture"))
        return false;
    Shader = FTexture;
    return true;
}

bool TgvMaterial::AddShader(const QString& Kind, int Index, gvPtr<IgvTextureShader>& Shader)
{
    Shader.reset();
    if (Kind != QLatin1String("Texture2D") || Index != 0 || FTexture)
        return false;
    FTexture = gvPtr<TgvTextureShader>(new TgvTextureShader);
    Shader = FTexture;
    return true;
}

gvPtr<TgvTextureShader> TgvMaterial::Texture()
{
    if (!FTexture)
        FTexture = gvPtr<TgvTextureShader>(new TgvTextureShader);
    return FTexture;
}
