#include "content/TItemFit.h"

#include <algorithm>
#include <cmath>

bool TItemFit::Overflows() const
{
    return std::any_of(Fields.begin(), Fields.end(), [](const TFieldFit& Field) { return !Field.Fits; });
}

QList<char32_t> TItemFit::MissingGlyphs() const
{
    QList<char32_t> missing;
    for (const TFieldFit& field : Fields)
        for (const char32_t ucs4 : field.MissingGlyphs)
            if (!missing.contains(ucs4))
                missing.append(ucs4);
    return missing;
}

QStringList TItemFit::OverflowProblems() const
{
    QStringList problems;
    for (const TFieldFit& field : Fields) {
        if (field.Fits)
            continue;
        QString problem = field.LinesNeeded > field.LinesAvailable
            ? QStringLiteral("%1 needs %2 lines, the box holds %3")
                  .arg(field.Field)
                  .arg(field.LinesNeeded)
                  .arg(field.LinesAvailable)
            : QStringLiteral("%1 needs %2 px, the box is %3 px wide")
                  .arg(field.Field)
                  .arg(std::lround(field.WidthNeeded))
                  .arg(std::lround(field.WidthAvailable));
        if (!problems.contains(problem))
            problems.append(problem);
    }
    return problems;
}

QStringList TItemFit::Problems() const
{
    QStringList problems = OverflowProblems();
    const QList<char32_t> missing = MissingGlyphs();
    if (!missing.isEmpty())
        problems.append(QStringLiteral("no glyph for ") + CodePointsText(missing));
    return problems;
}

QString TItemFit::AirText(const QString& Field, const QString& Value) const
{
    if (!RemoveMissingGlyphs)
        return Value;
    QList<char32_t> missing;
    for (const TFieldFit& field : Fields)
        if (field.Field.compare(Field, Qt::CaseInsensitive) == 0)
            missing += field.MissingGlyphs;
    if (missing.isEmpty())
        return Value;
    // A removed character takes the joiners and selectors that belonged to it, and the space it
    // leaves between words is not doubled.
    QList<char32_t> kept;
    bool dropped = false;
    for (const char32_t ucs4 : Value.toUcs4()) {
        const bool belongsToDropped = dropped && (ucs4 == 0x200D || ucs4 == 0xFE0E || ucs4 == 0xFE0F);
        const bool doubledSpace = dropped && ucs4 == U' ' && (kept.isEmpty() || kept.last() == U' ');
        if (missing.contains(ucs4) || belongsToDropped || doubledSpace) {
            dropped = true;
            continue;
        }
        dropped = false;
        kept.append(ucs4);
    }
    if (dropped && !kept.isEmpty() && kept.last() == U' ')
        kept.removeLast();
    return QString::fromUcs4(kept.constData(), kept.size());
}

QString TItemFit::CodePointText(char32_t Ucs4)
{
    return QStringLiteral("U+%1").arg(quint32(Ucs4), 4, 16, QLatin1Char('0')).toUpper();
}

QString TItemFit::CodePointsText(const QList<char32_t>& Ucs4)
{
    QStringList texts;
    for (const char32_t ucs4 : Ucs4)
        texts.append(CodePointText(ucs4));
    return texts.join(QStringLiteral(", "));
}
