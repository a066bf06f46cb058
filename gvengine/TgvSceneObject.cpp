#include "gvengine/TgvSceneObject.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QJsonArray>
#include <QLinearGradient>
#include <QTextLayout>
#include <cmath>

TgvSceneObject::TgvSceneObject(
    std::shared_ptr<const TgvSceneDef> Scene, int Index, gvPtr<TgvMaterial> Material)
    : FScene(std::move(Scene))
    , FIndex(Index)
    , FText(Def().Text)
    , FVisible(Def().Visible)
    , FMaterial(std::move(Material))
{
}

QString TgvSceneObject::GetTypeName()
{
    switch (Def().Kind) {
    case okText:
        return QStringLiteral("Text");
    case okImage:
        return QStringLiteral("Image");
    case okRect:
        return QStringLiteral("Rect");
    case okRun:
        break;
    }
    return QStringLiteral("Run");
}

bool TgvSceneObject::GetObjectMaterial(int Index, gvPtr<IgvMaterial>& Material)
{
    Material.reset();
    if (Index != 0 || Def().Kind != okImage || !FMaterial)
        return false;
    Material = FMaterial;
    return true;
}

bool TgvSceneObject::SetObjectMaterial(int Index, const gvPtr<IgvMaterial>& Material)
{
    // Every material of this engine is a TgvMaterial; a foreign one cannot be drawn.
    auto* material = dynamic_cast<TgvMaterial*>(Material.get());
    if (Index != 0 || Def().Kind != okImage || !material)
        return false;
    FMaterial = gvPtr<TgvMaterial>(material);
    return true;
}

gvPtr<IgvTextObject> TgvSceneObject::QueryText()
{
    return Def().Kind == okText ? gvPtr<IgvTextObject>(this) : nullptr;
}

void TgvSceneObject::WriteText(const QString& Value)
{
    if (Value == FText)
        return;
    FText = Value;
    FCache.Valid = false;
}

void TgvSceneObject::CopyStateFrom(const TgvSceneObject& Other)
{
    WriteText(Other.FText);
    FVisible = Other.FVisible;
    FMaterial = Other.FMaterial;
}

QString TgvSceneObject::DisplayText(const TgvObjectDef& Def, const QString& Text)
{
    QString text = Def.Upper ? Text.toUpper() : Text;
    if (!Def.Wrap)
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    else
        text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return text;
}

int TgvSceneObject::LinesAvailable(const TgvObjectDef& Def, double BoxHeight)
{
    return std::max(1, int(BoxHeight / QFontMetricsF(Def.Font).lineSpacing()));
}

double TgvSceneObject::ShadowDrop(const TgvObjectDef& Def)
{
    return std::max(2.0, Def.Font.pixelSize() / 16.0);
}

double TgvSceneObject::TextWidth() const
{
    return std::ceil(QFontMetricsF(Def().Font).horizontalAdvance(DisplayText()));
}

void TgvSceneObject::Paint(TgvPaintList& List, const QRectF& Box) const
{
    const TgvObjectDef& def = Def();
    switch (def.Kind) {
    case okText:
        PaintText(List, Box);
        break;
    case okImage:
        PaintImage(List, Box);
        break;
    case okRect: {
        QBrush brush(def.Fill);
        if (def.Fill2.isValid()) {
            QLinearGradient gradient(Box.topLeft(), def.Horizontal ? Box.topRight() : Box.bottomLeft());
            gradient.setColorAt(0, def.Fill);
            gradient.setColorAt(1, def.Fill2);
            brush = QBrush(gradient);
        }
        List.AddRect(Box, brush, def.Radius);
        break;
    }
    case okRun:
        break;
    }
}

void TgvSceneObject::LayOut(const QSizeF& Size) const
{
    const TgvObjectDef& def = Def();
    if (FCache.Valid && FCache.Size == Size)
        return;
    FCache = TTextCache { true, Size, {} };
    const QString text = DisplayText();
    const QFontMetricsF metrics(def.Font);
    QStringList lines;
    if (!def.Wrap) {
        lines << (def.AutoWidth ? text : metrics.elidedText(text, Qt::ElideRight, Size.width()));
    } else {
        const int maxLines = LinesAvailable(def, Size.height());
        QTextLayout layout(text, def.Font);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(Size.width());
            if (lines.size() == maxLines - 1) {
                // The last line that fits takes the rest of the text, cut with an ellipsis.
                lines << metrics.elidedText(
                    text.mid(line.textStart()).simplified(), Qt::ElideRight, Size.width());
                break;
            }
            lines << text.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
    }
    const double height = lines.size() * metrics.lineSpacing();
    double y = 0;
    if (def.Align & Qt::AlignVCenter)
        y = (Size.height() - height) / 2;
    else if (def.Align & Qt::AlignBottom)
        y = Size.height() - height;
    for (const QString& line : lines) {
        const double width = metrics.horizontalAdvance(line);
        double x = 0;
        if (def.Align & Qt::AlignHCenter)
            x = (Size.width() - width) / 2;
        else if (def.Align & Qt::AlignRight)
            x = Size.width() - width;
        FCache.Lines.push_back({ QPointF(x, y), line });
        y += metrics.lineSpacing();
    }
}

void TgvSceneObject::PaintText(TgvPaintList& List, const QRectF& Box) const
{
    const TgvObjectDef& def = Def();
    LayOut(Box.size());
    std::vector<TgvPaintList::TTextLine> lines = FCache.Lines;
    for (TgvPaintList::TTextLine& line : lines)
        line.TopLeft += Box.topLeft();
    List.AddText(def.Font, def.Color, def.Shadow, QPointF(0, ShadowDrop(def)), std::move(lines));
}

void TgvSceneObject::PaintImage(TgvPaintList& List, const QRectF& Box) const
{
    const TgvTextureShader* texture = FMaterial ? FMaterial->TextureOrNull() : nullptr;
    if (!texture || texture->IsEmpty())
        return;
    // Fit the picture once for the size it covers on the target, then draw it pixel for pixel.
    const QRectF device = List.Transform().mapRect(Box);
    const double radius = Def().Radius * device.width() / std::max(1.0, Box.width());
    const QImage fitted = texture->Fitted(device.size().toSize(), Def().Fit, radius);
    if (!fitted.isNull())
        List.AddImage(Box, fitted);
}

namespace {

QString CssColour(const QColor& Colour)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(Colour.red())
        .arg(Colour.green())
        .arg(Colour.blue())
        .arg(Colour.alphaF(), 0, 'g', 4);
}

// A CSS font the page can set on its canvas: the face the engine resolved, not only the one asked.
QString CssFont(const QFont& Font)
{
    const QFontInfo info(Font);
    return QStringLiteral("%1%2 %3px \"%4\"")
        .arg(info.italic() ? QStringLiteral("italic ") : QString())
        .arg(info.weight())
        .arg(Font.pixelSize())
        .arg(info.family());
}

const char* FitName(TgvImageFit Fit)
{
    switch (Fit) {
    case ifCover:
        return "cover";
    case ifContain:
        return "contain";
    case ifStretch:
        break;
    }
    return "stretch";
}

} // namespace

void TgvSceneObject::Describe(QJsonObject& Item, const QRectF& Box) const
{
    const TgvObjectDef& def = Def();
    switch (def.Kind) {
    case okText: {
        LayOut(Box.size());
        Item.insert("kind", "text");
        Item.insert("font", CssFont(def.Font));
        Item.insert("spacing", def.Font.letterSpacing());
        Item.insert("ascent", QFontMetricsF(def.Font).ascent());
        Item.insert("color", CssColour(def.Color));
        if (def.Shadow.isValid()) {
            Item.insert("shadow", CssColour(def.Shadow));
            Item.insert("shadowDrop", ShadowDrop(def));
        }
        QJsonArray lines;
        for (const TgvPaintList::TTextLine& line : FCache.Lines)
            lines.append(QJsonArray { line.TopLeft.x(), line.TopLeft.y(), line.Text });
        Item.insert("lines", lines);
        break;
    }
    case okImage: {
        const TgvTextureShader* texture = FMaterial ? FMaterial->TextureOrNull() : nullptr;
        Item.insert("kind", "image");
        // No picture draws nothing, as Paint does; the page keeps the box empty.
        Item.insert("picture", texture ? texture->PictureId() : QString());
        Item.insert("fit", FitName(def.Fit));
        Item.insert("radius", def.Radius);
        break;
    }
    case okRect:
        Item.insert("kind", "rect");
        Item.insert("fill", CssColour(def.Fill));
        if (def.Fill2.isValid()) {
            Item.insert("fill2", CssColour(def.Fill2));
            Item.insert("horizontal", def.Horizontal);
        }
        Item.insert("radius", def.Radius);
        break;
    case okRun:
        Item.insert("kind", "run");
        break;
    }
}
