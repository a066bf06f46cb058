#pragma once
#include "engine/api/gvEngineApi.h"
#include "gvengine/TgvProjectDef.h"

#include <QHash>
#include <memory>
#include <mutex>

// Measures texts against the design of a project's text objects, as TgvSceneObject lays them out
// and paints them. It reads only the immutable design, so any thread may use it; the answers of
// the glyph check are kept per font and code point under a lock.
class TgvTextMeasure : public TgvObject<IgvTextMeasure> {
public:
    explicit TgvTextMeasure(std::shared_ptr<const TgvProjectDef> Project);

    bool MeasureText(
        const QString& Scene, const QString& Object, const QString& Text, TgvTextFit& Fit) override;
    QSizeF GetFrameSize() override { return QSizeF(FProject->Width, FProject->Height); }

private:
    // Whether a font of the system draws Ucs4 for Font (its own or a fallback).
    bool HasGlyph(const QFont& Font, char32_t Ucs4);

    std::shared_ptr<const TgvProjectDef> FProject;
    std::mutex FGlyphLock;
    // Font key + code point -> drawable.
    QHash<QString, bool> FGlyphs;
};
