#pragma once
#include "TEventLinks.h"
#include "TListFileSaver.h"
#include "TXMLUnicode.h"
#include "gsEvents.h"

#include <QFileInfo>
#include <QUuid>

#include <memory>
#include <vector>

// The owned, ordered list of a manager (live data sources or playlists) with the parts both
// managers share: adding and deleting with their announcements, lookup by GUID, and the file,
// which is written in the background soon after anything it stores changes.
template <class T>
class TSourceList {
public:
    // ItemsStored: the file holds the sources' items (playlists), so their item events count as
    // changes; a live source's items come from its feed and only its settings are stored.
    TSourceList(TEventLinks* Links, int AddedEvent, int DeletedEvent, bool ItemsStored, QString (*FileName)(),
        TListFileSaver::TTakeSnapshot TakeSnapshot, TSaveStatus* Status, const QByteArray& SaverName)
        : FLinks(Links)
        , FAddedEvent(AddedEvent)
        , FDeletedEvent(DeletedEvent)
        , FItemsStored(ItemsStored)
        , FSaver(FileName, std::move(TakeSnapshot), Status, SaverName)
    {
    }
    ~TSourceList() { Clear(); }
    TSourceList(const TSourceList&) = delete;
    TSourceList& operator=(const TSourceList&) = delete;

    int Count() const { return int(FItems.size()); }
    T* Item(int Index) const { return FItems[size_t(Index)].get(); }
    // Frees every source, without announcements and without a change to save.
    void Clear()
    {
        for (const auto& source : FItems)
            source->EventLinks()->Remove(SourceLink());
        FItems.clear();
    }

    // Takes ownership, announces the addition and has the file written.
    void Add(T* Source)
    {
        AddLoaded(Source);
        FSaver.MarkChanged();
    }
    // The same for a source just read from the file: nothing to write.
    void AddLoaded(T* Source)
    {
        FItems.emplace_back(Source);
        Source->EventLinks()->Add(SourceLink());
        FLinks->Notify(FAddedEvent, Source);
    }
    // Announces the deletion while Source is still valid, then frees it and has the file written;
    // unknown sources are ignored.
    void Delete(T* Source)
    {
        for (auto it = FItems.begin(); it != FItems.end(); ++it) {
            if (it->get() == Source) {
                std::unique_ptr<T> owned = std::move(*it);
                FItems.erase(it);
                Source->EventLinks()->Remove(SourceLink());
                FLinks->Notify(FDeletedEvent, Source);
                FSaver.MarkChanged();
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
    // A document of every source under Root, as the file stores it (for small lists).
    std::unique_ptr<TXMLUnicode> Document(const QString& Root) const
    {
        auto xml = std::make_unique<TXMLUnicode>();
        xml->CreateElement(Root);
        for (const auto& source : FItems) {
            xml->PushBookMark();
            source->SaveToXML(*xml);
            xml->PopBookMark();
        }
        xml->CloseElement();
        return xml;
    }
    // Writes the file now with the current state, after a write in flight; false when it could
    // not be written (the old file stays; the save status says why).
    bool Save() { return FSaver.SaveNow(); }
    // Has the file written in the background soon.
    void ScheduleSave() { FSaver.MarkChanged(); }
    TListFileSaver& Saver() { return FSaver; }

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
    TEventLink SourceLink() { return TEventLink::Of<&TSourceList::OnSourceEvent>(this); }
    void OnSourceEvent(int State, void*)
    {
        switch (State) {
        case evSourceNameChanged:
            FSaver.MarkChanged();
            break;
        case evNextItemChanged: // also after a play: play counts and floated flags
        case evItemAdded:
        case evItemMoved:
        case evItemRemoved:
        case evRefreshView: // after an autoplay step
        case evItemStatusChanged:
            if (FItemsStored)
                FSaver.MarkChanged();
            break;
        default:
            break;
        }
    }

    TEventLinks* FLinks;
    int FAddedEvent;
    int FDeletedEvent;
    bool FItemsStored;
    std::vector<std::unique_ptr<T>> FItems;
    // Declared after the list: it stops before the sources it copies are freed.
    TListFileSaver FSaver;
};
