/*
 * Predicts whether a text fits a designed text object and which of its characters no font can
 * draw. The object is looked up by scene and name, the text is converted as for painting, and then
 * either wrapped and counted or measured as one line. Glyph answers are remembered across calls,
 * since each new one costs a layout.
 */
#include "gvengine/TgvTextMeasure.h"

#include "gvengine/TgvSceneObject.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QTextLayout>
#include <cmath>

namespace {

// Characters that draw nothing of their own: spaces, controls, joiners and direction marks,
// variation selectors. A font that lacks them is no fault of the text.
bool DrawsNothing(char32_t Ucs4)
{
    if (Ucs4 < 0x20 || QChar::isSpace(Ucs4) || QChar::category(Ucs4) == QChar::Other_Format)
        return true;
    return (Ucs4 >= 0xFE00 && Ucs4 <= 0xFE0F) || (Ucs4 >= 0xE0100 && Ucs4 <= 0xE01EF);
}

} // namespace

TgvTextMeasure::TgvTextMeasure(std::shared_ptr<const TgvProjectDef> Project)
    : FProject(std::move(Project))
{
}

bool TgvTextMeasure::MeasureText(
    const QString& Scene, const QString& Object, const QString& Text, TgvTextFit& Fit)
{
    const TgvSceneDef* scene = nullptr;
    // Names must match exactly; if several scenes share one, the last is used.
    for (const auto& candidate : FProject->Scenes)
        if (candidate->Name == Scene)
            scene = candidate.get();
    const int index = scene ? scene->ObjectIndex(Object) : -1;
    if (index < 0 || scene->Objects[size_t(index)].Kind != okText)
        return false;
    const TgvObjectDef& def = scene->Objects[size_t(index)];
    const QString text = TgvSceneObject::DisplayText(def, Text);
    TgvTextFit fit;
    fit.Box = def.Box;
    fit.WidthAvailable = def.Box.width();
    if (def.Wrap) {
        QTextLayout layout(text, def.Font);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(def.Box.width());
            ++fit.LinesNeeded;
            // Valid only after setLineWidth has broken the line. It can exceed the box when a
            // single word is too long to wrap, which is why Fits checks the width as well as the
            // line count.
            fit.WidthNeeded = std::max(fit.WidthNeeded, std::ceil(line.naturalTextWidth()));
        }
        layout.endLayout();
        fit.LinesAvailable = TgvSceneObject::LinesAvailable(def, def.Box.height());
        fit.Fits = fit.LinesNeeded <= fit.LinesAvailable && fit.WidthNeeded <= fit.WidthAvailable;
    } else {
        fit.WidthNeeded = std::ceil(QFontMetricsF(def.Font).horizontalAdvance(text));
        // A box that follows its text never cuts it.
        if (def.AutoWidth)
            fit.WidthAvailable = fit.WidthNeeded;
        fit.Fits = fit.WidthNeeded <= fit.WidthAvailable;
    }
    // Works on whole code points, so a surrogate pair counts as one character. Each missing one is
    // listed once, and the costly glyph check comes last.
    for (const char32_t ucs4 : text.toUcs4())
        if (!DrawsNothing(ucs4) && !fit.MissingGlyphs.contains(ucs4) && !HasGlyph(def.Font, ucs4))
            fit.MissingGlyphs.append(ucs4);
    // Written only on success, so a failed lookup leaves the caller's value untouched.
    Fit = fit;
    return true;
}

bool TgvTextMeasure::HasGlyph(const QFont& Font, char32_t Ucs4)
{
    const QString key = Font.key() + QLatin1Char('/') + QString::number(Ucs4);
    {
        // The lock is released before the layout below. Two threads may then work out the same
        // key, but both insert the same kind of answer, so the repeat does no harm.
        std::lock_guard lock(FGlyphLock);
        const auto known = FGlyphs.constFind(key);
        if (known != FGlyphs.cend())
            return *known;
    }
    // The layout applies the system's font fallback; a glyph index of 0 is the "missing" box.
    QTextLayout layout(QString::fromUcs4(&Ucs4, 1), Font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    bool drawn = true;
    // One missing glyph is enough to fail; a layout without glyph runs counts as drawn.
    for (const QGlyphRun& run : layout.glyphRuns())
        for (const quint32 glyph : run.glyphIndexes())
            drawn = drawn && glyph != 0;
    std::lock_guard lock(FGlyphLock);
    FGlyphs.insert(key, drawn);
    return drawn;
}
