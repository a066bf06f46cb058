#pragma once
#include "obslink/TObsLinkSettings.h"
#include "obslink/TObsTally.h"

#include <QObject>
#include <QThread>

class TObsLinkWorker;

// The link to OBS Studio's obs-websocket 5: on a thread of its own it connects, identifies,
// follows OBS's program and preview scenes and the gvTallis sources in them, and reconnects by
// itself when OBS goes away. The main thread only reads the last tally. Main thread only.
class TObsLink : public QObject {
    Q_OBJECT
public:
    // The link of the program whose application folder is ApplicationFolder (the sources that
    // name it are this program's).
    explicit TObsLink(const QString& ApplicationFolder, QObject* Parent = nullptr);
    // Closes the connection and ends the thread.
    ~TObsLink() override;

    // Connects with Settings, or stops when they are disabled; replaces any earlier connection.
    void Apply(const TObsLinkSettings& Settings);
    const TObsTally& Tally() const { return FTally; }
    // Whether the settings last applied asked for the link.
    bool Enabled() const { return FEnabled; }
    // For the as-run log's on-air line: the tally's words for Scene; empty while the link is off.
    QString AirWords(const QString& Scene) const { return FEnabled ? FTally.AirWords(Scene) : QString(); }

signals:
    void TallyChanged();

private:
    void OnTally(const TObsTally& Tally);

    QThread FThread;
    TObsLinkWorker* FWorker;
    TObsTally FTally;
    bool FEnabled = false;
};
