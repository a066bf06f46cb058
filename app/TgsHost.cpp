#include "app/TgsHost.h"

#include "content/IPollControl.h"
#include "content/TDataSourceManager.h"
#include "content/TGPIItem.h"
#include "content/TLiveDataSource.h"
#include "content/TPlaylistManager.h"
#include "engine/TPlaybackManager.h"
#include "feeds/BuiltInFeeds.h"

#include <utility>

namespace {
TgsHost* GHost = nullptr;
}

TgsHost* gsHost()
{
    Q_ASSERT_X(GHost, "gsHost", "the host is set up before anything that uses it and cleared after");
    return GHost;
}

TgsHost* SetgsHost(TgsHost* Host)
{
    return std::exchange(GHost, Host);
}

TgsHost::TgsHost()
{
    // Before any data source manager exists, and ahead of the feeds of the libraries above.
    RegisterBuiltInFeeds();
    FServices.ItemGates = FItemGates.get();
    FServices.SaveStatus = FSaveStatus.get();
    FServices.SourceCount = [this] {
        return (FDataSourceManager ? FDataSourceManager->Count() : 0)
            + (FPlaylistManager ? FPlaylistManager->Count() : 0);
    };
}

void TgsHost::Init()
{
    FConfig = std::make_unique<TgvConfigData>();
    FConfig->LoadConfiguration();
    FServices.Config = FConfig.get();
    FEngineLink = std::make_unique<TEngineLink>();
    FEngineLink->SetImageFolder([this] { return FConfig->ImageCacheFolder(); });
    FEngineLink->SetOnGPI(
        [this](TEngineLink* Sender, int Board, int Pin, bool State) { OnGPI(Sender, Board, Pin, State); });
    FImageCache = std::make_unique<TImageCache>(QByteArrayLiteral("ImageCache"), FConfig->ImageCacheFolder());
    FImageCache->SetMaxDownloadBytes(qint64(FConfig->MaxImageSizeMB()) * 1024 * 1024);
    FServices.Pictures = FImageCache.get();
    FDataSourceManager = std::make_unique<TDataSourceManager>(&FServices);
    FPlaylistManager = std::make_unique<TPlaylistManager>(&FServices);
    FEventLinks = std::make_unique<TEventLinks>();
    FPlaybackManager = std::make_unique<TPlaybackManager>(FEngineLink.get());
    FServices.Playout = FPlaybackManager.get();
}

TgsHost::~TgsHost()
{
    FServices.Playout = nullptr;
    FPlaybackManager.reset();
    FEventLinks.reset();
    FDataSourceManager.reset();
    FPlaylistManager.reset();
    // Data sources unsubscribe from the cache as they go, so it outlives them.
    FServices.Pictures = nullptr;
    FImageCache.reset();
    FEngineLink.reset();
    FServices.Config = nullptr;
    FConfig.reset();
}

void TgsHost::OnGPI(TEngineLink*, int Board, int Pin, bool State)
{
    ApplyGPIRules(Board, Pin, State, TTake { TTakeKind::GPI, Board + 1, Pin + 1 });
}

void TgsHost::ApplyGPIRules(int Board, int Pin, bool State, const TTake& Take)
{
    if (!State || !FConfig || !FDataSourceManager)
        return;
    for (int i = 0; i < FConfig->GPICount(); ++i) {
        const TGPIItem* rule = FConfig->GPIItem(i);
        if (rule->Board() != Board + 1 || rule->Pin() != Pin + 1)
            continue;
        TLiveDataSource* source = FDataSourceManager->ByGUID(rule->DataSource());
        if (!source)
            continue;
        switch (rule->Action()) {
        case gaAnimateOn:
            // Plays the cued item as the operator's Play does.
            source->PlayAndCueNext(source->NextItem(), Take);
            break;
        case gaAutoPlayOn:
            source->SetAutoPlay(true);
            break;
        case gaAutoPlayOff:
            source->SetAutoPlay(false);
            break;
        case gaToggleAutoPlay:
            source->SetAutoPlay(!source->AutoPlay());
            break;
        case gaAnimateOff:
            // Takes the scene out as the operator's "Animate Out" does.
            source->TakeOut();
            break;
        case gaAdvance:
            source->MoveToNextItem();
            break;
        case gaRefresh:
            source->RefreshData();
            break;
        case gaPollOpen:
        case gaPollClose:
        case gaPollReset:
            if (auto* poll = dynamic_cast<IPollControl*>(source->Source.get()))
                poll->ApplyPollAction(rule->Action());
            break;
        default:
            break;
        }
    }
}
