#pragma once
#include "foundation/IInterface.h"

#include <QString>
#include <QUuid>

class IXML;
class QWidget;
class TContentItem;

// The data source as a feed plug-in sees it. The data source does not count references: a
// plug-in's reference never keeps its data source alive.
class IDataSource : public IInterface {
public:
    static constexpr QUuid IID { 0x5b0c2d1e, 0x7a43, 0x4f7e, 0x9d, 0x1a, 0x21, 0x6e, 0x3c, 0x88, 0x40, 0x11 };
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    virtual void ClearItems() = 0;
    virtual void BeginUpdate() = 0;
    // Ownership of Item passes to the data source (a merged duplicate is freed at once).
    virtual void Add(TContentItem* Item) = 0;
    virtual void AddAtIndex(TContentItem* Item, int Index) = 0;
    virtual void MoveToIndex(TContentItem* Item, int Index) = 0;
    // False, and nothing changed, for an item on air or waiting in a scene group.
    virtual bool Remove(TContentItem* Item) = 0;
    virtual void EndUpdate() = 0;

protected:
    ~IDataSource() = default;
};

// A feed plug-in: fetches its service's posts and feeds them to its data source.
class IDataSourcePlugin : public IInterface {
public:
    static constexpr QUuid IID { 0x0d7a9f52, 0x1c6b, 0x4c0e, 0x8f, 0x37, 0x94, 0x5a, 0x02, 0x6d, 0xe1, 0x73 };
    // Starts a fetch now; the items arrive later through the data source.
    virtual void RefreshData() = 0;
    // Keeps DataLink; every item change goes through it.
    virtual void Init(IDataSource* DataLink) = 0;
    // Writes the plug-in's settings as children of the current element.
    virtual void SaveToXML(IXML* Xml) = 0;
    // Reads back what SaveToXML wrote, from the current element.
    virtual void LoadFromXML(IXML* Xml) = 0;
    // Shows the modal settings dialog; true when the operator confirmed it.
    virtual bool Configure() = 0;
    virtual QString GetName() = 0;
    virtual void SetAutoRefresh(bool Enabled) = 0;
    virtual void Refresh() = 0;
    // Forgets what the plug-in has delivered so far.
    virtual void ClearAllItems() = 0;
    // A control of the plug-in's own for the rundown's "Data Source" panel, or nullptr.
    virtual QWidget* GetCustomPane() = 0;

protected:
    ~IDataSourcePlugin() = default;
};

// Makes the plug-ins of one feed service.
class IDataSourceFactory : public IInterface {
public:
    static constexpr QUuid IID { 0xa4e1f3b8, 0x2d90, 0x4b65, 0xb0, 0x4c, 0x6f, 0x19, 0x7e, 0x52, 0xc3, 0x2a };
    // The service's FourCC, read as a little-endian 32-bit number.
    virtual quint32 GetUID() = 0;
    virtual QString GetName() = 0;
    virtual QString GetDescription() = 0;
    // Makes a new plug-in into DataSource; true on success.
    virtual bool CreateDataSource(TInterfacePtr<IDataSourcePlugin>& DataSource) = 0;
    virtual QString GetLastError() = 0;
    // Whether sources of this kind are trimmed to their maximum item count.
    virtual bool SupportsMaxItems() = 0;

protected:
    ~IDataSourceFactory() = default;
};

// The UID of a FourCC such as "TWIT": the first character in the lowest byte.
constexpr quint32 FourCCToUID(const char (&Code)[5])
{
    return quint32(quint8(Code[0])) | quint32(quint8(Code[1])) << 8 | quint32(quint8(Code[2])) << 16
        | quint32(quint8(Code[3])) << 24;
}
