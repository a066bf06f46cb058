#pragma once
#include "engine/api/gvEngineApi.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace gvenginetest {

// The demo project in the source tree.
inline QString DemoProjectFile()
{
    // From the build, not __FILE__: a compiler cache may hand the compiler a relative source path.
    return QStringLiteral(GV_DEMO_DIR "/Engine/Project.xml");
}

// An engine whose clock only moves when the test says so.
inline gvPtr<IgvEngine> CreateEngine(const QString& ProjectFile = DemoProjectFile())
{
    TgvEngineSettings settings;
    settings.ProjectFile = ProjectFile;
    settings.Major = 1;
    settings.Minor = 0;
    settings.Build = 1;
    settings.ClockRunning = false;
    return CogvEngine::Create(settings);
}

// Records every event it receives; OnEvent runs inside Invoke when set. The recorded arguments
// hold their interfaces, so a test detaches the sink from a source that an event names.
class TRecordingSink : public TgvObject<IgvEventSink> {
public:
    struct TEvent {
        int DispID;
        QVariantList Arguments;
    };
    std::vector<TEvent> Events;
    std::function<void(const TEvent&)> OnEvent;

    void Invoke(int DispID, const QVariantList& Arguments) override
    {
        Events.push_back({ DispID, Arguments });
        if (OnEvent)
            OnEvent(Events.back());
    }
};

inline gvPtr<IgvScene> NewScene(const gvPtr<IgvEngine>& Engine, const QString& Name)
{
    gvPtr<IgvProject> project;
    gvPtr<IgvScene> scene;
    EXPECT_TRUE(Engine->GetProject(0, project));
    EXPECT_TRUE(project && project->GetSceneByName(Name, scene, true)) << qPrintable(Name);
    return scene;
}

// Renders Scene at half size (960 x 540), top-down, on black.
inline QImage Render(const gvPtr<IgvScene>& Scene, double Frame = 0)
{
    gvPtr<IgvImage> image;
    EXPECT_TRUE(Scene->RenderFrame(Frame, 960, -540, image, false, false));
    return TgvTools().ImageToPicture(image);
}

// How many pixels of Area differ between A and B.
inline int DifferentPixels(const QImage& A, const QImage& B, const QRect& Area)
{
    int count = 0;
    for (int y = Area.top(); y <= Area.bottom(); ++y)
        for (int x = Area.left(); x <= Area.right(); ++x)
            count += A.pixel(x, y) != B.pixel(x, y);
    return count;
}

} // namespace gvenginetest
