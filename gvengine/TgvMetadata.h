#pragma once
#include "engine/api/gvEngineApi.h"
#include "gvengine/TgvProjectDef.h"

class TgvMetadataEntry : public TgvObject<IgvMetadataEntry> {
public:
    TgvMetadataEntry(const QString& Key, const QString& Text);

    QString GetKey() override { return FKey; }
    QString GetText() override { return FText; }
    int GetInteger(int Default) override;

private:
    QString FKey;
    QString FText;
};

// A scene's metadata, shared with its design.
class TgvMetadata : public TgvObject<IgvMetadata> {
public:
    explicit TgvMetadata(std::shared_ptr<const TgvSceneDef> Scene);

    int GetCount() override { return int(FScene->Metadata.size()); }
    bool HasKey(const QString& Key, bool ExactCase) override;
    gvPtr<IgvMetadataEntry> FindValue(const QString& Key) override;
    gvPtr<IgvMetadataEntry> GetValue(const QString& Key) override;

private:
    gvPtr<IgvMetadataEntry> Lookup(const QString& Key, Qt::CaseSensitivity Case) const;

    std::shared_ptr<const TgvSceneDef> FScene;
};
