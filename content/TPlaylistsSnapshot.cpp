#include "content/TPlaylistsSnapshot.h"

#include "content/TPlaylist.h"
#include "foundation/TXMLUnicode.h"

void TPlaylistsSnapshot::Reserve(int Items, int Fields)
{
    FItems.reserve(FItems.size() + size_t(std::max(Items, 0)));
    FFields.reserve(FFields.size() + size_t(std::max(Fields, 0)));
}

void TPlaylistsSnapshot::Add(const TPlaylist& Playlist)
{
    FPlaylists.push_back({ Playlist.Name(), Playlist.Config(), Playlist.Count() });
    for (int i = 0; i < Playlist.Count(); ++i) {
        const TContentItem* item = Playlist.ByIndex(i);
        FItems.push_back({ item->ID(), item->PlayCount(), item->Floated(), item->FieldCount() });
        item->AppendStoredFields(FFields);
    }
}

void TPlaylistsSnapshot::WriteElements(TXMLUnicode& Xml) const
{
    auto item = FItems.cbegin();
    size_t field = 0;
    for (const TPlaylistState& playlist : FPlaylists) {
        Xml.CreateElement(QStringLiteral("playlist"));
        Xml.WriteElement(QStringLiteral("name"), playlist.Name);
        Xml.CreateElement(QStringLiteral("config"));
        playlist.Config.SaveToXML(Xml);
        Xml.CloseElement();
        Xml.CreateElement(QStringLiteral("content"));
        struct TCloseOnExit {
            TXMLUnicode& Xml;
            ~TCloseOnExit()
            {
                Xml.CloseElement(); // "content"
                Xml.CloseElement(); // "playlist"
            }
        } closeOnExit { Xml };
        for (int i = 0; i < playlist.ItemCount; ++i, ++item) {
            TContentItem::WriteItem(Xml, item->ID, item->PlayCount, item->Floated,
                std::span<const TStoredField>(FFields.data() + field, size_t(item->FieldCount)));
            field += item->FieldCount;
        }
    }
}

bool TPlaylistsSnapshot::WriteTo(const QString& FileName, QString& Error)
{
    TXMLUnicode xml;
    // Each element goes to the file as soon as it is complete, so a list of many thousand items is
    // never held as one document.
    const bool saved = xml.StreamToFile(FileName, [&] {
        xml.CreateElement(QStringLiteral("playlists"));
        WriteElements(xml);
        xml.CloseElement();
    });
    if (!saved)
        Error = xml.LastError();
    return saved;
}
