#pragma once
#include "team/TTeamSettings.h"

#include <QObject>

#include <memory>

class TModeration;
class TTeamStore;

// This seat's place in a team: the team store while the settings turn it on, none otherwise, so
// the operator can switch it on, off or to another server while the show runs. The executable
// makes the one instance after the moderation and frees it before. Main thread only.
class TTeamSeat : public QObject {
    Q_OBJECT
public:
    explicit TTeamSeat(TModeration& Moderation);
    ~TTeamSeat() override;

    // The running instance; nullptr when there is none.
    static TTeamSeat* Instance();

    // Starts, moves or ends the team store as Settings say.
    void Apply(const TTeamSettings& Settings);
    const TTeamSettings& Settings() const { return FSettings; }
    // Nullptr while the seat works alone.
    TTeamStore* Store() const { return FStore.get(); }
    // What the warning bar shows: "Team database offline since ..."; empty when all is well.
    QString Warning() const;

signals:
    // The store came, went, or went offline or online.
    void Changed();

private:
    TModeration& FModeration;
    TTeamSettings FSettings;
    std::unique_ptr<TTeamStore> FStore;
};
