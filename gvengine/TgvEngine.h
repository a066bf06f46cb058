#pragma once
#include "gvengine/TgvOutputDescription.h"
#include "gvengine/TgvProject.h"
#include "gvengine/TgvRuntime.h"
#include "gvengine/TgvTextMeasure.h"

#include <QPointer>
#include <QTimer>
#include <memory>

class TgvOutputWindow;
class TgvSharedFrameOutput;

// The substitute engine: loads its project, runs the frame clock on the main thread, raises GPI
// inputs and shows the program output.
class TgvEngine : public TgvObject<IgvEngine, IgvEngineControl> {
public:
    explicit TgvEngine(const TgvEngineSettings& Settings);
    ~TgvEngine() override;

    // IgvEngine
    int Advise(const QUuid& IID, const gvPtr<IgvEventSink>& Sink) override
    {
        return FEvents.Advise(IID, Sink);
    }
    bool Unadvise(int Cookie) override { return FEvents.Unadvise(Cookie); }
    bool GetVersion(int& Major, int& Minor, int& Build, QString& Text) override;
    bool GetProject(int Index, gvPtr<IgvProject>& Project) override;
    bool MaterialExists(const QString& Name) override { return bool(FRuntime->FindMaterial(Name)); }
    bool GetMaterial(const QString& Name, gvPtr<IgvMaterial>& Material) override;
    void NewMaterial(gvPtr<IgvMaterial>& Material) override { Material = FRuntime->NewMaterial(QString()); }
    void BeginUpdate() override { FRuntime->BeginUpdate(); }
    void EndUpdate() override { FRuntime->EndUpdate(); }
    gvPtr<IgvEngineControl> QueryControl() override { return gvPtr<IgvEngineControl>(this); }
    gvPtr<IgvTextMeasure> QueryTextMeasure() override { return FTextMeasure; }
    gvPtr<IgvOutputDescription> QueryOutputDescription() override { return FOutputDescription; }

    // IgvEngineControl
    void AdvanceFrames(int Count) override;
    void SetClockRunning(bool Running) override;
    bool ClockRunning() override { return FTimer.isActive(); }
    qint64 GetFrameCount() override { return FRuntime->FrameCount(); }
    void RaiseGPI(int Board, int Pin, bool State) override;
    QImage RenderOutput(int Width, int Height) override;
    void ShowOutputWindow() override;
    void OpenOutputWindow(const QList<QRect>& Keep) override;
    bool OutputWindowVisible() override;
    QString GetProjectFile() override { return FSettings.ProjectFile; }
    QString GetLoadError() override { return FLoadError; }

    // The output for other processes, or null when the settings ask for none.
    TgvSharedFrameOutput* SharedOutput() const { return FSharedOutput.get(); }

private:
    // One clock tick, and what the outputs take from it.
    void Tick();

    TgvEngineSettings FSettings;
    QString FLoadError;
    std::shared_ptr<TgvRuntime> FRuntime;
    gvPtr<TgvProject> FProject;
    gvPtr<TgvTextMeasure> FTextMeasure;
    gvPtr<TgvOutputDescription> FOutputDescription;
    TgvEventSource FEvents;
    QTimer FTimer;
    QPointer<TgvOutputWindow> FWindow;
    std::unique_ptr<TgvSharedFrameOutput> FSharedOutput;
};
