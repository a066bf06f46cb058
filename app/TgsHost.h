#pragma once
#include "content/TContentServices.h"
#include "content/TItemGates.h"
#include "content/TSaveStatus.h"
#include "content/TgvConfigData.h"
#include "engine/TEngineLink.h"
#include "feeds/TImageCache.h"
#include "foundation/TEventLinks.h"

#include <memory>

class TDataSourceManager;
class TPlaybackManager;
class TPlaylistManager;

// The single owner of the shared services and the one place they are wired: each gets what it
// uses when it is made. It has no logic of its own beyond applying the GPI rules. Main thread only.
class TgsHost {
public:
    TgsHost();
    virtual ~TgsHost();
    TgsHost(const TgsHost&) = delete;
    TgsHost& operator=(const TgsHost&) = delete;

    // Creates and wires the services: configuration (loaded from "Config.xml"), engine link,
    // image cache, data source manager, playlist manager, event links, playback manager.
    void Init();

    // Applies the GPI rules of the configuration to an input of the engine (board and pin from 0).
    void OnGPI(TEngineLink* Sender, int Board, int Pin, bool State);
    // Applies the GPI rules to an input (board and pin from 0) as taken by Take: the engine's
    // inputs and the virtual inputs of the control API.
    void ApplyGPIRules(int Board, int Pin, bool State, const TTake& Take);

    // Each service is nullptr before Init, and again once the destructor has freed it.
    TEngineLink* EngineLink() const { return FEngineLink.get(); }
    TDataSourceManager* DataSourceManager() const { return FDataSourceManager.get(); }
    TPlaylistManager* PlaylistManager() const { return FPlaylistManager.get(); }
    TPlaybackManager* PlaybackManager() const { return FPlaybackManager.get(); }
    TImageCache* ImageCache() const { return FImageCache.get(); }
    TEventLinks* EventLinks() const { return FEventLinks.get(); }
    TgvConfigData* Config() const { return FConfig.get(); }
    // Which files cannot be written now; exists from construction until the host is gone.
    TSaveStatus* SaveStatus() const { return FSaveStatus.get(); }
    // The gates that keep items out of live sources and off air; exists as long as the host.
    TItemGates* ItemGates() const { return FItemGates.get(); }
    // What the managers hand to their data sources; filled as Init makes the services.
    const TContentServices* Services() const { return &FServices; }

private:
    // First, so it is freed last: the managers report to it until they are gone.
    std::unique_ptr<TSaveStatus> FSaveStatus = std::make_unique<TSaveStatus>();
    std::unique_ptr<TItemGates> FItemGates = std::make_unique<TItemGates>();
    TContentServices FServices;
    std::unique_ptr<TEngineLink> FEngineLink;
    std::unique_ptr<TDataSourceManager> FDataSourceManager;
    std::unique_ptr<TPlaylistManager> FPlaylistManager;
    std::unique_ptr<TPlaybackManager> FPlaybackManager;
    std::unique_ptr<TImageCache> FImageCache;
    std::unique_ptr<TEventLinks> FEventLinks;
    std::unique_ptr<TgvConfigData> FConfig;
};

// The process-wide host. Start-up sets it before Init runs and before any window or data source
// exists, and clears it only after the host is freed, so the services still reach each other
// while they go: everything that uses it may take it as given (asserted).
TgsHost* gsHost();
// Sets the process-wide host (nullptr clears it); returns the one set before.
TgsHost* SetgsHost(TgsHost* Host);
