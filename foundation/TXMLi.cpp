/*
 * Puts a TXMLUnicode document behind a wrapper that forwards each call to it. The wrapper has no
 * state besides the document pointer and the ownership flag, so elements, bookmarks and the
 * position belong to the document. Lookups return small objects holding the text or attribute
 * found, and their typed readers forward in the same way.
 */
#include "foundation/TXMLi.h"

#include "foundation/TXMLUnicode.h"

// Creates an empty document of its own, which the destructor frees.
TXMLi::TXMLi()
    : FXML(new TXMLUnicode)
    , FOwnsXML(true)
{
}

// Borrows XML: the caller still has to free it and must keep it alive as long as this object is
// used.
TXMLi::TXMLi(TXMLUnicode* XML)
    : FXML(XML)
    , FOwnsXML(false)
{
}

TXMLi::~TXMLi()
{
    if (FOwnsXML)
        delete FXML;
}

// The element stays open for attributes and children until CloseElement is called.
void TXMLi::CreateElement(const QString& Name)
{
    FXML->CreateElement(Name, QString());
}
void TXMLi::CreateElement(const QString& Name, const QString& Value)
{
    FXML->CreateElement(Name, Value);
}
void TXMLi::CloseElement()
{
    FXML->CloseElement();
}
void TXMLi::WriteElement(const QString& Name, const QString& Value)
{
    FXML->WriteElement(Name, Value);
}
void TXMLi::WriteElement(const QString& Name, qint32 Value)
{
    FXML->WriteElement(Name, Value);
}
void TXMLi::WriteElement(const QString& Name, qint64 Value)
{
    FXML->WriteElement(Name, Value);
}
void TXMLi::WriteElement(const QString& Name, quint32 Value)
{
    FXML->WriteElement(Name, Value);
}
void TXMLi::WriteElementHex(const QString& Name, quint64 Value, int Digits)
{
    FXML->WriteElementHex(Name, Value, Digits);
}
void TXMLi::WriteElement(const QString& Name, double Value)
{
    FXML->WriteElement(Name, Value);
}
void TXMLi::WriteElement(const QString& Name, bool Value)
{
    FXML->WriteElement(Name, Value);
}
void TXMLi::WriteElement(const QString& Name, const QUuid& Value)
{
    FXML->WriteElement(Name, Value);
}
void TXMLi::WriteElement(const QString& Name, quint16 Value)
{
    FXML->WriteElement(Name, Value);
}
void TXMLi::WriteCDATAElement(const QString& Value)
{
    FXML->WriteCDATAElement(Value);
}
void TXMLi::AddAttrib(const QString& Name, const QString& Value)
{
    FXML->AddAttrib(Name, Value);
}
void TXMLi::AddAttrib(const QString& Name, bool Value)
{
    FXML->AddAttrib(Name, Value);
}
// Widened to qint64, which holds the full unsigned range; as a qint32, 4294967295 would turn into
// -1.
void TXMLi::AddAttrib(const QString& Name, quint32 Value)
{
    FXML->AddAttrib(Name, qint64(Value));
}
void TXMLi::AddAttrib(const QString& Name, qint32 Value)
{
    FXML->AddAttrib(Name, Value);
}
void TXMLi::AddAttrib(const QString& Name, double Value)
{
    FXML->AddAttrib(Name, Value);
}
void TXMLi::AddAttrib(const QString& Name, qint64 Value)
{
    FXML->AddAttrib(Name, Value);
}
void TXMLi::PushBookMark()
{
    FXML->PushBookMark();
}
void TXMLi::PopBookMark()
{
    FXML->PopBookMark();
}
// Moves within the document itself, so with a borrowed one its other users see the new position
// too.
bool TXMLi::MoveTo(const QString& Name, bool Recursive)
{
    return FXML->MoveTo(Name, Recursive);
}
bool TXMLi::Next(const QString& Name)
{
    return FXML->Next(Name);
}
bool TXMLi::ElementExists(const QString& Name)
{
    return FXML->ElementExists(Name);
}

// Each call makes a new object, whatever the lookup gave, so the returned pointer is not null and
// callers rely on the defaults of the typed readers.
TInterfacePtr<IXMLElement> TXMLi::TextByName(const QString& Name)
{
    return TInterfacePtr<IXMLElement>(new TXMLElementi(FXML->TextByName(Name)));
}

TInterfacePtr<IXMLAttribute> TXMLi::GetAttrib(const QString& Name)
{
    return TInterfacePtr<IXMLAttribute>(new TXMLAttributei(FXML->GetAttrib(Name)));
}

// Default is passed on to the wrapped text, which decides when it applies; the other readers with
// a Default do the same.
QString TXMLElementi::AsString(const QString& Default)
{
    return FText.AsString(Default);
}
qint32 TXMLElementi::AsInteger(qint32 Default)
{
    return FText.AsInteger(Default);
}
quint32 TXMLElementi::AsDWORDHex(quint32 Default)
{
    return FText.AsDWORDHex(Default);
}
quint32 TXMLElementi::AsDWORD(quint32 Default)
{
    return FText.AsDWORD(Default);
}
qint64 TXMLElementi::AsInt64(qint64 Default)
{
    return FText.AsInt64(Default);
}
bool TXMLElementi::AsBool(bool Default)
{
    return FText.AsBool(Default);
}
double TXMLElementi::AsFloat(double Default)
{
    return FText.AsFloat(Default);
}
// Has no default: the return value tells whether there was a GUID to read.
bool TXMLElementi::AsGUID(QUuid& GUID)
{
    return FText.AsGUID(GUID);
}

QString TXMLAttributei::AsString(const QString& Default)
{
    return FAttribute.AsString(Default);
}
qint32 TXMLAttributei::AsInteger(qint32 Default)
{
    return FAttribute.AsInteger(Default);
}
quint32 TXMLAttributei::AsDWORD(quint32 Default)
{
    return FAttribute.AsDWORD(Default);
}
qint64 TXMLAttributei::AsInt64(qint64 Default)
{
    return FAttribute.AsInt64(Default);
}
bool TXMLAttributei::AsBool(bool Default)
{
    return FAttribute.AsBool(Default);
}
