#pragma once
#include "foundation/IInterface.h"
#include "foundation/TXMLAttribute.h"

#include <QString>
#include <QUuid>

class TXMLi;
class TXMLUnicode;
class TXMLText;

// The readers of one element's text, handed to plug-ins; the text stays owned by its document, so
// do not keep the interface beyond the document's life. Every reader returns its Default when the
// text is empty or does not parse.
class IXMLElement : public IInterface {
public:
    static constexpr QUuid IID { 0xfc861c9a, 0xadbe, 0x494c, 0x8e, 0x27, 0xc9, 0x04, 0xef, 0xdf, 0xa5, 0xc0 };
    virtual QString AsString(const QString& Default) = 0;
    virtual qint32 AsInteger(qint32 Default) = 0;
    virtual quint32 AsDWORDHex(quint32 Default) = 0;
    virtual quint32 AsDWORD(quint32 Default) = 0;
    virtual qint64 AsInt64(qint64 Default) = 0;
    virtual bool AsBool(bool Default) = 0;
    virtual double AsFloat(double Default) = 0;
    // True when the text is a braced GUID, which goes to GUID.
    virtual bool AsGUID(QUuid& GUID) = 0;

protected:
    ~IXMLElement() = default;
};

// The readers of one attribute, handed to plug-ins; same lifetime rule as IXMLElement.
class IXMLAttribute : public IInterface {
public:
    static constexpr QUuid IID { 0x9e28ec1f, 0x32c9, 0x4e66, 0x81, 0x24, 0x85, 0xb7, 0x91, 0x5a, 0xbe, 0x2c };
    virtual QString AsString(const QString& Default) = 0;
    virtual qint32 AsInteger(qint32 Default) = 0;
    virtual quint32 AsDWORD(quint32 Default) = 0;
    virtual qint64 AsInt64(qint64 Default) = 0;
    virtual bool AsBool(bool Default) = 0;

protected:
    ~IXMLAttribute() = default;
};

// The document as plug-ins see it: every operation forwards to the wrapped TXMLUnicode at its cursor.
class IXML : public IInterface {
public:
    static constexpr QUuid IID { 0x34b89ecb, 0x9363, 0x4862, 0x9e, 0x27, 0x0b, 0x6c, 0x2f, 0xb3, 0x04, 0x33 };
    // The wrapper object itself.
    virtual TXMLi* GetInstance() = 0;
    virtual void CreateElement(const QString& Name) = 0;
    virtual void CreateElement(const QString& Name, const QString& Value) = 0;
    virtual void CloseElement() = 0;
    virtual void WriteElement(const QString& Name, const QString& Value) = 0;
    virtual void WriteElement(const QString& Name, qint32 Value) = 0;
    virtual void WriteElement(const QString& Name, qint64 Value) = 0;
    virtual void WriteElement(const QString& Name, quint32 Value) = 0;
    virtual void WriteElementHex(const QString& Name, quint64 Value, int Digits) = 0;
    virtual void WriteElement(const QString& Name, double Value) = 0;
    virtual void WriteElement(const QString& Name, bool Value) = 0;
    virtual void WriteElement(const QString& Name, const QUuid& Value) = 0;
    virtual void WriteElement(const QString& Name, quint16 Value) = 0;
    virtual void WriteCDATAElement(const QString& Value) = 0;
    virtual void AddAttrib(const QString& Name, const QString& Value) = 0;
    virtual void AddAttrib(const QString& Name, bool Value) = 0;
    virtual void AddAttrib(const QString& Name, quint32 Value) = 0;
    virtual void AddAttrib(const QString& Name, qint32 Value) = 0;
    virtual void AddAttrib(const QString& Name, double Value) = 0;
    virtual void AddAttrib(const QString& Name, qint64 Value) = 0;
    virtual void PushBookMark() = 0;
    virtual void PopBookMark() = 0;
    virtual bool MoveTo(const QString& Name, bool Recursive) = 0;
    virtual bool Next(const QString& Name) = 0;
    virtual bool ElementExists(const QString& Name) = 0;
    // Never null: a missing element reads through an empty text.
    virtual TInterfacePtr<IXMLElement> TextByName(const QString& Name) = 0;
    // Never null: a missing attribute reads through an empty one.
    virtual TInterfacePtr<IXMLAttribute> GetAttrib(const QString& Name) = 0;

    // A literal is text, not a Boolean.
    void WriteElement(const QString& Name, const char* Value)
    {
        WriteElement(Name, QString::fromUtf8(Value));
    }
    void AddAttrib(const QString& Name, const char* Value) { AddAttrib(Name, QString::fromUtf8(Value)); }

protected:
    ~IXML() = default;
};

// IXML over a TXMLUnicode. Does not count references: whoever creates it frees it. Created empty it
// owns a new document; created over a document it only borrows it.
class TXMLi : public TNonRefCountedObject<IXML> {
public:
    TXMLi();
    explicit TXMLi(TXMLUnicode* XML);
    ~TXMLi() override;
    TXMLi(const TXMLi&) = delete;
    TXMLi& operator=(const TXMLi&) = delete;

    TXMLUnicode* XML() const { return FXML; }
    bool OwnsXML() const { return FOwnsXML; }

    using IXML::AddAttrib;
    using IXML::WriteElement;
    TXMLi* GetInstance() override { return this; }
    void CreateElement(const QString& Name) override;
    void CreateElement(const QString& Name, const QString& Value) override;
    void CloseElement() override;
    void WriteElement(const QString& Name, const QString& Value) override;
    void WriteElement(const QString& Name, qint32 Value) override;
    void WriteElement(const QString& Name, qint64 Value) override;
    void WriteElement(const QString& Name, quint32 Value) override;
    void WriteElementHex(const QString& Name, quint64 Value, int Digits) override;
    void WriteElement(const QString& Name, double Value) override;
    void WriteElement(const QString& Name, bool Value) override;
    void WriteElement(const QString& Name, const QUuid& Value) override;
    void WriteElement(const QString& Name, quint16 Value) override;
    void WriteCDATAElement(const QString& Value) override;
    void AddAttrib(const QString& Name, const QString& Value) override;
    void AddAttrib(const QString& Name, bool Value) override;
    void AddAttrib(const QString& Name, quint32 Value) override;
    void AddAttrib(const QString& Name, qint32 Value) override;
    void AddAttrib(const QString& Name, double Value) override;
    void AddAttrib(const QString& Name, qint64 Value) override;
    void PushBookMark() override;
    void PopBookMark() override;
    bool MoveTo(const QString& Name, bool Recursive) override;
    bool Next(const QString& Name) override;
    bool ElementExists(const QString& Name) override;
    TInterfacePtr<IXMLElement> TextByName(const QString& Name) override;
    TInterfacePtr<IXMLAttribute> GetAttrib(const QString& Name) override;

private:
    TXMLUnicode* FXML;
    bool FOwnsXML;
};

// IXMLElement over one element text; counted, created per lookup.
class TXMLElementi : public TInterfacedObject<IXMLElement> {
public:
    explicit TXMLElementi(TXMLText& Text)
        : FText(Text)
    {
    }
    QString AsString(const QString& Default) override;
    qint32 AsInteger(qint32 Default) override;
    quint32 AsDWORDHex(quint32 Default) override;
    quint32 AsDWORD(quint32 Default) override;
    qint64 AsInt64(qint64 Default) override;
    bool AsBool(bool Default) override;
    double AsFloat(double Default) override;
    bool AsGUID(QUuid& GUID) override;

private:
    TXMLText& FText;
};

// IXMLAttribute over one attribute; counted, created per lookup. Attribute readers never change the
// value, so it keeps a copy (strings are shared, not copied) and outlives any change of the element.
class TXMLAttributei : public TInterfacedObject<IXMLAttribute> {
public:
    explicit TXMLAttributei(const TXMLAttribute& Attribute)
        : FAttribute(Attribute)
    {
    }
    QString AsString(const QString& Default) override;
    qint32 AsInteger(qint32 Default) override;
    quint32 AsDWORD(quint32 Default) override;
    qint64 AsInt64(qint64 Default) override;
    bool AsBool(bool Default) override;

private:
    TXMLAttribute FAttribute;
};
