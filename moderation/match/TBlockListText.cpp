#include "moderation/match/TBlockListText.h"

#include <QStringList>

namespace {

constexpr QLatin1String ContainsPrefix("contains:");
constexpr QLatin1String RegexPrefix("regex:");

} // namespace

std::vector<TBlockEntry> ParseBlockList(const QString& Text)
{
    std::vector<TBlockEntry> entries;
    const QStringList lines = Text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        TBlockEntry entry;
        entry.Line = int(i) + 1;
        if (line.startsWith(ContainsPrefix, Qt::CaseInsensitive)) {
            entry.Kind = bekContains;
            entry.Text = line.mid(ContainsPrefix.size()).trimmed();
        } else if (line.startsWith(RegexPrefix, Qt::CaseInsensitive)) {
            entry.Kind = bekRegex;
            // A regular expression keeps its own spaces; only the one after the colon goes.
            entry.Text = lines[i].trimmed().mid(RegexPrefix.size());
            if (entry.Text.startsWith(QLatin1Char(' ')))
                entry.Text.remove(0, 1);
        } else {
            entry.Text = line;
        }
        if (!entry.Text.isEmpty())
            entries.push_back(entry);
    }
    return entries;
}

QString BlockListText(const std::vector<TBlockEntry>& Entries)
{
    QStringList lines;
    for (const TBlockEntry& entry : Entries) {
        switch (entry.Kind) {
        case bekContains:
            lines << QString(ContainsPrefix) + QLatin1Char(' ') + entry.Text;
            break;
        case bekRegex:
            lines << QString(RegexPrefix) + QLatin1Char(' ') + entry.Text;
            break;
        case bekWord:
            lines << entry.Text;
            break;
        }
    }
    return lines.join(QLatin1Char('\n'));
}
