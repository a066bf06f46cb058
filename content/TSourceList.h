#pragma once
#include "DocumentFile.h"
#include "TEventLinks.h"
#include "TUnreadableFiles.h"
#include "TXMLUnicode.h"
#include "TmkLogFile.h"

#include <QUuid>

#include <functional>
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
                        Add(source);
                }
                if (problem.isEmpty())
                    problem = skipped;
            }
        }
        if (!problem.isEmpty())
            TUnreadableFiles::SetAside(FileName, problem);
    }

private:
    TEventLinks* FLinks;
    int FAddedEvent;
    int FDeletedEvent;
    std::vector<std::unique_ptr<T>> FItems;
};
