#pragma once
#include "engine/api/gvEngineApi.h"
#include "gvengine/TgvMaterial.h"
#include "gvengine/TgvPaintList.h"
#include "gvengine/TgvProjectDef.h"

#include <QJsonObject>
#include <memory>
#include <vector>

// An object of one scene instance: its design plus the state a client changes (text,
// visibility, material), and how it paints itself.
class TgvSceneObject : public TgvObject<IgvSceneObject, IgvTextObject> {
public:
    TgvSceneObject(std::shared_ptr<const TgvSceneDef> Scene, int Index, gvPtr<TgvMaterial> Material);

    QString GetName() override { return Def().Name; }
    QString GetTypeName() override;
    bool GetVisible() override { return FVisible; }
    void SetVisible(bool Visible) override { FVisible = Visible; }
    bool GetObjectMaterial(int Index, gvPtr<IgvMaterial>& Material) override;
    bool SetObjectMaterial(int Index, const gvPtr<IgvMaterial>& Material) override;
    gvPtr<IgvTextObject> QueryText() override;
    QString ReadText() override { return FText; }
    void WriteText(const QString& Value) override;

    const TgvObjectDef& Def() const { return FScene->Objects[FIndex]; }
    bool Visible() const { return FVisible; }
    // Text, visibility and material of Other (an object of the same design).
    void CopyStateFrom(const TgvSceneObject& Other);
    // The width of the text on one line, for objects whose box follows their text.
    double TextWidth() const;
    // Adds the object in Box (design pixels) to List, under the list's transform, opacity and clip.
    void Paint(TgvPaintList& List, const QRectF& Box) const;
    // What Paint draws into Box, for the output's description: the kind's own fields (colours,
    // laid-out lines with the font, the picture's id) added to Item.
    void Describe(QJsonObject& Item, const QRectF& Box) const;

    // Text as a text object of design Def draws it: upper case if designed so, line breaks as
    // spaces on one-line objects.
    static QString DisplayText(const TgvObjectDef& Def, const QString& Text);
    // The lines a wrapping object of design Def shows in a box of BoxHeight; at least 1.
    static int LinesAvailable(const TgvObjectDef& Def, double BoxHeight);
    // How far below its text a text object of design Def draws the text's shadow.
    static double ShadowDrop(const TgvObjectDef& Def);

private:
    void PaintText(TgvPaintList& List, const QRectF& Box) const;
    // Lays the text out for a box of Size, unless it already is.
    void LayOut(const QSizeF& Size) const;
    void PaintImage(TgvPaintList& List, const QRectF& Box) const;
    QString DisplayText() const { return DisplayText(Def(), FText); }

    std::shared_ptr<const TgvSceneDef> FScene;
    int FIndex;
    QString FText;
    bool FVisible;
    gvPtr<TgvMaterial> FMaterial;

    // Laid-out lines, rebuilt when the text or the box size changes.
    struct TTextCache {
        bool Valid = false;
        QSizeF Size;
        std::vector<TgvPaintList::TTextLine> Lines; // from the box's top left
    };
    mutable TTextCache FCache;
};
