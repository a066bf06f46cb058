#include "foundation/TXMLUnicode.h"

#include <QBuffer>
#include <QFile>
#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr qsizetype OutputBlock = 32 * 1024;

// The first of & < > " ' from P on, or E.
const char16_t* FindEscaped(const char16_t* P, const char16_t* E)
{
    // All five are below 64: one bit test each, without a branch, four characters a step.
    constexpr quint64 Escaped = 1ull << '&' | 1ull << '<' | 1ull << '>' | 1ull << '"' | 1ull << '\'';
    const auto Hit = [](char16_t C) { return (Escaped >> (C & 63)) & quint64(C < 64); };
    for (; E - P >= 4; P += 4)
        if (Hit(P[0]) | Hit(P[1]) | Hit(P[2]) | Hit(P[3]))
            break;
    for (; P < E; ++P)
        if (Hit(*P))
            return P;
    return E;
}

} // namespace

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
    // constData, not utf16: that one copies a literal to terminate it.
    const char16_t* Run = reinterpret_cast<const char16_t*>(S.constData());
    const char16_t* const E = Run + S.size();
    for (;;) {
        const char16_t* P = FindEscaped(Run, E);
        if (P > Run)
            WriteString(QStringView(Run, P - Run));
        if (P == E)
            return;
        switch (*P) {
        case u'&':
            WriteString(u"&amp;");
            break;
        case u'>':
            WriteString(u"&gt;");
            break;
        case u'<':
            WriteString(u"&lt;");
            break;
        case u'"':
            WriteString(u"&quot;");
            break;
        default:
            WriteString(u"&apos;");
            break;
        }
        Run = P + 1;
    }
}

void TXMLUnicode::WriteAttribute(const QString& Name, const QString& Value)
{
    WriteString(u" ");
    WriteString(Name);
    WriteString(u"=\"");
    WriteEscaped(Value);
    WriteString(u"\"");
}

void TXMLUnicode::WriteTextAndClose(const QString& Name, const QString& Text)
{
    if (Text.isEmpty()) {
        WriteString(u"/>");
        return;
    }
    WriteString(u">");
    WriteEscaped(Text);
    WriteString(u"</");
    WriteString(Name);
    WriteString(u">");
}

void TXMLUnicode::WriteTag(const TXMLElement* E)
{
    if (!E->IsCDATA()) {
        WriteString(u"<");
        WriteString(E->Name());
    }
    if (const TXMLAttributes* A = E->Attributes())
        for (int I = 0; I < A->Count(); ++I)
            WriteAttribute(A->Item(I)->Name(), A->Item(I)->Value());
}

bool TXMLUnicode::WriteStart(const TXMLElement* E)
{
    WriteTag(E);
    if (!E->HasChildren()) {
        E->EmitTextAndClose(*this);
        return false;
    }
    WriteString(u">");
    return true;
}

void TXMLUnicode::WriteEnd(const TXMLElement* E)
{
    if (E->Text().IsEmpty())
        WriteString(u"\r\n");
    E->EmitText(*this);
    WriteString(u"</");
    WriteString(E->Name());
    WriteString(u">");
}

void TXMLUnicode::WriteElementTree(const TXMLElement* Top)
{
    // An explicit stack: a deeply nested document must not exhaust the call stack.
    struct TFrame {
        const TXMLElement* E;
        int Next;
    };
    if (!WriteStart(Top))
        return;
    std::vector<TFrame> Stack { { Top, 0 } };
    while (!Stack.empty()) {
        TFrame& F = Stack.back();
        const TXMLElement* E = F.E;
        if (F.Next < E->ChildCount()) {
            const TXMLElement* C = E->Child(F.Next++);
            if (E->Text().IsEmpty())
                WriteString(u"\r\n");
            if (WriteStart(C))
                Stack.push_back({ C, 0 });
            continue;
        }
        WriteEnd(E);
        Stack.pop_back();
    }
}

bool TXMLUnicode::Serialise(QIODevice& Stream, QStringConverter::Encoding Encoding, bool WithDocType,
    const std::function<bool()>& Body)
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
        if (Body())
            FlushOutput();
        else if (Output.Error.isEmpty())
            Output.Error = QStringLiteral("Cancelled");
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

bool TXMLUnicode::Serialise(QIODevice& Stream, QStringConverter::Encoding Encoding, bool WithDocType)
{
    return Serialise(Stream, Encoding, WithDocType, [this] {
        if (Root())
            WriteElementTree(Root());
        return true;
    });
}

bool TXMLUnicode::StreamToFile(const QString& FileName, const std::function<void()>& Build)
{
    if (Root()) {
        SetLastError(QStringLiteral("The document is not empty"));
        return false;
    }
    // Elements are freed as soon as they are written: pooled memory reuses them, so the document
    // stays small and warm in the cache.
    ElementList().UsePool();
    std::exception_ptr Thrown;
    const auto Body = [&] {
        FStreaming = true;
        FRootStarted = false;
        try {
            Build();
            while (!FStarted.empty())
                Finish(FStarted.back());
            if (Root() && !FRootStarted)
                WriteElementTree(Root());
            else if (Root() && Root()->HasChildren())
                throw TXMLStreamError("Elements were added to the root after it was written");
        } catch (const TXMLStreamError&) {
            throw; // a misuse of the streaming writers: the save fails with its message
        } catch (...) {
            Thrown = std::current_exception();
        }
        FStreaming = false;
        FStarted.clear();
        SetSealed(nullptr);
        return !Thrown;
    };
    const bool Ok = SaveAtomically(FileName,
        [&](QIODevice& File) { return Serialise(File, QStringConverter::Utf8, WriteDocType(), Body); });
    FStreaming = false;
    FStarted.clear();
    SetSealed(nullptr);
    if (Thrown)
        std::rethrow_exception(Thrown);
    return Ok;
}

void TXMLUnicode::ElementClosed(TXMLElement* E)
{
    if (!FStreaming)
        return;
    if (!FStarted.empty() && FStarted.back() == E) {
        Finish(E);
        return;
    }
    // A closed leaf waits for the next closed container: fewer, larger steps.
    TXMLElement* P = E->Parent();
    if (!P || !E->HasChildren())
        return;
    StartPath(P);
    if (!FStarted.empty() && FStarted.back() == P)
        WriteChildren(P, E->Index() + 1);
}

void TXMLUnicode::WriteLeaf(
    const QString& Name, std::initializer_list<TLeafAttribute> Attributes, const QString& Text)
{
    TXMLElement* const Parent = Current();
    if (FStreaming && Parent && CanStart(Parent)) {
        // Straight out, as WriteChildren would write it as the last child: many thousand leaves of a
        // list are never built.
        StartPath(Parent);
        WriteChildren(Parent, Parent->ChildCount());
        if (Parent->Text().IsEmpty())
            WriteString(u"\r\n");
        WriteString(u"<");
        WriteString(Name);
        for (const TLeafAttribute& A : Attributes)
            WriteAttribute(A.Name, A.Value);
        WriteTextAndClose(Name, Text);
        return;
    }
    CreateElement(Name, Text);
    for (const TLeafAttribute& A : Attributes)
        AddAttrib(A.Name, A.Value);
    CloseElement();
}

bool TXMLUnicode::CanStart(const TXMLElement* E) const
{
    const TXMLElement* const Last = FStarted.empty() ? nullptr : FStarted.back();
    for (; E != Last; E = E->Parent())
        if (!E->Parent())
            return E == Root() && !Last && !FRootStarted;
    return true;
}

void TXMLUnicode::StartPath(TXMLElement* E)
{
    // The unwritten part of the path, from E up to the last started element.
    TXMLElement* const Last = FStarted.empty() ? nullptr : FStarted.back();
    std::vector<TXMLElement*>& Path = FPath;
    Path.clear();
    TXMLElement* Top = E;
    for (; Top != Last; Top = Top->Parent()) {
        Path.push_back(Top);
        if (!Top->Parent()) {
            if (Top != Root())
                return; // not below the root: never written, as by SaveToFile
            // A started element still open, or the root already written whole.
            if (Last || FRootStarted)
                throw TXMLStreamError("Elements were closed out of order while streaming");
        }
    }
    for (auto It = Path.rbegin(); It != Path.rend(); ++It) {
        TXMLElement* X = *It;
        if (TXMLElement* Parent = X->Parent()) {
            WriteChildren(Parent, X->Index());
            if (Parent->Text().IsEmpty())
                WriteString(u"\r\n");
        } else {
            FRootStarted = true;
        }
        // Open even while childless: what WriteLeaf writes into it has no element.
        WriteTag(X);
        WriteString(u">");
        FStarted.push_back(X);
    }
    SetSealed(FStarted.empty() ? nullptr : FStarted.back());
}

void TXMLUnicode::WriteChildren(TXMLElement* E, int Count)
{
    for (int I = 0; I < Count; ++I) {
        if (E->Text().IsEmpty())
            WriteString(u"\r\n");
        WriteElementTree(E->Child(I));
    }
    DeleteChildren(E, Count);
}

void TXMLUnicode::Finish(TXMLElement* E)
{
    FStarted.pop_back();
    WriteChildren(E, E->ChildCount());
    WriteEnd(E);
    if (E != Root())
        DeleteElement(E);
    SetSealed(FStarted.empty() ? nullptr : FStarted.back());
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
    // Keeps the room of a buffer used again.
    S.resize(0);
    QBuffer Buffer(&S);
    Buffer.open(QIODevice::WriteOnly);
    return SaveToStream(Buffer);
}
