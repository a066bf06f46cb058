#include "TXMLUnicode.h"

#include <QBuffer>
#include <QFile>
#include <algorithm>
#include <memory>
#include <vector>

namespace {
constexpr qsizetype OutputBlock = 32 * 1024;
}

// The output state of one save: characters gather in Chars and are encoded in large blocks.
struct TXMLUnicode::TOutput {
    QIODevice* Device;
    QStringEncoder Encoder;
    char16_t Chars[OutputBlock];
    qsizetype Used = 0;
    QByteArray Bytes;
    QString Error;
};

void TXMLUnicode::WriteString(QStringView S)
{
    TOutput& O = *FOutput;
    if (O.Used + S.size() > OutputBlock) {
        FlushOutput();
        if (S.size() > OutputBlock) { // too big for the block: encode it on its own
            std::copy_n(reinterpret_cast<const char16_t*>(S.utf16()), OutputBlock, O.Chars);
            O.Used = OutputBlock;
            FlushOutput();
            WriteString(S.mid(OutputBlock));
            return;
        }
    }
    std::copy_n(reinterpret_cast<const char16_t*>(S.utf16()), S.size(), O.Chars + O.Used);
    O.Used += S.size();
}

void TXMLUnicode::FlushOutput()
{
    TOutput& O = *FOutput;
    const QStringView Text(O.Chars, O.Used);
    O.Used = 0;
    if (Text.isEmpty() || !O.Error.isEmpty())
        return;
    O.Bytes.resize(O.Encoder.requiredSpace(Text.size()));
    char* End = O.Encoder.appendToBuffer(O.Bytes.data(), Text);
    const qint64 N = End - O.Bytes.constData();
    if (O.Device->write(O.Bytes.constData(), N) != N)
        O.Error = O.Device->errorString().isEmpty() ? QStringLiteral("Write error") : O.Device->errorString();
}

void TXMLUnicode::WriteEscaped(const QString& S)
{
    const char16_t* P = reinterpret_cast<const char16_t*>(S.utf16());
    const char16_t* E = P + S.size();
    const char16_t* Run = P;
    for (; P < E; ++P) {
        const char16_t C = *P;
        // Only these five characters are escaped, and all five are below 64: one bit test each.
        constexpr quint64 Escaped = 1ull << '&' | 1ull << '<' | 1ull << '>' | 1ull << '"' | 1ull << '\'';
        if (C >= 64 || !((Escaped >> C) & 1))
            continue;
        QStringView Ref;
        switch (C) {
        case u'&':
            Ref = u"&amp;";
            break;
        case u'>':
            Ref = u"&gt;";
            break;
        case u'<':
            Ref = u"&lt;";
            break;
        case u'"':
            Ref = u"&quot;";
            break;
        default:
            Ref = u"&apos;";
            break;
        }
        if (P > Run)
            WriteString(QStringView(Run, P - Run));
        WriteString(Ref);
        Run = P + 1;
    }
    if (E > Run)
        WriteString(QStringView(Run, E - Run));
}

void TXMLUnicode::WriteElementTree(const TXMLElement* Top)
{
    // Writes the start of E; true when E has children to write before its end.
    const auto Open = [this](const TXMLElement* E) {
        if (!E->IsCDATA()) {
            WriteString(u"<");
            WriteString(E->Name());
        }
        if (const TXMLAttributes* A = E->Attributes())
            for (int I = 0; I < A->Count(); ++I) {
                WriteString(u" ");
                WriteString(A->Item(I)->Name());
                WriteString(u"=\"");
                WriteEscaped(A->Item(I)->Value());
                WriteString(u"\"");
            }
        if (!E->HasChildren()) {
            if (!E->EmitTextAndClose(*this))
                WriteString(u"/>");
            return false;
        }
        WriteString(u">");
        return true;
    };
    // An explicit stack: a deeply nested document must not exhaust the call stack.
    struct TFrame {
        const TXMLElement* E;
        int Next;
    };
    std::vector<TFrame> Stack;
    if (Open(Top))
        Stack.push_back({ Top, 0 });
    while (!Stack.empty()) {
        TFrame& F = Stack.back();
        const TXMLElement* E = F.E;
        const bool Breaks = E->Text().IsEmpty();
        if (F.Next < E->ChildCount()) {
            const TXMLElement* C = E->Child(F.Next++);
            if (Breaks)
                WriteString(u"\r\n");
            if (Open(C))
                Stack.push_back({ C, 0 });
            continue;
        }
        if (Breaks)
            WriteString(u"\r\n");
        E->EmitText(*this);
        WriteString(u"</");
        WriteString(E->Name());
        WriteString(u">");
        Stack.pop_back();
    }
}

bool TXMLUnicode::Serialise(QIODevice& Stream, QStringConverter::Encoding Encoding, bool WithDocType)
{
    const bool Bom = FWriteByteMarker && Stream.pos() == 0;
    auto Owned = std::make_unique<TOutput>(TOutput { &Stream,
        QStringEncoder(Encoding, Bom ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default),
        {}, 0, QByteArray(), QString() });
    TOutput& Output = *Owned;
    FOutput = &Output;
    try {
        if (WithDocType) {
            const TDocType& D = DocType();
            WriteString(u"<?");
            WriteString(D.dtType);
            WriteString(u" version=\"");
            WriteString(D.dtVersion);
            WriteString(u"\" encoding=\"");
            WriteString(D.dtEncoding);
            WriteString(u"\"?>\r\n");
        }
        if (Root())
            WriteElementTree(Root());
        FlushOutput();
    } catch (const std::exception& E) {
        Output.Error = QString::fromLocal8Bit(E.what());
    }
    FOutput = nullptr;
    if (!Output.Error.isEmpty()) {
        SetLastError(Output.Error);
        return false;
    }
    return true;
}

bool TXMLUnicode::SaveToStream(QIODevice& Stream)
{
    return Serialise(Stream, FForcedEncoding.value_or(QStringConverter::Utf8), WriteDocType());
}

bool TXMLUnicode::SaveToFile(const QString& FileName)
{
    return SaveAtomically(FileName,
        [this](QIODevice& File) { return Serialise(File, QStringConverter::Utf8, WriteDocType()); });
}

bool TXMLUnicode::SaveToString(QByteArray& S)
{
    S.clear();
    QBuffer Buffer(&S);
    Buffer.open(QIODevice::WriteOnly);
    return SaveToStream(Buffer);
}
