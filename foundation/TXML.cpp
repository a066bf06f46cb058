#include "foundation/TXML.h"

#include "foundation/TEntityCodec.h"

#include <QFile>
#include <cstring>
#include <vector>

QString TXML::StoredValue(const QString& Value) const
{
    return TEntityCodec::Escape(Value);
}

QString TXML::DecodeValue(QStringView Value) const
{
    QString S = Value.toString();
    if (!S.contains(u'&'))
        return S;
    S.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    S.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    S.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    S.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    S.replace(QStringLiteral("&apos;"), QStringLiteral("'"));
    S.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
    return S;
}

bool TXML::LoadFromBuffer(QByteArrayView Bytes)
{
    try {
        const char* P = Bytes.data();
        const char* End = P + Bytes.size();
        // A file saved by an editor may start with a byte-order mark: not text before the root.
        if (!Root() && Bytes.startsWith("\xEF\xBB\xBF"))
            P += 3;
        while (P < End) {
            const char* Lt = static_cast<const char*>(std::memchr(P, '<', size_t(End - P)));
            AppendText(QString::fromUtf8(P, (Lt ? Lt : End) - P));
            if (!Lt)
                break;
            const char* Gt = static_cast<const char*>(std::memchr(Lt + 1, '>', size_t(End - Lt - 1)));
            if (!Gt) { // an unfinished tag at the end is dropped
                NoteLoadProblem(QStringLiteral("the file ends inside a tag"));
                break;
            }
            if (!HandleTag(QString::fromUtf8(Lt + 1, Gt - Lt - 1)))
                return false;
            P = Gt + 1;
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TXML::LoadFromStream(QIODevice& Stream)
{
    const QByteArray Bytes = Stream.readAll();
    if (Bytes.isEmpty() && !Stream.errorString().isEmpty() && !Stream.atEnd())
        return false;
    return LoadFromBuffer(Bytes);
}

bool TXML::LoadFromFile(const QString& FileName)
{
    QFile File(FileName);
    if (!File.open(QIODevice::ReadOnly))
        return false;
    return LoadFromStream(File);
}

QByteArray TXML::SaveToBytes() const
{
    QString Out;
    if (WriteDocType()) {
        const TDocType& D = DocType();
        Out += QStringLiteral("<?") + D.dtType + QStringLiteral(" version=\"") + D.dtVersion
            + QStringLiteral("\" encoding=\"") + D.dtEncoding + QStringLiteral("\"?>\r\n");
    }
    // Writes the start of E and its text; true when E has children to write before its end.
    const auto Open = [&Out](const TXMLElement* E) {
        Out += u'<';
        Out += E->Name();
        if (const TXMLAttributes* A = E->Attributes())
            for (int I = 0; I < A->Count(); ++I)
                Out += u' ' + A->Item(I)->Name() + QStringLiteral("=\"") + A->Item(I)->Value() + u'"';
        if (!E->HasChildren()) {
            if (E->Text().IsEmpty())
                Out += QStringLiteral("/>");
            else
                Out += u'>' + E->Text().Value() + QStringLiteral("</") + E->Name() + u'>';
            return false;
        }
        Out += u'>';
        Out += E->Text().Value();
        return true;
    };
    struct TFrame {
        const TXMLElement* E;
        int Next;
    };
    std::vector<TFrame> Stack;
    if (Root() && Open(Root()))
        Stack.push_back({ Root(), 0 });
    while (!Stack.empty()) {
        TFrame& F = Stack.back();
        if (F.Next < F.E->ChildCount()) {
            const TXMLElement* C = F.E->Child(F.Next++);
            if (Open(C))
                Stack.push_back({ C, 0 });
            continue;
        }
        Out += QStringLiteral("</") + F.E->Name() + u'>';
        Stack.pop_back();
    }
    return Out.toUtf8();
}

bool TXML::SaveToStream(QIODevice& Stream)
{
    try {
        const QByteArray Bytes = SaveToBytes();
        if (Stream.write(Bytes) != Bytes.size()) {
            SetLastError(
                Stream.errorString().isEmpty() ? QStringLiteral("Write error") : Stream.errorString());
            return false;
        }
        return true;
    } catch (const std::exception& E) {
        SetLastError(QString::fromLocal8Bit(E.what()));
        return false;
    }
}

bool TXML::SaveToFile(const QString& FileName)
{
    return SaveAtomically(FileName, [this](QIODevice& File) { return SaveToStream(File); });
}
