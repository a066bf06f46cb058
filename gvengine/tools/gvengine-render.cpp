// gvengine-render PROJECT SCENE FRAME OUT.png [--background=PICTURE] [object=value ...]
// Renders one frame of a scene of an engine project, so designers can check a scene without the
// program. Text objects take the value as text, image objects load the value as a picture file.
// The scene plays its in animation (or its director's in range) for FRAME frames; a crawl or
// roll gets eight member copies, the value's "|"-separated alternatives going to copy 1, 2, ...
// A background picture stands in for the video the graphics are keyed over.
#include "engine/api/gvEngineApi.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <cstdio>

namespace {

int Fail(const QString& Message)
{
    std::fprintf(stderr, "gvengine-render: %s\n", qPrintable(Message));
    return 1;
}

// Fills the objects of Scene from the object=value pairs, alternative Copy of each value.
void Fill(IgvEngine& Engine, IgvScene& Scene, const QStringList& Pairs, int Copy)
{
    for (const QString& pair : Pairs) {
        const QString name = pair.section(QLatin1Char('='), 0, 0);
        const QStringList values = pair.section(QLatin1Char('='), 1).split(QLatin1Char('|'));
        const QString value = values[Copy % values.size()];
        gvPtr<IgvSceneObject> object;
        if (!Scene.GetObject(name, object)) {
            std::fprintf(stderr, "gvengine-render: scene %s has no object %s\n", qPrintable(Scene.GetName()),
                qPrintable(name));
            continue;
        }
        if (gvPtr<IgvTextObject> text = object->QueryText()) {
            text->WriteText(value);
            continue;
        }
        // A material of its own, so that copies can show different pictures.
        gvPtr<IgvMaterial> material;
        gvPtr<IgvTextureShader> texture;
        Engine.NewMaterial(material);
        material->SetName(QStringLiteral("%1_render%2").arg(name).arg(Copy));
        material->AddShader(QStringLiteral("Texture2D"), 0, texture);
        if (!texture->LoadFile(value))
            std::fprintf(stderr, "gvengine-render: cannot load picture %s\n", qPrintable(value));
        object->SetObjectMaterial(0, material);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    bool frameOk = false;
    const int frames = args.size() >= 4 ? args[2].toInt(&frameOk) : 0;
    if (args.size() < 4 || !frameOk || frames < 0)
        return Fail(QStringLiteral(
            "usage: gvengine-render PROJECT SCENE FRAME OUT.png [--background=PICTURE] [object=value ...]"));

    TgvEngineSettings settings;
    settings.ProjectFile = QFileInfo(args[0]).absoluteFilePath();
    settings.ClockRunning = false;
    gvPtr<IgvEngine> engine = CogvEngine::Create(settings);
    gvPtr<IgvEngineControl> control = engine->QueryControl();
    gvPtr<IgvProject> project;
    if (!engine->GetProject(0, project))
        return Fail(control->GetLoadError());
    gvPtr<IgvScene> scene;
    if (!project->GetSceneByName(args[1], scene, true))
        return Fail(QStringLiteral("the project has no scene %1").arg(args[1]));
    QStringList pairs = args.mid(4);
    QString background;
    for (const QString& arg : args.mid(4))
        if (arg.startsWith(QLatin1String("--background="))) {
            background = arg.section(QLatin1Char('='), 1);
            pairs.removeOne(arg);
        }

    if (gvPtr<IgvSceneGroup> group = scene->QueryGroup()) {
        for (int copy = 0; copy < 8; ++copy)
            for (int i = 0; i < group->GetMemberCount(); ++i) {
                gvPtr<IgvScene> member;
                gvPtr<IgvScene> instance;
                group->GetMember(i, member);
                member->CopyScene(instance);
                Fill(*engine, *instance, pairs, copy);
                group->AppendScene(instance);
            }
        group->StartRun();
    } else {
        Fill(*engine, *scene, pairs, 0);
    }
    gvPtr<IgvMetadata> metadata;
    gvPtr<IgvSceneDirector> director = scene->GetSceneDirector();
    gvPtr<IgvAnimController> in;
    if (scene->GetMetadata(metadata) && metadata->HasKey(QStringLiteral("SceneDirector"), true)) {
        const auto frame = [&](const char* Key) {
            gvPtr<IgvMetadataEntry> entry = metadata->GetValue(QLatin1String(Key));
            return entry ? entry->GetInteger(0) : 0;
        };
        director->PlayRange(frame("InStart"), frame("InEnd"), false);
    } else if (scene->GetAnimation(QStringLiteral("In"), in)) {
        in->PlayRange(0, in->GetLength(), false);
    }
    control->AdvanceFrames(frames);

    gvPtr<IgvImage> image;
    scene->RenderFrame(director->GetPosition(), 1920, -1080, image, true, false);
    QImage frame(1920, 1080, QImage::Format_RGB32);
    frame.fill(Qt::black);
    QPainter painter(&frame);
    if (!background.isEmpty()) {
        const QImage picture(background);
        if (picture.isNull())
            return Fail(QStringLiteral("cannot load background %1").arg(background));
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(frame.rect(), picture);
    }
    painter.drawImage(0, 0, TgvTools().ImageToPicture(image));
    painter.end();
    if (!frame.save(args[3]))
        return Fail(QStringLiteral("cannot write %1").arg(args[3]));
    return 0;
}
