#pragma once
#include <QString>

// Text cleaning for the feed readers. Every routine returns its input unchanged when there is
// nothing to clean, and the empty text for an empty input.

// Removes every link that starts with Prefix (case-sensitive) together with the one blank that
// follows it; a link at the end is cut off, so the blank before it stays.
QString RemoveLinks(const QString& Prefix, const QString& Text);
// RemoveLinks with "http://", then with "https://"; capitalised prefixes stay.
QString StripHttpLinks(const QString& Text);
// Keeps the UTF-16 code units 32 to 127, line feed and carriage return; drops every other one
// (tabs, control characters, everything above 127 including both halves of surrogate pairs).
QString StripNonAsciiChars(const QString& Text);
// Each line feed, then each carriage return, becomes a blank (CR LF gives two blanks).
QString FlattenLineBreaks(const QString& Text);
