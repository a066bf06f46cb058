#pragma once
#include <QString>

// How a typed element writer recorded its value; the XML output does not use it.
enum TElementType { etString, etNumber, etBoolean, etArray };

// The name shared by elements and attributes.
class TXMLNamedObject {
public:
    TXMLNamedObject() = default;
    explicit TXMLNamedObject(QString Name)
        : FName(std::move(Name))
    {
    }

    const QString& Name() const { return FName; }
    void SetName(const QString& Name) { FName = Name; }
    void SetElementType(TElementType Value) { FElementType = Value; }

private:
    QString FName;
    TElementType FElementType = etString;
};
