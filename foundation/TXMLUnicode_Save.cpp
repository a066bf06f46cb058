#include "foundation/TXMLUnicode.h"

#include "foundation/TXMLOutput.h"

#include <QBuffer>
#include <QFile>
#include <algorithm>
#include <memory>
#include <vector>

void TXMLUnicode::WriteString(QStringView S)
{
    FOutput->Write(S);
}

void TXMLUnicode::WriteEscaped(const QString& S)
{
    FOutput->WriteEscaped(S);
}

void TXMLUnicode::WriteAttribute(const QString& Name, const QString& Value)
{
    FOutput->WriteAttribute(Name, Value);
}

void TXMLUnicode::WriteTextAndClose(const QString& Name, const QString& Text)
{
    if (Text.isEmpty())
        WriteString(u"/>");
    else
        FOutput->WriteTextAndEndTag(Text, Name);
}

void TXMLUnicode::WriteTag(const TXMLElement* E)
{
    if (!E->IsCDATA())
        FOutput->WriteStartTag(E->Name());
    if (const TXMLAttributes* A = E->Attributes())
        for (int I = 0; I < A->Count(); ++I)
            WriteAttribute(A->Item(I)->Name(), A->Item(I)->Value());
}

namespace {

// The characters the start of E can take at most (with the end when it has no children).
qsizetype MostStartChars(const TXMLElement* E)
{
    qsizetype Chars = 2 * E->Name().size() + E->Text().Value().size() + 5;
    if (const TXMLAttributes* A = E->Attributes())
        for (int I = 0; I < A->Count(); ++I)
            Chars += A->Item(I)->Name().size() + A->Item(I)->Value().size() + 4;
    return Chars;
}

// What WriteTag and EmitTextAndClose (or ">") write for an element that is not a CDATA section,
// in one run into the output's block.
char* PutStart(char* O, const TXMLElement* E)
{
    O = TXMLOutput::PutAscii(O, u"<");
    O = TXMLOutput::PutText(O, E->Name());
    if (const TXMLAttributes* A = E->Attributes()) {
        for (int I = 0; I < A->Count(); ++I) {
            O = TXMLOutput::PutAscii(O, u" ");
            O = TXMLOutput::PutText(O, A->Item(I)->Name());
            O = TXMLOutput::PutAscii(O, u"=\"");
            O = TXMLOutput::PutEscaped(O, A->Item(I)->Value());
            O = TXMLOutput::PutAscii(O, u"\"");
        }
    }
    const QString& Text = E->Text().Value();
    if (E->HasChildren())
        return TXMLOutput::PutAscii(O, u">");
    if (Text.isEmpty())
        return TXMLOutput::PutAscii(O, u"/>");
    O = TXMLOutput::PutAscii(O, u">");
    O = TXMLOutput::PutEscaped(O, Text);
    O = TXMLOutput::PutAscii(O, u"</");
    O = TXMLOutput::PutText(O, E->Name());
    return TXMLOutput::PutAscii(O, u">");
}

} // namespace

bool TXMLUnicode::WriteStart(const TXMLElement* E)
{
    if (!E->IsCDATA()) {
        if (char* O = FOutput->Room(MostStartChars(E))) {
            FOutput->Advance(PutStart(O, E));
            return E->HasChildren();
        }
    }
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
    FOutput->WriteEndTag(E->Name());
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
    TXMLOutput Output(Stream, Encoding, FWriteByteMarker && Stream.pos() == 0);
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
            Output.Flush();
        else
            Output.SetError(QStringLiteral("Cancelled"));
    } catch (const std::exception& E) {
        Output.SetError(QString::fromLocal8Bit(E.what()));
    }
    FOutput = nullptr;
    if (!Output.Error().isEmpty()) {
        SetLastError(Output.Error());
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
        FOutput->WriteStartTag(Name);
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
