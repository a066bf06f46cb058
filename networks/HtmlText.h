#pragma once
#include <QString>
#include <QStringView>

// Turns the HTML of a post into the plain text a scene shows: tags removed (a line or paragraph
// break, a list item or a table cell becomes one space), the content of script and style elements
// dropped, character references decoded, runs of white space collapsed to one space, and the
// result trimmed. Text that holds no markup comes back with only its spaces tidied. Never fails:
// broken markup (an unclosed tag, a stray "<") is read as far as it makes sense.

enum THtmlLinks {
    // Links show their text.
    hlPlain,
    // Links show as Mastodon displays them: text inside spans of class "invisible" is dropped and
    // a span of class "ellipsis" is followed by "…".
    hlMastodon,
};

QString HtmlToPlainText(QStringView Html, THtmlLinks Links = hlPlain);
// Decodes the character references of Text ("&amp;", "&#233;", "&#x1F600;", the named ones of
// HTML 4.01 and "&apos;"); an unknown or broken reference stays as written.
QString DecodeEntities(QStringView Text);
