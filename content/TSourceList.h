#pragma once
#include "content/TListFileSaver.h"
#include "content/gsEvents.h"
#include "foundation/DocumentFile.h"
#include "foundation/TEventLinks.h"
#include "foundation/TUnreadableFiles.h"
#include "foundation/TXMLUnicode.h"

#include <QUuid>

#include <functional>
#include <memory>
#include <vector>

// The owned, ordered list of a manager (live data sources or playlists) with the parts both
// managers share: adding and deleting with their announcements, lookup by GUID, and the file,
// which is written in the background soon after anything it stores changes.
template <class T> class TSourceList {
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

    // Replaces the list with what Read makes of each element named Element under the root Root of
    // FileName, in file order; Read returns nullptr when it cannot read the element, with the
    // reason in its second argument. A missing file changes nothing. A file that does not load
    // completely (not one whole document, another root, an element of another name or one Read
    // cannot read) is moved aside and reported after what could be read is loaded. Read also gets
    // the element the file was cut inside (TXMLElement::Unfinished), and the problem is known.
    void Load(const QString& Root, const QString& Element, const QString& FileName,
        const std::function<T*(TXMLUnicode& Xml, QString& Problem)>& Read)
    {
        TXMLUnicode xml;
        QString problem;
        if (!LoadDocumentFile(xml, FileName, Root, problem))
            return;
        if (xml.SetRoot() && xml.Root()->Name() == Root) {
            Clear();
            TXMLElement* const root = xml.Root();
            for (int i = 0; i < root->ChildCount(); ++i) {
                TXMLElement* const element = root->Child(i);
                QString skipped;
                if (element->Name() != Element) {
                    skipped = QStringLiteral("it holds an element \"%1\" that is not a \"%2\"")
                                  .arg(TXMLBase::ShownName(element->Name()), Element);
                } else {
                    xml.SetCurrentElement(element);
                    if (T* source = Read(xml, skipped))
                        AddLoaded(source);
                }
                if (problem.isEmpty())
                    problem = skipped;
            }
        }
        // The file is written anew with what could be read; the original stays in its copy.
        if (!problem.isEmpty()) {
            TUnreadableFiles::SetAside(FileName, problem);
            FSaver.MarkChanged();
        }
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
