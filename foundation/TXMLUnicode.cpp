#include "foundation/TXMLUnicode.h"

#include "foundation/TEntityCodec.h"
#include "foundation/TXMLUnicodeParser.h"

TXMLUnicode::TXMLUnicode()
    : FParser(std::make_unique<TParser>())
{
}

TXMLUnicode::~TXMLUnicode() = default;

void TXMLUnicode::WriteCDATAElement(const QString& Value)
{
    NewElement(QString(), true)->Text().SetValue(Value);
}

void TXMLUnicode::Clear()
{
    TXMLBase::Clear();
    *FParser = TParser();
}

QString TXMLUnicode::DecodeValue(QStringView Value) const
{
    return TEntityCodec::DecodeEntities(Value);
}

void TXMLUnicode::Assign(const TXMLUnicode* Other)
{
    if (Other == this)
        return;
    Clear();
    if (!Other)
        return;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Other's cursor and tree are untouched by serialising; only its output state is used.
    auto* source = const_cast<TXMLUnicode*>(Other);
    if (source->Serialise(buffer, QStringConverter::Utf8, Other->WriteDocType()))
        LoadFromString(QString::fromUtf8(bytes));
}
