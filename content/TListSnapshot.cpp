#include "content/TListSnapshot.h"

#include "foundation/TXMLUnicode.h"

TDocumentSnapshot::TDocumentSnapshot(std::unique_ptr<TXMLUnicode> Document)
    : FDocument(std::move(Document))
{
}

TDocumentSnapshot::~TDocumentSnapshot() = default;

bool TDocumentSnapshot::WriteTo(const QString& FileName, QString& Error)
{
    if (FDocument->SaveToFile(FileName))
        return true;
    Error = FDocument->LastError();
    return false;
}
