#include "feeds/Brisquel/TBrisquelSource.h"

#include "content/TBaseDataSource.h"
#include "content/TContentItem.h"

#include <algorithm>

TBrisquelItem::TBrisquelItem(std::unique_ptr<TContentItem> Item)
    : FID(Item->ID())
    , FNewItem(std::move(Item))
{
}

TContentItem* TBrisquelItem::ContentItem(TBaseDataSource& Source) const
{
    return Source.ByID(FID);
}

TBrisquelSource::TBrisquelSource()
    : TFeedSource(
        { QStringLiteral("Brisquel"), QStringLiteral("Brisquel"), 3, 999999, &TBrisquelSource::ReadPayload })
{
}

void TBrisquelSource::ClearAllItems()
{
    FActiveList.clear();
}

void TBrisquelSource::ReadPayload(TXMLUnicode& Xml, TFeedReading& Reading)
{
    InChild(Xml, QStringLiteral("channel"), [&] {
        ForEach(Xml, QStringLiteral("item"), [&] {
            auto item = std::make_unique<TContentItem>();
            const QString handle = Xml.ElementExists(QStringLiteral("brisquel:handle"))
                ? QLatin1Char('@') + CDATAOf(Xml, QStringLiteral("brisquel:handle"))
                : QString();
            item->AddField(fnScreenName, Reading.Clean(handle), ftText);
            if (Xml.ElementExists(QStringLiteral("description")))
                item->AddField(
                    fnText, Reading.CleanText(CDATAOf(Xml, QStringLiteral("description"))), ftText);
            item->SetID(TextOf(Xml, QStringLiteral("guid")));
            item->AddField(fnName, Reading.Clean(CDATAOf(Xml, QStringLiteral("author"))), ftText);
            item->AddField(fnLocation, TextOf(Xml, QStringLiteral("location")), ftText);
            if (Xml.ElementExists(QStringLiteral("brisquel:avatar")))
                item->AddField(fnAvatar, CDATAOf(Xml, QStringLiteral("brisquel:avatar")), ftImage);
            if (Xml.ElementExists(QStringLiteral("brisquel:source")))
                item->AddField(fnSource, CDATAOf(Xml, QStringLiteral("brisquel:source")), ftText);
            if (Xml.ElementExists(QStringLiteral("brisquel:attachment")))
                item->AddField(fnAttachment, CDATAOf(Xml, QStringLiteral("brisquel:attachment")), ftImage);
            Reading.Deliver(std::move(item));
        });
    });
}

void TBrisquelSource::MergeItems(IDataSource& Link, TItems& Items, bool ReadWhole)
{
    FNewList.clear();
    // A reading that stopped half-way would take the posts it did not reach off the rundown.
    if (!ReadWhole)
        return;
    for (auto& item : Items)
        FNewList.push_back(std::make_unique<TBrisquelItem>(std::move(item)));
    Items.clear();
    // Items are resolved by ID, which only the data source itself can answer.
    if (auto* source = dynamic_cast<TBaseDataSource*>(&Link))
        Mirror(*source);
}

void TBrisquelSource::Mirror(TBaseDataSource& Source)
{
    for (const auto& entry : FActiveList)
        entry->SetFlagged(false);

    // The rundown row the next post goes to.
    int position = 0;
    for (std::unique_ptr<TBrisquelItem>& fresh : FNewList) {
        // IDs compare as the data source compares them, without regard to letter case.
        const auto found = std::find_if(FActiveList.begin(), FActiveList.end(),
            [&](const auto& entry) { return entry->ID().compare(fresh->ID(), Qt::CaseInsensitive) == 0; });
        if (found == FActiveList.end()) {
            fresh->SetFlagged(true);
            TContentItem* item = fresh->ReleaseNewItem();
            FActiveList.push_back(std::move(fresh));
            Source.AddAtIndex(item, position++);
        } else if (!(*found)->Flagged()) {
            (*found)->SetFlagged(true);
            // An item the operator deleted stays deleted while its post stays in the feed.
            if (TContentItem* kept = (*found)->ContentItem(Source))
                Source.MoveToIndex(kept, position++);
        }
        // Otherwise the ID came earlier in this answer, which keeps its place.
        fresh.reset(); // a copy not handed over goes; the kept item keeps content, play count and status
    }
    FNewList.clear();

    for (auto entry = FActiveList.size(); entry-- > 0;) {
        if (FActiveList[entry]->Flagged())
            continue;
        TContentItem* item = FActiveList[entry]->ContentItem(Source);
        // Refused (on air or up next): the entry stays and is tried again after the next refresh.
        if (!item || Source.Remove(item))
            FActiveList.erase(FActiveList.begin() + std::ptrdiff_t(entry));
    }
}
