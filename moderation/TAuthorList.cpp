#include "moderation/TAuthorList.h"

#include "content/TContentItem.h"
#include "content/TListFileSaver.h"
#include "foundation/AppFolder.h"
#include "foundation/DocumentFile.h"
#include "foundation/TUnreadableFiles.h"
#include "foundation/TXMLUnicode.h"

namespace {

const QString BlockedElement = QStringLiteral("blocked");
const QString TrustedElement = QStringLiteral("trusted");

void WriteList(TXMLUnicode& Xml, const QString& Element, const QList<TAuthor>& Authors)
{
    Xml.CreateElement(Element);
    for (const TAuthor& author : Authors) {
        Xml.CreateElement(QStringLiteral("author"));
        Xml.AddAttrib(QStringLiteral("network"), author.Network);
        Xml.AddAttrib(QStringLiteral("handle"), author.Handle);
        Xml.CloseElement();
    }
    Xml.CloseElement();
}

QList<TAuthor> ReadList(TXMLUnicode& Xml, const QString& Element)
{
    QList<TAuthor> authors;
    Xml.PushBookMark();
    if (Xml.MoveTo(Element, false)) {
        while (Xml.Next(QStringLiteral("author"))) {
            TAuthor author { Xml.GetAttrib(QStringLiteral("network")).AsString(QString()).trimmed(),
                Xml.GetAttrib(QStringLiteral("handle")).AsString(QString()).trimmed() };
            if (!author.IsEmpty())
                authors << author;
        }
    }
    Xml.PopBookMark();
    return authors;
}

} // namespace

TAuthor TAuthor::Of(const TContentItem& Item)
{
    // Feeds without handles (web feeds) name their authors only.
    const QString handle = Item.GetFieldValue(fnScreenName).trimmed();
    return { Item.GetFieldValue(fnSource).trimmed(),
        handle.isEmpty() ? Item.GetFieldValue(fnName).trimmed() : handle };
}

QString TAuthor::Key(const QString& Handle)
{
    QString key = Handle.trimmed();
    if (key.startsWith(QLatin1Char('@')))
        key.remove(0, 1);
    return key.trimmed().toCaseFolded();
}

QString TAuthor::Text() const
{
    const QString handle = QLatin1Char('@') + Key(Handle);
    return Network.isEmpty() ? handle : handle + QStringLiteral(" on ") + Network;
}

bool operator==(const TAuthor& A, const TAuthor& B)
{
    return TAuthor::Key(A.Handle) == TAuthor::Key(B.Handle)
        && A.Network.trimmed().compare(B.Network.trimmed(), Qt::CaseInsensitive) == 0;
}

bool TAuthor::Matches(const TAuthor& Other) const
{
    if (Key(Handle) != Key(Other.Handle))
        return false;
    return Network.isEmpty() || Other.Network.isEmpty()
        || Network.trimmed().compare(Other.Network.trimmed(), Qt::CaseInsensitive) == 0;
}

TAuthorList::TAuthorList(TSaveStatus* Status)
    : FSaver(std::make_unique<TListFileSaver>(
        &TAuthorList::FileName,
        [this] {
            auto xml = std::make_unique<TXMLUnicode>();
            xml->CreateElement(QStringLiteral("authors"));
            WriteList(*xml, BlockedElement, FBlocked);
            WriteList(*xml, TrustedElement, FTrusted);
            xml->CloseElement();
            return std::make_unique<TDocumentSnapshot>(std::move(xml));
        },
        Status, QByteArrayLiteral("AuthorsSave")))
{
}

TAuthorList::~TAuthorList()
{
    if (FSaver->Pending())
        FSaver->SaveNow();
}

QString TAuthorList::FileName()
{
    return ApplicationFolder() + QStringLiteral("Authors.xml");
}

void TAuthorList::Load()
{
    FBlocked.clear();
    FTrusted.clear();
    TXMLUnicode xml;
    QString problem;
    if (!LoadDocumentFile(xml, FileName(), QStringLiteral("authors"), problem))
        return;
    if (xml.SetRoot()) {
        FBlocked = ReadList(xml, BlockedElement);
        FTrusted = ReadList(xml, TrustedElement);
    }
    // What could be read stays; the damaged file is kept aside and written anew.
    if (!problem.isEmpty()) {
        TUnreadableFiles::SetAside(FileName(), problem);
        Changed();
    }
}

bool TAuthorList::Contains(TKind Kind, const TAuthor& Author) const
{
    for (const TAuthor& entry : List(Kind))
        if (entry.Matches(Author))
            return true;
    return false;
}

bool TAuthorList::Add(TKind Kind, const TAuthor& Author)
{
    if (Author.IsEmpty() || List(Kind).contains(Author))
        return false;
    (Kind == akBlocked ? FBlocked : FTrusted).append(Author);
    Changed();
    return true;
}

bool TAuthorList::Remove(TKind Kind, const TAuthor& Author)
{
    QList<TAuthor>& list = Kind == akBlocked ? FBlocked : FTrusted;
    const qsizetype removed = list.removeAll(Author);
    if (removed == 0)
        return false;
    Changed();
    return true;
}

bool TAuthorList::SaveNow()
{
    return FSaver->SaveNow();
}

void TAuthorList::Changed()
{
    FSaver->MarkChanged();
}
