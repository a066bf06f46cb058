#pragma once
#include <QString>
#include <QStringView>

// The character references of the XML documents: the five-entity escaping of the writers and the
// decoding of the loader (HTML 4.01 names plus "apos", numeric references). The name table is built
// once, on first use, and only read afterwards, so any number of threads may decode at once.
class TEntityCodec {
public:
    // The UTF-16 code unit of a named reference (case-sensitive), or -1 for a name not in the table.
    static int Lookup(QStringView Name);
    // Replaces every reference the loader understands; anything else ("&bogus;", "&;", a lone "&",
    // a numeric reference that does not parse) stays as written. Empty input gives empty output.
    static QString DecodeEntities(QStringView S);
    // Replaces & > < " ' by their references, in that order; the input itself when none occurs.
    static QString Escape(const QString& S);
    // The number of the "#..." part of a reference, cut to 16 bits; false when it does not parse.
    static bool ParseCharRef(QStringView Digits, char16_t& Code);
};
