#pragma once
#include "engine/api/gvEngineApi.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <vector>

// How one text field of an item sits in one text object of its source's scene.
struct TFieldFit : TgvTextFit {
    QString Field;
    QString Scene;
    QString Object;
};

enum TFitState : quint8 {
    fitFits, // every text fits and every character is drawn
    fitProblem, // a text runs out of its box or a character has no glyph
    fitUnknown // the engine cannot say, or the source has no scene to measure in
};

// The result of checking every text field of an item against its source's scene: kept on the item
// and shared, never changed once made.
class TItemFit {
public:
    TFitState State = fitUnknown;
    std::vector<TFieldFit> Fields;
    // The key of what was checked (texts, scene, policies); TFitService tells stale results by it.
    quint64 Key = 0;
    // Whether the code points without a glyph leave the texts when the item goes to air.
    bool RemoveMissingGlyphs = false;
    // The engine's frame that the fields' boxes are placed in.
    QSizeF FrameSize;

    // Whether some text runs out of its box.
    bool Overflows() const;
    // The code points without a glyph, each once, in field order.
    QList<char32_t> MissingGlyphs() const;
    // One line per text that runs out of its box, as in Problems.
    QStringList OverflowProblems() const;
    // One line per problem: "text needs 4 lines, the box holds 3", "name needs 812 px, the box is
    // 690 px wide", "no glyph for U+1F9D1"; nothing when it fits or is unknown.
    QStringList Problems() const;
    // Value of Field as it airs: without the code points that have no glyph in Field's objects
    // when RemoveMissingGlyphs, else unchanged.
    QString AirText(const QString& Field, const QString& Value) const;

    // "U+1F9D1".
    static QString CodePointText(char32_t Ucs4);
    // "U+1F9D1, U+1FAE0".
    static QString CodePointsText(const QList<char32_t>& Ucs4);
};
