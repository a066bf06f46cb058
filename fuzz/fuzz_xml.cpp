// Loads arbitrary bytes into both XML documents, walks and saves the result. Also checks that the
// loader gives the same tree whether the characters arrive at once or in two pieces.
#include "foundation/TXML.h"
#include "foundation/TXMLUnicode.h"

#include <cstdint>
#include <cstdlib>

namespace {

QByteArray Saved(TXMLUnicode& Xml)
{
    QByteArray Bytes;
    if (!Xml.SaveToString(Bytes))
        std::abort();
    return Bytes;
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
    const char* Bytes = reinterpret_cast<const char*>(Data);

    TXMLUnicode Whole;
    const bool WholeOk = Whole.LoadFromBuffer(Bytes, qint64(Size));
    const QByteArray Out = Saved(Whole);

    // The same characters in two pieces must build the same tree.
    const QString Text = QString::fromUtf8(Bytes, qsizetype(Size));
    const qsizetype Split = Size ? qsizetype(Data[0]) % (Text.size() + 1) : 0;
    TXMLUnicode Pieces;
    bool PiecesOk = Pieces.LoadFromString(QStringView(Text).left(Split));
    if (PiecesOk)
        PiecesOk = Pieces.LoadFromString(QStringView(Text).mid(Split));
    const bool HasBom = Size >= 2 && (Data[0] == 0xEF || Data[0] == 0xFF || Data[0] == 0xFE);
    if (!HasBom && (WholeOk != PiecesOk || Out != Saved(Pieces)))
        std::abort();

    // What was saved loads again.
    TXMLUnicode Again;
    Again.LoadFromBuffer(Out.constData(), Out.size());
    Saved(Again);
    ReadEverything(Whole);
    Saved(Whole);

    TXML Old;
    Old.LoadFromBuffer(QByteArrayView(Bytes, qsizetype(Size)));
    ReadEverything(Old);
    Old.SaveToBytes();
    return 0;
}
