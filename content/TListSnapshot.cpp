#include "content/TListSnapshot.h"

#include "foundation/AtomicFile.h"
#include "foundation/TXMLUnicode.h"

#include <QIODevice>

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

bool TBytesSnapshot::WriteTo(const QString& FileName, QString& Error)
{
    return ReplaceFile(
        FileName,
        [this](QIODevice& Device) {
            return Device.write(FContent) == FContent.size() ? QString() : Device.errorString();
        },
        Error);
}
