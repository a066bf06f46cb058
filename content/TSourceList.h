#pragma once
#include "TEventLinks.h"
#include "TmkLogFile.h"
#include "TXMLUnicode.h"

#include <QFileInfo>
#include <QUuid>

#include <memory>
#include <vector>

// The owned, ordered list of a manager (live data sources or playlists) with the parts both
// managers share: adding and deleting with their announcements, lookup by GUID, and the file.
template <class T>
class TSourceList {
public:
    TSourceList(TEventLinks* Links, int AddedEvent, int DeletedEvent)
        : FLinks(Links), FAddedEvent(AddedEvent), FDeletedEvent(DeletedEvent)
    {
    }

    int Count() const { return int(FItems.size()); }
    T* Item(int Index) const { return FItems[size_t(Index)].get(); }
    void Clear() { FItems.clear(); }

    // Takes ownership and announces the addition.
    void Add(T* Source)
    {
        FItems.emplace_back(Source);
        FLinks->Notify(FAddedEvent, Source);
    }
    // Announces the deletion while Source is still valid, then frees it; unknown sources are ignored.
    void Delete(T* Source)
    {
        for (auto it = FItems.begin(); it != FItems.end(); ++it) {
            if (it->get() == Source) {
                std::unique_ptr<T> owned = std::move(*it);
                FItems.erase(it);
                FLinks->Notify(FDeletedEvent, Source);
                return;
            }
        }
    }
    // The first source with that GUID, or nullptr.
    T* ByGUID(const QUuid& GUID) const
    {
        for (const auto& source : FItems)
            if (source->GUID() == GUID)
                return source.get();
        return nullptr;
    }
    // Writes every source under Root into FileName, atomically; false when it could not be written.
    // Each element goes to the file as soon as it is complete, so a list of many thousand items is
    // never held as one document.
    bool Save(const QString& Root, const QString& FileName) const
    {
        TXMLUnicode xml;
        const bool saved = xml.StreamToFile(FileName, [&] {
            xml.CreateElement(Root);
            for (const auto& source : FItems) {
                xml.PushBookMark();
                source->SaveToXML(xml);
                xml.PopBookMark();
            }
            xml.CloseElement();
        });
        // The previous file stays; the log tells support why the lists were not written.
        if (!saved)
            Log(QStringLiteral("Cannot save %1: %2").arg(FileName, xml.LastError()));
        return saved;
    }

    // Loads FileName into Xml and moves to its Root element; false (nothing to load) when the file
    // is missing or holds no such element.
    static bool OpenFile(TXMLUnicode& Xml, const QString& Root, const QString& FileName)
    {
        if (!QFileInfo::exists(FileName))
            return false;
        Xml.LoadFromFile(FileName);
        if (!Xml.SetRoot())
            return false;
        return Xml.Root()->Name() == Root || Xml.MoveTo(Root, true);
    }

private:
    TEventLinks* FLinks;
    int FAddedEvent;
    int FDeletedEvent;
    std::vector<std::unique_ptr<T>> FItems;
};
