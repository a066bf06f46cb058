#include "networks/HtmlText.h"

#include "foundation/TEntityCodec.h"

#include <QList>
#include <QStringList>

namespace {

bool IsSpace(QChar C)
{
    return C.isSpace() || C == QChar(0xA0);
}

// Appends the code point Code, unless it is no character (a surrogate, beyond Unicode, NUL).
bool AppendCodePoint(QString& Out, qint64 Code)
{
    if (Code <= 0 || Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF))
        return false;
    const char32_t c = char32_t(Code);
    Out += QString::fromUcs4(&c, 1);
    return true;
}

// Decodes the reference starting at Text[At] == '&' into Out; returns the length it took, 0 when
// it is none.
qsizetype DecodeReference(QStringView Text, qsizetype At, QString& Out)
{
    const qsizetype end = Text.indexOf(QLatin1Char(';'), At + 1);
    // A reference longer than any known name is ordinary text with an ampersand.
    if (end < 0 || end - At > 12)
        return 0;
    const QStringView name = Text.mid(At + 1, end - At - 1);
    if (name.startsWith(QLatin1Char('#'))) {
        bool ok = false;
        const bool hex = name.size() > 1 && (name[1] == QLatin1Char('x') || name[1] == QLatin1Char('X'));
        const qint64 code = hex ? name.mid(2).toLongLong(&ok, 16) : name.mid(1).toLongLong(&ok, 10);
        return ok && AppendCodePoint(Out, code) ? end - At + 1 : 0;
    }
    // The one table of named references, that of the XML documents (HTML 4.01 and "apos").
    const int code = TEntityCodec::Lookup(name);
    if (code < 0)
        return 0;
    AppendCodePoint(Out, code);
    return end - At + 1;
}

// The lower-case name of the tag whose text (after "<") starts at Tag, and whether it closes.
QString TagName(QStringView Tag, bool& Closing)
{
    qsizetype i = 0;
    Closing = i < Tag.size() && Tag[i] == QLatin1Char('/');
    if (Closing)
        ++i;
    const qsizetype start = i;
    while (i < Tag.size()
        && (Tag[i].isLetterOrNumber() || Tag[i] == QLatin1Char('-') || Tag[i] == QLatin1Char(':')))
        ++i;
    return Tag.mid(start, i - start).toString().toLower();
}

// The words of the class attribute of a tag's text.
QStringList ClassesOf(QStringView Tag)
{
    const qsizetype at = Tag.indexOf(QLatin1String("class="), 0, Qt::CaseInsensitive);
    if (at < 0)
        return {};
    qsizetype i = at + 6;
    if (i >= Tag.size())
        return {};
    QChar quote = Tag[i];
    qsizetype end;
    if (quote == QLatin1Char('"') || quote == QLatin1Char('\'')) {
        ++i;
        end = Tag.indexOf(quote, i);
    } else {
        end = i;
        while (end < Tag.size() && !Tag[end].isSpace() && Tag[end] != QLatin1Char('>'))
            ++end;
    }
    if (end < 0)
        end = Tag.size();
    return Tag.mid(i, end - i).toString().split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

bool BreaksLine(const QString& Name)
{
    static const QStringList names { QStringLiteral("br"), QStringLiteral("p"), QStringLiteral("div"),
        QStringLiteral("li"), QStringLiteral("ul"), QStringLiteral("ol"), QStringLiteral("tr"),
        QStringLiteral("td"), QStringLiteral("th"), QStringLiteral("h1"), QStringLiteral("h2"),
        QStringLiteral("h3"), QStringLiteral("h4"), QStringLiteral("h5"), QStringLiteral("h6"),
        QStringLiteral("blockquote"), QStringLiteral("hr"), QStringLiteral("pre"), QStringLiteral("section"),
        QStringLiteral("article"), QStringLiteral("header"), QStringLiteral("footer"),
        QStringLiteral("figure"), QStringLiteral("figcaption"), QStringLiteral("dt"), QStringLiteral("dd") };
    return names.contains(Name);
}

// Collapses runs of white space to one space and trims.
QString Tidy(const QString& Text)
{
    QString out;
    out.reserve(Text.size());
    bool space = false;
    for (QChar c : Text) {
        if (IsSpace(c)) {
            space = !out.isEmpty();
            continue;
        }
        if (space)
            out += QLatin1Char(' ');
        space = false;
        out += c;
    }
    return out;
}

} // namespace

QString DecodeEntities(QStringView Text)
{
    if (!Text.contains(QLatin1Char('&')))
        return Text.toString();
    QString out;
    out.reserve(Text.size());
    for (qsizetype i = 0; i < Text.size(); ++i) {
        if (Text[i] == QLatin1Char('&')) {
            const qsizetype taken = DecodeReference(Text, i, out);
            if (taken > 0) {
                i += taken - 1;
                continue;
            }
        }
        out += Text[i];
    }
    return out;
}

QString HtmlToPlainText(QStringView Html, THtmlLinks Links)
{
    QString text;
    text.reserve(Html.size());
    // Open spans, each true when it hides its text; hidden counts those that do.
    QList<bool> spans;
    int hidden = 0;
    // The element whose content is dropped whole (script, style), or empty.
    QString skipUntil;
    bool ellipsisOpen = false;
    qsizetype i = 0;
    while (i < Html.size()) {
        const QChar c = Html[i];
        // "<" starts a tag only before a name, "/", "!" or "?"; elsewhere it is text ("a < b").
        const QChar after = i + 1 < Html.size() ? Html[i + 1] : QChar();
        if (c == QLatin1Char('<')
            && (after.isLetter() || after == QLatin1Char('/') || after == QLatin1Char('!')
                || after == QLatin1Char('?'))) {
            const qsizetype close = Html.indexOf(QLatin1Char('>'), i + 1);
            if (close < 0) {
                // A "<" that opens no tag is text.
                if (skipUntil.isEmpty() && hidden == 0)
                    text += DecodeEntities(Html.mid(i));
                break;
            }
            const QStringView tag = Html.mid(i + 1, close - i - 1);
            i = close + 1;
            if (tag.startsWith(QLatin1String("!--"))) {
                const qsizetype end = Html.indexOf(QLatin1String("-->"), i - 1);
                i = end < 0 ? Html.size() : end + 3;
                continue;
            }
            bool closing = false;
            const QString name = TagName(tag, closing);
            if (!skipUntil.isEmpty()) {
                if (closing && name == skipUntil)
                    skipUntil.clear();
                continue;
            }
            if (!closing && (name == QLatin1String("script") || name == QLatin1String("style"))
                && !tag.endsWith(QLatin1Char('/'))) {
                skipUntil = name;
                continue;
            }
            if (name == QLatin1String("span") && Links == hlMastodon) {
                if (closing) {
                    if (!spans.isEmpty() && spans.takeLast())
                        --hidden;
                    if (ellipsisOpen && spans.isEmpty()) {
                        text += QChar(0x2026);
                        ellipsisOpen = false;
                    }
                } else {
                    const QStringList classes = ClassesOf(tag);
                    const bool hides = classes.contains(QLatin1String("invisible"));
                    spans.append(hides);
                    if (hides)
                        ++hidden;
                    if (classes.contains(QLatin1String("ellipsis")) && spans.size() == 1)
                        ellipsisOpen = true;
                }
                continue;
            }
            // A link ends every span it holds, also one its markup forgot to close.
            if (name == QLatin1String("a") && closing && Links == hlMastodon) {
                spans.clear();
                hidden = 0;
                if (ellipsisOpen)
                    text += QChar(0x2026);
                ellipsisOpen = false;
            }
            if (BreaksLine(name))
                text += QLatin1Char(' ');
            continue;
        }
        const qsizetype next = Html.indexOf(QLatin1Char('<'), i + 1);
        const qsizetype end = next < 0 ? Html.size() : next;
        if (skipUntil.isEmpty() && hidden == 0)
            text += DecodeEntities(Html.mid(i, end - i));
        i = end;
    }
    if (ellipsisOpen)
        text += QChar(0x2026);
    return Tidy(text);
}
