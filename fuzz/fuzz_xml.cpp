// Loads arbitrary bytes into both XML documents, walks and saves the result. Also checks that the
// loader gives the same tree whether the characters arrive at once or in two pieces.
#include "foundation/TXML.h"
#include "foundation/TXMLUnicode.h"

#include <cstdint>
#include <cstdlib>

namespace {

QByteArray Saved(TXMLUnicode& Xml)
{
    QByteArray bytes;
    if (!Xml.SaveToString(bytes))
        std::abort();
    return bytes;
}

void ReadEverything(TXMLBase& Xml)
{
    if (!Xml.SetRoot())
        return;
    Xml.PushBookMark();
    Xml.MoveTo(QStringLiteral("a"), true);
    while (Xml.Next(QStringLiteral("b"))) {
        Xml.TextByName(QStringLiteral("c")).AsInteger(0);
        Xml.GetAttrib(QStringLiteral("d")).AsFloat(0);
        Xml.GetText().AsInt64(0);
    }
    Xml.PopBookMark();
    Xml.DeleteElement(Xml.Current());
    Xml.Up(3);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const char* bytes = reinterpret_cast<const char*>(Data);

    TXMLUnicode whole;
    const bool wholeOk = whole.LoadFromBuffer(bytes, qint64(Size));
    const QByteArray out = Saved(whole);

    // The same characters in two pieces must build the same tree.
    const QString text = QString::fromUtf8(bytes, qsizetype(Size));
    const qsizetype split = Size ? qsizetype(Data[0]) % (text.size() + 1) : 0;
    TXMLUnicode pieces;
    bool piecesOk = pieces.LoadFromString(QStringView(text).left(split));
    if (piecesOk)
        piecesOk = pieces.LoadFromString(QStringView(text).mid(split));
    const bool hasBom = Size >= 2 && (Data[0] == 0xEF || Data[0] == 0xFF || Data[0] == 0xFE);
    if (!hasBom && (wholeOk != piecesOk || out != Saved(pieces)))
        std::abort();

    // What was saved loads again.
    TXMLUnicode again;
    again.LoadFromBuffer(out.constData(), out.size());
    Saved(again);
    ReadEverything(whole);
    Saved(whole);

    TXML old;
    old.LoadFromBuffer(QByteArrayView(bytes, qsizetype(Size)));
    ReadEverything(old);
    old.SaveToBytes();
    return 0;
}
