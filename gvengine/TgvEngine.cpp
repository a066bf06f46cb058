#include "gvengine/TgvEngine.h"

#include "gvengine/TgvOutputWindow.h"
#include "gvengine/TgvProjectReader.h"
#include "gvengine/TgvScene.h"
#include "gvengine/TgvSharedFrameOutput.h"

#include <QLoggingCategory>
#include <QPainter>

Q_LOGGING_CATEGORY(lcEngine, "gvengine")

namespace {

std::shared_ptr<const TgvProjectDef> LoadProject(const QString& FileName, QString& Error)
{
    if (FileName.isEmpty()) {
        Error = QStringLiteral("no project file given");
        return nullptr;
    }
    auto project = std::make_shared<TgvProjectDef>();
    if (!TgvProjectReader::Read(FileName, *project, Error))
        return nullptr;
    return project;
}

} // namespace

TgvEngine::TgvEngine(const TgvEngineSettings& Settings)
    : FSettings(Settings)
    , FEvents(DIID_IgvEngineEvents)
{
    auto project = LoadProject(Settings.ProjectFile, FLoadError);
    if (!project)
        qCWarning(lcEngine).noquote() << "Engine started without a project:" << FLoadError;
    FRuntime = std::make_shared<TgvRuntime>(project);
    FRuntime->SetOnAirObserver([this](const gvPtr<TgvScene>& Scene, bool OnAir) {
        FEvents.Raise(DISPID_gvSceneOnAir, { QVariant::fromValue(gvPtr<IgvScene>(Scene)), OnAir });
    });
    if (project) {
        FProject = gvPtr<TgvProject>(new TgvProject(FRuntime));
        FTextMeasure = gvPtr<TgvTextMeasure>(new TgvTextMeasure(project));
    }
    if (!Settings.SharedOutputFolder.isEmpty())
        FSharedOutput = std::make_unique<TgvSharedFrameOutput>(FRuntime, Settings.SharedOutputFolder, 50);
    FOutputDescription = gvPtr<TgvOutputDescription>(new TgvOutputDescription(FRuntime));
    FTimer.setTimerType(Qt::PreciseTimer);
    FTimer.setInterval(20); // 50 frames per second
    QObject::connect(&FTimer, &QTimer::timeout, &FTimer, [this] { Tick(); });
    SetClockRunning(Settings.ClockRunning);
}

TgvEngine::~TgvEngine()
{
    FTimer.stop();
    FSharedOutput.reset();
    delete FWindow.data();
    FProject.reset();
    FRuntime->Shutdown();
}

bool TgvEngine::GetVersion(int& Major, int& Minor, int& Build, QString& Text)
{
    Major = FSettings.Major;
    Minor = FSettings.Minor;
    Build = FSettings.Build;
    Text = QStringLiteral("%1.%2 build %3").arg(Major).arg(Minor).arg(Build);
    return true;
}

bool TgvEngine::GetProject(int Index, gvPtr<IgvProject>& Project)
{
    Project.reset();
    if (Index != 0 || !FProject)
        return false;
    Project = FProject;
    return true;
}

bool TgvEngine::GetMaterial(const QString& Name, gvPtr<IgvMaterial>& Material)
{
    Material = FRuntime->FindMaterial(Name);
    return bool(Material);
}

void TgvEngine::AdvanceFrames(int Count)
{
    for (int i = 0; i < Count; ++i)
        Tick();
}

void TgvEngine::Tick()
{
    FRuntime->Tick();
    if (FSharedOutput)
        FSharedOutput->OnTick();
}

void TgvEngine::SetClockRunning(bool Running)
{
    if (Running)
        FTimer.start();
    else
        FTimer.stop();
}

void TgvEngine::RaiseGPI(int Board, int Pin, bool State)
{
    gvPtr<IgvEngine> keep(this);
    FEvents.Raise(DISPID_gvGPI, { Board, Pin, State });
}

QImage TgvEngine::RenderOutput(int Width, int Height)
{
    if (Width <= 0 || Height <= 0)
        return QImage();
    QImage image(Width, Height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setRenderHints(
        QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    const QSizeF design = FRuntime->DesignSize();
    painter.scale(Width / design.width(), Height / design.height());
    FRuntime->PaintOutput(painter);
    return image;
}

bool TgvEngine::OutputWindowVisible()
{
    return FWindow && FWindow->isVisible();
}

void TgvEngine::ShowOutputWindow()
{
    if (!FWindow)
        FWindow = new TgvOutputWindow(this, FRuntime);
    FWindow->show();
    FWindow->raise();
    FWindow->activateWindow();
}

void TgvEngine::OpenOutputWindow(const QList<QRect>& Keep)
{
    if (!FWindow)
        FWindow = new TgvOutputWindow(this, FRuntime);
    if (FWindow->isVisible())
        return;
    if (!FWindow->HasStoredPlace())
        FWindow->PlaceAvoiding(Keep);
    // The operator's desk stays in front: the output is watched, not worked in.
    FWindow->setAttribute(Qt::WA_ShowWithoutActivating);
    FWindow->show();
    FWindow->setAttribute(Qt::WA_ShowWithoutActivating, false);
}
