#pragma once
#include <QMetaType>
#include <QString>
#include <QStringList>

// What OBS shows of this gvTallis, as the OBS link last learned it.
struct TObsTally {
    bool Connected = false;
    // Why the link is not connected, in words; empty while connected or switched off.
    QString Problem;
    // OBS's program and preview scenes (preview empty outside studio mode).
    QString ProgramScene;
    QString PreviewScene;
    // Whether that OBS scene shows (enabled, at any depth of nested scenes) a gvTallis source of
    // this program's output ...
    bool ProgramShowsOutput = false;
    bool PreviewShowsOutput = false;
    // ... and which engine scenes it shows alone.
    QStringList ProgramScenesAlone;
    QStringList PreviewScenesAlone;

    // Whether OBS's program (preview) shows the engine scene Scene while it is on air here.
    bool OnProgram(const QString& Scene) const
    {
        return Connected && (ProgramShowsOutput || ProgramScenesAlone.contains(Scene));
    }
    bool OnPreview(const QString& Scene) const
    {
        return Connected && (PreviewShowsOutput || PreviewScenesAlone.contains(Scene));
    }
    // For the as-run log: "on OBS program", "not on OBS program" or "OBS not connected".
    QString AirWords(const QString& Scene) const
    {
        if (!Connected)
            return QStringLiteral("OBS not connected");
        return OnProgram(Scene) ? QStringLiteral("on OBS program") : QStringLiteral("not on OBS program");
    }
    friend bool operator==(const TObsTally&, const TObsTally&) = default;
};

Q_DECLARE_METATYPE(TObsTally)
