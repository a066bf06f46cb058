// Feeds arbitrary text to the match forms and the block list matcher: the input as UTF-8 and as raw
// UTF-16 (unpaired surrogates included), each brought to its forms, its word boundaries asked at
// every offset, and matched against a list of every kind of entry. The first line is also an entry.
#include "moderation/match/TBlockMatcher.h"
#include "moderation/match/TMatchNormaliser.h"
#include "moderation/match/TPreparedText.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

void Check(TBlockMatcher& Matcher, const QString& Text)
{
    for (const TPreparedText& variant : TPreparedText::Variants(Matcher.Normaliser(), Text)) {
        // One space at most between words, none at either end, no format characters left.
        const QString& base = variant.Base();
        if (base.contains(QLatin1String("  ")) || base != base.trimmed() || base.contains(QChar(0x200B))
            || base.contains(QChar(0x00AD)))
            std::abort();
        for (qsizetype i = 0; i <= variant.Match().size(); ++i)
            variant.IsBoundary(i);
        if (!variant.IsBoundary(0) || !variant.IsBoundary(variant.Match().size()))
            std::abort();
    }
    const int found = Matcher.Match(Text);
    if (found < -1 || found >= int(Matcher.Entries().size()))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    static TMatchNormaliser normaliser;
    static const std::unique_ptr<TBlockMatcher> fixed = [] {
        auto matcher = std::make_unique<TBlockMatcher>(normaliser);
        matcher->SetEntries({ { QStringLiteral("badword"), bekWord }, { QStringLiteral("k1ll"), bekWord },
            { QStringLiteral("il"), bekContains }, { QStringLiteral("a s s"), bekContains },
            { QStringLiteral("\\bsp[a4]m\\b"), bekRegex }, { QStringLiteral("(x)\\1"), bekRegex } });
        return matcher;
    }();
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(Data), qsizetype(Size));
    const QString text = QString::fromUtf8(bytes);
    QString units(qsizetype(Size / 2), Qt::Uninitialized);
    std::memcpy(units.data(), Data, size_t(units.size()) * sizeof(QChar));
    Check(*fixed, text);
    Check(*fixed, units);
    // The first line as entries of their own, searched for in the rest.
    TBlockMatcher own(normaliser);
    const QString first = text.section(QLatin1Char('\n'), 0, 0);
    own.SetEntries({ { first, bekWord }, { first, bekContains }, { first, bekRegex } });
    Check(own, text.section(QLatin1Char('\n'), 1));
    return 0;
}
