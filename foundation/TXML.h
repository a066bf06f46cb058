#pragma once
#include "foundation/TXMLBase.h"

#include <QByteArrayView>

// The older document class, kept for "Config.xml" only. Same cursor vocabulary as TXMLUnicode, but:
// the string writers escape & > < " ' when the value is stored (CreateElement's value is stored as
// given) and nothing is escaped at output; the output has no line breaks after the declaration and
// writes an element's text before its children; the loader works on UTF-8 bytes, replaces only the
// five references and "&#39;", and knows no CDATA, comments, DOCTYPE or quoted values.
// Not thread-safe: one thread at a time per document.
class TXML : public TXMLBase {
public:
    // False when the file is missing or unreadable; otherwise LoadFromBuffer's result.
    bool LoadFromFile(const QString& FileName);
    // Reads the stream to its end and parses it; false on a read failure.
    bool LoadFromStream(QIODevice& Stream);
    // Parses the bytes into the document (not cleared first); false when an end tag comes before
    // any element, with the tree built so far kept.
    bool LoadFromBuffer(QByteArrayView Bytes);

    // UTF-8, no byte-order mark; false with LastError on a write failure.
    bool SaveToStream(QIODevice& Stream) override;
    // Replaces the file atomically.
    bool SaveToFile(const QString& FileName) override;
    // The bytes SaveToStream writes.
    QByteArray SaveToBytes() const;

protected:
    QString StoredValue(const QString& Value) const override;
    QString DecodeValue(QStringView Value) const override;
};
