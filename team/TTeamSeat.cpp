#include "team/TTeamSeat.h"

#include "foundation/TmkLogFile.h"
#include "moderation/TModeration.h"
#include "team/TTeamStore.h"

namespace {

TTeamSeat* GTeamSeat = nullptr;

} // namespace

TTeamSeat* TTeamSeat::Instance()
{
    return GTeamSeat;
}

TTeamSeat::TTeamSeat(TModeration& Moderation)
    : FModeration(Moderation)
{
    GTeamSeat = this;
}

TTeamSeat::~TTeamSeat()
{
    GTeamSeat = nullptr;
    FStore.reset();
}

void TTeamSeat::Apply(const TTeamSettings& Settings)
{
    const bool wasOn = FStore != nullptr;
    FSettings = Settings;
    // One name for the seat, in the team store and on this seat's decisions, team or not.
    FModeration.SetSeatName(Settings.SeatName());
    if (!Settings.Enabled) {
        FStore.reset();
        if (wasOn)
            Log(QStringLiteral("Team: seat %1 works alone").arg(Settings.SeatName()));
    } else if (FStore && FStore->Seat() == Settings.SeatName()) {
        FStore->Reconfigure(Settings);
    } else {
        // A new seat name is a new seat: its journal and its decisions start with a new store.
        FStore.reset();
        FStore = std::make_unique<TTeamStore>(Settings, &FModeration);
        connect(FStore.get(), &TTeamStore::StateChanged, this, &TTeamSeat::Changed);
    }
    emit Changed();
}

QString TTeamSeat::Warning() const
{
    return FStore ? FStore->Warning() : QString();
}
