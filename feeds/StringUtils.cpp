/*
 * Plain text filters that each work on a copy and leave the caller's string alone.
 */
#include "feeds/StringUtils.h"

QString RemoveLinks(const QString& Prefix, const QString& Text)
{
    QString result = Text;
    // An empty prefix is found at 0 even in an empty text, so the loop below would never end.
    if (Prefix.isEmpty())
        return result;
    for (qsizetype p = result.indexOf(Prefix); p >= 0; p = result.indexOf(Prefix)) {
        const qsizetype blank = result.indexOf(QLatin1Char(' '), p);
        if (blank < 0)
            result.truncate(p);
        else
            result.remove(p, blank - p + 1);
    }
    return result;
}

QString StripHttpLinks(const QString& Text)
{
    return RemoveLinks(QStringLiteral("https://"), RemoveLinks(QStringLiteral("http://"), Text));
}

QString StripNonAsciiChars(const QString& Text)
{
    QString result;
    result.reserve(Text.size());
    for (const QChar c : Text) {
        const char16_t u = c.unicode();
        if ((u >= 32 && u <= 127) || u == 10 || u == 13)
            result.append(c);
    }
    return result;
}

QString FlattenLineBreaks(const QString& Text)
{
    QString result = Text;
    result.replace(QChar(10), QChar(' '));
    result.replace(QChar(13), QChar(' '));
    return result;
}
