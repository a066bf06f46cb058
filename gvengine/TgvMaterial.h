#pragma once
#include "engine/api/gvEngineApi.h"
#include "gvengine/TgvProjectDef.h"

#include <QImage>

// The texture of a material: a picture file, decoded once, with the last scaled version kept
// for drawing.
class TgvTextureShader : public TgvObject<IgvTextureShader> {
public:
    bool LoadFile(const QString& FileName) override;
    QString GetFileName() override { return FFileName; }

    bool IsEmpty() const { return FImage.isNull(); }
    // Names the loaded picture for the output's description: new on every load, empty when empty.
    const QString& PictureId() const { return FPictureId; }
    const QImage& Picture() const { return FImage; }
    // The picture fitted into Size (device pixels) and rounded by Radius; null when empty.
    QImage Fitted(const QSize& Size, TgvImageFit Fit, double Radius) const;

private:
    QString FFileName;
    QString FPictureId;
    QImage FImage;
    struct TCache {
        QSize Size;
        TgvImageFit Fit = ifStretch;
        double Radius = 0;
        QImage Image;
    };
    mutable TCache FCache;
};

class TgvMaterial : public TgvObject<IgvMaterial> {
public:
    explicit TgvMaterial(const QString& Name);

    QString GetName() override { return FName; }
    void SetName(const QString& Name) override { FName = Name; }
    bool GetShader(const QString& Name, gvPtr<IgvTextureShader>& Shader) override;
    bool AddShader(const QString& Kind, int Index, gvPtr<IgvTextureShader>& Shader) override;

    // The texture shader, created when missing (for textures named in the project file).
    gvPtr<TgvTextureShader> Texture();
    // The texture shader, or null when the material has none.
    const TgvTextureShader* TextureOrNull() const { return FTexture.get(); }

private:
    QString FName;
    gvPtr<TgvTextureShader> FTexture;
};
