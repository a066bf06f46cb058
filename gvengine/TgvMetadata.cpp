#include "gvengine/TgvMetadata.h"

TgvMetadataEntry::TgvMetadataEntry(const QString& Key, const QString& Text)
    : FKey(Key)
    , FText(Text)
{
}

int TgvMetadataEntry::GetInteger(int Default)
{
    bool ok = false;
    const int value = FText.trimmed().toInt(&ok);
    return ok ? value : Default;
}

TgvMetadata::TgvMetadata(std::shared_ptr<const TgvSceneDef> Scene)
    : FScene(std::move(Scene))
{
}

bool TgvMetadata::HasKey(const QString& Key, bool ExactCase)
{
    return bool(Lookup(Key, ExactCase ? Qt::CaseSensitive : Qt::CaseInsensitive));
}

gvPtr<IgvMetadataEntry> TgvMetadata::FindValue(const QString& Key)
{
    return Lookup(Key, Qt::CaseInsensitive);
}

gvPtr<IgvMetadataEntry> TgvMetadata::GetValue(const QString& Key)
{
    return Lookup(Key, Qt::CaseSensitive);
}

gvPtr<IgvMetadataEntry> TgvMetadata::Lookup(const QString& Key, Qt::CaseSensitivity Case) const
{
    for (const auto& [key, value] : FScene->Metadata)
        if (key.compare(Key, Case) == 0)
            return gvPtr<IgvMetadataEntry>(new TgvMetadataEntry(key, value));
    return nullptr;
}
