#include "gvengine/TgvProjectReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <optional>
#include <stdexcept>

namespace {

// A format error at the reader's current line; caught once in Read.
struct TFormatError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class TReader {
public:
    TReader(QXmlStreamReader& Xml, const QDir& Folder)
        : FXml(Xml)
        , FFolder(Folder)
    {
    }

    void ReadProject(TgvProjectDef& Project);

private:
    [[noreturn]] void Fail(const QString& Message) const { throw TFormatError(Message.toStdString()); }
    QString Attr(const char* Name) const { return FXml.attributes().value(QLatin1String(Name)).toString(); }
    QString Required(const char* Name) const;
    double Number(const char* Name, double Default) const;
    bool Flag(const char* Name, bool Default) const;
    QColor Colour(const char* Name, const QColor& Default) const;
    QRectF Box() const;

    std::shared_ptr<TgvSceneDef> ReadScene();
    void ReadMetadata(TgvSceneDef& Scene);
    TgvObjectDef ReadObject(const TgvSceneDef& Scene, TgvObjectKind Kind);
    TgvTimelineDef ReadTimeline(TgvSceneDef& Scene, const QString& Name);
    TgvTrackDef ReadTrack(const TgvSceneDef& Scene);
    TgvBlockDef ReadBlock();
    std::unique_ptr<TgvGroupDef> ReadGroup();

    QXmlStreamReader& FXml;
    QDir FFolder;
};

QString TReader::Required(const char* Name) const
{
    const QString value = Attr(Name);
    if (value.isEmpty())
        Fail(QStringLiteral("<%1> needs the attribute \"%2\"").arg(FXml.name(), QLatin1String(Name)));
    return value;
}

double TReader::Number(const char* Name, double Default) const
{
    const QString text = Attr(Name);
    if (text.isEmpty())
        return Default;
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok)
        Fail(QStringLiteral("\"%1\" is not a number (%2)").arg(text, QLatin1String(Name)));
    return value;
}

bool TReader::Flag(const char* Name, bool Default) const
{
    const QString text = Attr(Name);
    if (text.isEmpty())
        return Default;
    return text == QLatin1String("1") || text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

QColor TReader::Colour(const char* Name, const QColor& Default) const
{
    const QString text = Attr(Name);
    if (text.isEmpty())
        return Default;
    const QColor colour = QColor::fromString(text);
    if (!colour.isValid())
        Fail(QStringLiteral("\"%1\" is not a colour (%2)").arg(text, QLatin1String(Name)));
    return colour;
}

QRectF TReader::Box() const
{
    const QStringList parts = Required("box").split(QLatin1Char(','));
    if (parts.size() != 4)
        Fail(QStringLiteral("box must be \"x,y,width,height\""));
    double v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = parts[i].trimmed().toDouble(&ok);
        if (!ok)
            Fail(QStringLiteral("box must be \"x,y,width,height\""));
    }
    if (v[2] < 0 || v[3] < 0)
        Fail(QStringLiteral("box width and height must not be negative"));
    return QRectF(v[0], v[1], v[2], v[3]);
}

void TReader::ReadProject(TgvProjectDef& Project)
{
    if (!FXml.readNextStartElement() || FXml.name() != QLatin1String("gvProject"))
        Fail(QStringLiteral("the root element must be <gvProject>"));
    Project.Name = Attr("name");
    Project.Width = Number("width", 1920);
    Project.Height = Number("height", 1080);
    if (Project.Width < 1 || Project.Height < 1)
        Fail(QStringLiteral("the project size must be positive"));
    while (FXml.readNextStartElement()) {
        if (FXml.name() == QLatin1String("Material")) {
            TgvMaterialDef material { Required("name"), QString() };
            const QString texture = Attr("texture");
            if (!texture.isEmpty())
                material.Texture = FFolder.absoluteFilePath(texture);
            Project.Materials.push_back(material);
            FXml.skipCurrentElement();
        } else if (FXml.name() == QLatin1String("Scene")) {
            Project.Scenes.push_back(ReadScene());
        } else {
            Fail(QStringLiteral("unknown element <%1>").arg(FXml.name()));
        }
    }
    for (const auto& scene : Project.Scenes) {
        if (!scene->Group)
            continue;
        for (const QString& member : scene->Group->Members) {
            const auto found = std::find_if(Project.Scenes.begin(), Project.Scenes.end(),
                [&](const auto& s) { return s->Name == member; });
            if (found == Project.Scenes.end() || (*found)->Group)
                Fail(QStringLiteral("group \"%1\": member \"%2\" is not a plain scene of the project")
                         .arg(scene->Name, member));
        }
    }
}

std::shared_ptr<TgvSceneDef> TReader::ReadScene()
{
    auto scene = std::make_shared<TgvSceneDef>();
    scene->Name = Required("name");
    scene->Output = int(Number("output", 0));
    scene->Layer = int(Number("layer", 0));
    while (FXml.readNextStartElement()) {
        const auto name = FXml.name();
        if (name == QLatin1String("Metadata"))
            ReadMetadata(*scene);
        else if (name == QLatin1String("Text"))
            scene->Objects.push_back(ReadObject(*scene, okText));
        else if (name == QLatin1String("Image"))
            scene->Objects.push_back(ReadObject(*scene, okImage));
        else if (name == QLatin1String("Rect"))
            scene->Objects.push_back(ReadObject(*scene, okRect));
        else if (name == QLatin1String("Run"))
            scene->Objects.push_back(ReadObject(*scene, okRun));
        else if (name == QLatin1String("Animation"))
            scene->Animations.push_back(ReadTimeline(*scene, Required("name")));
        else if (name == QLatin1String("Director"))
            scene->Director = ReadTimeline(*scene, QString());
        else if (name == QLatin1String("Group"))
            scene->Group = ReadGroup();
        else
            Fail(QStringLiteral("unknown element <%1> in scene \"%2\"").arg(name, scene->Name));
    }
    if (bool(scene->Group) != (scene->RunObject() >= 0))
        Fail(QStringLiteral("scene \"%1\": a <Group> needs exactly one <Run> object and the other way round")
                 .arg(scene->Name));
    return scene;
}

void TReader::ReadMetadata(TgvSceneDef& Scene)
{
    Scene.HasMetadata = true;
    while (FXml.readNextStartElement()) {
        if (FXml.name() != QLatin1String("Entry"))
            Fail(QStringLiteral("<Metadata> holds only <Entry> elements"));
        Scene.Metadata.emplace_back(Required("key"), Attr("value"));
        FXml.skipCurrentElement();
    }
}

TgvObjectDef TReader::ReadObject(const TgvSceneDef& Scene, TgvObjectKind Kind)
{
    TgvObjectDef object;
    object.Kind = Kind;
    object.Name = Required("name");
    if (Scene.ObjectIndex(object.Name) >= 0)
        Fail(QStringLiteral("scene \"%1\" has two objects named \"%2\"").arg(Scene.Name, object.Name));
    object.Box = Box();
    object.Visible = Flag("visible", true);
    object.Opacity = Number("opacity", 1);
    object.Radius = Number("radius", 0);
    const QString after = Attr("after");
    if (!after.isEmpty()) {
        object.After = Scene.ObjectIndex(after);
        if (object.After < 0)
            Fail(QStringLiteral("after=\"%1\" names no earlier object").arg(after));
    }
    const auto textObject = [&](const char* Attribute) {
        const QString name = Attr(Attribute);
        if (name.isEmpty())
            return -1;
        const int index = Scene.ObjectIndex(name);
        if (index < 0 || Scene.Objects[size_t(index)].Kind != okText)
            Fail(
                QStringLiteral("%1=\"%2\" names no earlier text object").arg(QLatin1String(Attribute), name));
        return index;
    };
    object.LengthFrom = textObject("length");
    object.ShowIf = textObject("showif");
    switch (Kind) {
    case okText: {
        object.Font = QFont(Attr("font").isEmpty() ? QStringLiteral("DejaVu Sans") : Attr("font"));
        object.Font.setPixelSize(int(Number("size", 32)));
        const QString weight = Attr("weight");
        if (weight == QLatin1String("bold"))
            object.Font.setWeight(QFont::Bold);
        else if (weight == QLatin1String("light"))
            object.Font.setWeight(QFont::Light);
        else if (!weight.isEmpty() && weight != QLatin1String("normal"))
            Fail(QStringLiteral("weight is \"light\", \"normal\" or \"bold\""));
        object.Font.setItalic(Flag("italic", false));
        object.Font.setLetterSpacing(QFont::AbsoluteSpacing, Number("spacing", 0));
        object.Color = Colour("color", Qt::white);
        object.Shadow = Colour("shadow", QColor());
        object.Wrap = Flag("wrap", false);
        object.Upper = Flag("upper", false);
        object.AutoWidth = Flag("autowidth", false);
        Qt::Alignment align;
        for (const QString& part : Attr("align").split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            static const QMap<QString, Qt::Alignment> names {
                { QStringLiteral("left"), Qt::AlignLeft },
                { QStringLiteral("center"), Qt::AlignHCenter },
                { QStringLiteral("right"), Qt::AlignRight },
                { QStringLiteral("top"), Qt::AlignTop },
                { QStringLiteral("middle"), Qt::AlignVCenter },
                { QStringLiteral("bottom"), Qt::AlignBottom },
            };
            if (!names.contains(part))
                Fail(QStringLiteral("unknown alignment \"%1\"").arg(part));
            align |= names[part];
        }
        if (!(align & Qt::AlignHorizontal_Mask))
            align |= Qt::AlignLeft;
        if (!(align & Qt::AlignVertical_Mask))
            align |= Qt::AlignVCenter;
        object.Align = align;
        object.Text = FXml.readElementText();
        return object;
    }
    case okImage:
        object.Material = Attr("material").isEmpty() ? object.Name : Attr("material");
        object.Fit = Attr("fit") == QLatin1String("cover") ? ifCover
            : Attr("fit") == QLatin1String("contain")      ? ifContain
                                                           : ifStretch;
        break;
    case okRect:
        object.Fill = Colour("fill", Qt::white);
        object.Fill2 = Colour("fill2", QColor());
        object.Horizontal = Attr("gradient") == QLatin1String("horizontal");
        break;
    case okRun:
        break;
    }
    FXml.skipCurrentElement();
    return object;
}

TgvTimelineDef TReader::ReadTimeline(TgvSceneDef& Scene, const QString& Name)
{
    TgvTimelineDef timeline;
    timeline.Name = Name;
    timeline.Length = Number("length", 0);
    if (timeline.Length < 0)
        Fail(QStringLiteral("a length must not be negative"));
    while (FXml.readNextStartElement()) {
        if (FXml.name() == QLatin1String("Track"))
            timeline.Tracks.push_back(ReadTrack(Scene));
        else if (FXml.name() == QLatin1String("Block") && Name.isEmpty())
            Scene.Blocks.push_back(ReadBlock());
        else
            Fail(QStringLiteral("unknown element <%1> in a timeline").arg(FXml.name()));
    }
    return timeline;
}

TgvTrackDef TReader::ReadTrack(const TgvSceneDef& Scene)
{
    static const QMap<QString, TgvTrackProperty> properties {
        { QStringLiteral("x"), tpX },
        { QStringLiteral("y"), tpY },
        { QStringLiteral("opacity"), tpOpacity },
        { QStringLiteral("scale"), tpScale },
        { QStringLiteral("reveal"), tpReveal },
    };
    static const QMap<QString, TgvEase> eases {
        { QStringLiteral("linear"), eLinear },
        { QStringLiteral("in"), eIn },
        { QStringLiteral("out"), eOut },
        { QStringLiteral("inout"), eInOut },
        { QStringLiteral("hold"), eHold },
    };
    TgvTrackDef track;
    for (const QString& name : Required("objects").split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const int index = Scene.ObjectIndex(name.trimmed());
        if (index < 0)
            Fail(QStringLiteral("a track names the unknown object \"%1\"").arg(name.trimmed()));
        track.Objects.push_back(index);
    }
    const QString property = Required("property");
    if (!properties.contains(property))
        Fail(QStringLiteral("unknown track property \"%1\"").arg(property));
    track.Property = properties[property];
    while (FXml.readNextStartElement()) {
        if (FXml.name() != QLatin1String("Key"))
            Fail(QStringLiteral("<Track> holds only <Key> elements"));
        TgvKey key { Number("frame", 0), Number("value", 0), eLinear };
        const QString ease = Attr("ease");
        if (!ease.isEmpty()) {
            if (!eases.contains(ease))
                Fail(QStringLiteral("unknown ease \"%1\"").arg(ease));
            key.Ease = eases[ease];
        }
        if (!track.Keys.empty() && key.Frame <= track.Keys.back().Frame)
            Fail(QStringLiteral("keys must be in rising frame order"));
        track.Keys.push_back(key);
        FXml.skipCurrentElement();
    }
    if (track.Keys.empty())
        Fail(QStringLiteral("a track needs at least one <Key>"));
    return track;
}

TgvBlockDef TReader::ReadBlock()
{
    TgvBlockDef block { Required("name"), Number("start", 0), Number("duration", 0), {} };
    while (FXml.readNextStartElement()) {
        if (FXml.name() != QLatin1String("Block"))
            Fail(QStringLiteral("<Block> holds only <Block> children"));
        block.Children.push_back(ReadBlock());
    }
    return block;
}

std::unique_ptr<TgvGroupDef> TReader::ReadGroup()
{
    auto group = std::make_unique<TgvGroupDef>();
    const QString kind = Attr("kind");
    if (kind == QLatin1String("crawl"))
        group->Kind = 1;
    else if (kind == QLatin1String("roll"))
        group->Kind = 0;
    else
        Fail(QStringLiteral("a group's kind is \"crawl\" or \"roll\""));
    group->Speed = Number("speed", 4);
    group->Gap = Number("gap", 40);
    if (group->Speed <= 0 || group->Gap < 0)
        Fail(QStringLiteral("a group needs a positive speed and a gap of at least 0"));
    while (FXml.readNextStartElement()) {
        if (FXml.name() != QLatin1String("Member"))
            Fail(QStringLiteral("<Group> holds only <Member> elements"));
        group->Members << Required("scene");
        FXml.skipCurrentElement();
    }
    return group;
}

} // namespace

bool TgvProjectReader::Read(const QString& FileName, TgvProjectDef& Project, QString& Error)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly)) {
        Error = QStringLiteral("cannot open %1: %2").arg(FileName, file.errorString());
        return false;
    }
    QXmlStreamReader xml(&file);
    TgvProjectDef read;
    read.FileName = QFileInfo(FileName).absoluteFilePath();
    try {
        TReader(xml, QFileInfo(FileName).absoluteDir()).ReadProject(read);
        if (xml.hasError())
            throw TFormatError(xml.errorString().toStdString());
    } catch (const TFormatError& e) {
        const QString reason = xml.hasError() ? xml.errorString() : QString::fromStdString(e.what());
        Error = QStringLiteral("%1, line %2: %3").arg(FileName).arg(xml.lineNumber()).arg(reason);
        return false;
    }
    Project = std::move(read);
    return true;
}
