#include "gvengine/TgvScene.h"

#include <QLoggingCategory>
#include <QPainter>
#include <algorithm>

namespace {

// What goes to air, for operators and end-to-end checks: enable with
// QT_LOGGING_RULES="gvengine.program.info=true".
Q_LOGGING_CATEGORY(lcProgram, "gvengine.program", QtWarningMsg)

class TgvImage : public TgvObject<IgvImage> {
public:
    explicit TgvImage(QImage Pixels)
        : FPixels(std::move(Pixels))
    {
    }
    QImage GetPixels() const override { return FPixels; }

private:
    QImage FPixels;
};

void PaintSafeArea(QPainter& Painter, const QSizeF& Size)
{
    // Action safe 93 %, graphics safe 90 % of the frame.
    Painter.setBrush(Qt::NoBrush);
    for (const auto& [share, colour] :
        { std::pair { 0.93, QColor(0, 200, 255, 200) }, std::pair { 0.90, QColor(255, 210, 0, 200) } }) {
        QPen pen(colour, 2, Qt::DashLine);
        pen.setCosmetic(true);
        Painter.setPen(pen);
        QRectF frame(QPointF(), Size * share);
        frame.moveCenter(QPointF(Size.width() / 2, Size.height() / 2));
        Painter.drawRect(frame);
    }
}

} // namespace

gvPtr<TgvScene> TgvScene::Create(
    const std::shared_ptr<TgvRuntime>& Runtime, std::shared_ptr<const TgvSceneDef> Def)
{
    return gvPtr<TgvScene>(new TgvScene(Runtime, std::move(Def)));
}

TgvScene::TgvScene(const std::shared_ptr<TgvRuntime>& Runtime, std::shared_ptr<const TgvSceneDef> Def)
    : FRuntime(Runtime)
    , FDef(std::move(Def))
    , FDirector(new TgvSceneDirector(Runtime, FDef))
    , FEvents(DIID_IgvSceneEvents)
    , FOutput(FDef->Output)
    , FLayer(FDef->Layer)
{
    for (size_t i = 0; i < FDef->Objects.size(); ++i) {
        const TgvObjectDef& def = FDef->Objects[i];
        gvPtr<TgvMaterial> material;
        if (def.Kind == okImage) {
            material = FRuntime->FindMaterial(def.Material);
            if (!material)
                material = FRuntime->NewMaterial(def.Material);
        }
        FObjects.emplace_back(new TgvSceneObject(FDef, int(i), material));
    }
    for (const TgvTimelineDef& animation : FDef->Animations)
        FAnimations.emplace_back(new TgvAnimController(Runtime, FDef, animation));
    // Clients may keep a controller longer than its scene: the destructor unhooks these.
    const auto logPlay = [this](const QString& What) { LogProgram(QStringLiteral("plays ") + What); };
    for (const gvPtr<TgvAnimController>& animation : FAnimations)
        animation->SetOnPlay(logPlay);
    FDirector->SetOnPlay(logPlay);
    if (FDef->Group) {
        for (const QString& name : FDef->Group->Members)
            FMembers.push_back(Create(Runtime, Runtime->FindScene(name)));
        FRun = std::make_unique<TgvGroupRun>(*FDef->Group);
    }
}

TgvScene::~TgvScene()
{
    for (const gvPtr<TgvAnimController>& animation : FAnimations)
        animation->SetOnPlay(nullptr);
    FDirector->SetOnPlay(nullptr);
    FRuntime->Unregister(this);
}

bool TgvScene::GetObject(const QString& Name, gvPtr<IgvSceneObject>& Object)
{
    Object.reset();
    const int index = FDef->ObjectIndex(Name);
    if (index < 0)
        return false;
    Object = FObjects[index];
    return true;
}

gvPtr<TgvAnimController> TgvScene::FindAnimation(const QString& Name) const
{
    for (const gvPtr<TgvAnimController>& animation : FAnimations)
        if (animation->Def().Name == Name)
            return animation;
    return nullptr;
}

bool TgvScene::GetAnimation(const QString& Name, gvPtr<IgvAnimController>& Controller)
{
    Controller = FindAnimation(Name);
    return bool(Controller);
}

bool TgvScene::GetMetadata(gvPtr<IgvMetadata>& Metadata)
{
    Metadata.reset();
    if (!FDef->HasMetadata)
        return false;
    Metadata = gvPtr<IgvMetadata>(new TgvMetadata(FDef));
    return true;
}

bool TgvScene::SetOnline(int Output, int Layer, bool OnTop, int MixFrames)
{
    FOutput = Output;
    FLayer = Layer;
    FRuntime->PutOnline(this, Layer, OnTop);
    FMix = MixFrames > 0 ? 0 : 1;
    FMixStep = MixFrames > 0 ? 1.0 / MixFrames : 0;
    if (FMixStep != 0)
        FRuntime->Register(this);
    LogProgram(QStringLiteral("online"));
    return true;
}

void TgvScene::LogProgram(const QString& What)
{
    if (!lcProgram().isInfoEnabled() || !IsOnline())
        return;
    QString line = QStringLiteral("\"%1\" %2").arg(FDef->Name, What);
    for (const gvPtr<TgvSceneObject>& object : FObjects) {
        const QString text = object->ReadText();
        if (object->Visible() && object->Def().Kind == okText && !text.isEmpty())
            line += QStringLiteral(" %1=\"%2\"").arg(object->GetName(), text);
    }
    qCInfo(lcProgram).noquote() << line;
}

bool TgvScene::SetOffline(int MixFrames)
{
    if (!IsOnline())
        return true;
    if (MixFrames > 0) {
        FMixStep = -1.0 / MixFrames;
        FRuntime->Register(this);
    } else {
        GoOffline();
    }
    return true;
}

void TgvScene::GoOffline()
{
    FMixStep = 0;
    if (FRun) {
        FRun->Stop();
        FRun->Clear();
    }
    // Last: the on-air list may hold the only reference to this instance.
    FRuntime->TakeOffline(this);
}

bool TgvScene::RenderFrame(
    double Frame, int Width, int Height, gvPtr<IgvImage>& Image, bool Alpha, bool SafeArea)
{
    Image.reset();
    const int height = std::abs(Height);
    if (Width <= 0 || height == 0 || Width > 8192 || height > 8192)
        return false;
    QImage pixels(Width, height, QImage::Format_ARGB32_Premultiplied);
    pixels.fill(Alpha ? Qt::transparent : Qt::black);
    QPainter painter(&pixels);
    painter.setRenderHints(
        QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    const QSizeF design = FRuntime->DesignSize();
    painter.scale(Width / design.width(), height / design.height());
    TgvPaintList list(painter.transform());
    Paint(list, Frame);
    list.Paint(painter);
    if (SafeArea)
        PaintSafeArea(painter, design);
    painter.end();
    // A positive height asks for bottom-up rows, as device-independent bitmaps store them.
    Image = gvPtr<IgvImage>(new TgvImage(Height > 0 ? pixels.mirrored() : pixels));
    return true;
}

bool TgvScene::CopyScene(gvPtr<IgvScene>& Copy)
{
    gvPtr<TgvScene> copy = Create(FRuntime, FDef);
    for (size_t i = 0; i < FObjects.size(); ++i)
        copy->FObjects[i]->CopyStateFrom(*FObjects[i]);
    for (size_t i = 0; i < FAnimations.size(); ++i)
        copy->FAnimations[i]->Player().CopyFrom(FAnimations[i]->Player());
    copy->FDirector->Player().CopyFrom(FDirector->Player());
    for (size_t i = 0; i < FMembers.size(); ++i) {
        gvPtr<IgvScene> member;
        FMembers[i]->CopyScene(member);
        copy->FMembers[i] = gvPtr<TgvScene>(static_cast<TgvScene*>(member.get()));
    }
    copy->FTag = FTag;
    Copy = copy;
    return true;
}

gvPtr<IgvSceneGroup> TgvScene::QueryGroup()
{
    return FRun ? gvPtr<IgvSceneGroup>(this) : nullptr;
}

void TgvScene::SetGroupOption(int Option)
{
    if (FRun && (Option == gvGroupRunOnce || Option == gvGroupRepeat))
        FRun->SetRepeat(Option == gvGroupRepeat);
}

bool TgvScene::GetMember(int Index, gvPtr<IgvScene>& Member)
{
    Member.reset();
    if (Index < 0 || Index >= GetMemberCount())
        return false;
    Member = FMembers[Index];
    return true;
}

bool TgvScene::AppendScene(const gvPtr<IgvScene>& Scene)
{
    // Every scene of this engine is a TgvScene; a group cannot run inside a group.
    auto* member = dynamic_cast<TgvScene*>(Scene.get());
    if (!FRun || !member || member->FRun)
        return false;
    FRun->Append(gvPtr<TgvScene>(member));
    return true;
}

bool TgvScene::ClearRun()
{
    if (!FRun)
        return false;
    FRun->Clear();
    return true;
}

bool TgvScene::StartRun()
{
    if (!FRun)
        return false;
    FRun->Start();
    FRuntime->Register(this);
    return true;
}

void TgvScene::Advance()
{
    if (FMixStep != 0) {
        FMix = std::clamp(FMix + FMixStep, 0.0, 1.0);
        if (FMix == 1)
            FMixStep = 0;
        if (FMix == 0) {
            GoOffline(); // may free this instance
            return;
        }
    }
    if (FRun && FRun->Running()) {
        const QRectF area = LayoutBoxes()[FDef->RunObject()];
        const auto changes = FRun->Advance(GetGroupKind() == gvGroupCrawl ? area.width() : area.height());
        gvPtr<IgvScene> self(this);
        for (const TgvGroupRun::TChange& change : changes) {
            const gvPtr<IgvScene> member = change.Member;
            const int state = change.State;
            FRuntime->Post([self, this, member, state] {
                FEvents.Raise(DISPID_gvStateChange, { QVariant::fromValue(member), state });
            });
        }
    }
    if (FMixStep == 0 && !(FRun && FRun->Running()))
        FRuntime->Unregister(this);
}

std::vector<QRectF> TgvScene::LayoutBoxes() const
{
    std::vector<QRectF> boxes;
    boxes.reserve(FObjects.size());
    for (const gvPtr<TgvSceneObject>& object : FObjects) {
        const TgvObjectDef& def = object->Def();
        QRectF box = def.Box;
        if (def.After >= 0) {
            // Follows the right edge of an earlier object; a hidden one takes no room.
            const QRectF& before = boxes[def.After];
            box.moveLeft((FObjects[def.After]->Visible() ? before.right() : before.left()) + def.Box.x());
        }
        if (def.Kind == okText && def.AutoWidth)
            box.setWidth(object->TextWidth());
        boxes.push_back(box);
    }
    return boxes;
}

std::vector<TgvModifiers> TgvScene::Modifiers(double DirectorFrame) const
{
    struct TLayer {
        quint64 Stamp;
        const TgvTimelineDef* Timeline;
        double Frame;
    };
    // The director always counts; an animation counts once a client has moved it. What was moved
    // last wins where two animate the same property.
    std::vector<TLayer> layers { { FDirector->Player().Stamp(), &FDef->Director, DirectorFrame } };
    for (const gvPtr<TgvAnimController>& animation : FAnimations)
        if (animation->Player().Stamp() > 0)
            layers.push_back(
                { animation->Player().Stamp(), &animation->Def(), animation->Player().Position() });
    std::sort(
        layers.begin(), layers.end(), [](const TLayer& a, const TLayer& b) { return a.Stamp < b.Stamp; });
    std::vector<TgvModifiers> modifiers(FObjects.size());
    for (const TLayer& layer : layers)
        layer.Timeline->Apply(layer.Frame, modifiers);
    return modifiers;
}

QSizeF TgvScene::ContentSize() const
{
    const std::vector<QRectF> boxes = LayoutBoxes();
    QSizeF size;
    for (size_t i = 0; i < FObjects.size(); ++i)
        if (FObjects[i]->Visible())
            size = size.expandedTo(QSizeF(boxes[i].right(), boxes[i].bottom()));
    return size;
}

double TgvScene::LengthShare(const TgvObjectDef& Def) const
{
    if (Def.LengthFrom < 0)
        return 1;
    // A text that is no number (the design text, an empty field) draws no bar rather than a full one.
    bool isNumber = false;
    const double value = FObjects[size_t(Def.LengthFrom)]->ReadText().trimmed().toDouble(&isNumber);
    return isNumber ? qBound(0.0, value / 100, 1.0) : 0;
}

void TgvScene::ForEachDrawn(double DirectorFrame, double Opacity,
    const std::function<void(const TgvSceneObject&, const QRectF&, const TgvModifiers&, double)>& Draw) const
{
    const std::vector<QRectF> boxes = LayoutBoxes();
    const std::vector<TgvModifiers> modifiers = Modifiers(DirectorFrame);
    for (size_t i = 0; i < FObjects.size(); ++i) {
        const TgvSceneObject& object = *FObjects[i];
        const TgvModifiers& m = modifiers[i];
        const double alpha = Opacity * object.Def().Opacity * m.Opacity;
        // A bar's length and a row shown only with its text are part of what is drawn.
        TgvModifiers drawn = m;
        drawn.Reveal = m.Reveal * LengthShare(object.Def());
        const bool shown = object.Visible()
            && (object.Def().ShowIf < 0
                || !FObjects[size_t(object.Def().ShowIf)]->ReadText().trimmed().isEmpty());
        if (!shown || alpha <= 0.001 || drawn.Reveal <= 0 || m.Scale <= 0)
            continue;
        Draw(object, boxes[i], drawn, alpha);
    }
}

void TgvScene::Paint(TgvPaintList& List, double DirectorFrame) const
{
    ForEachDrawn(DirectorFrame, List.Opacity(),
        [this, &List](const TgvSceneObject& object, const QRectF& box, const TgvModifiers& m, double alpha) {
            List.Save();
            List.SetOpacity(alpha);
            List.Translate(QPointF(m.X, m.Y));
            if (m.Scale != 1) {
                List.Translate(box.center());
                List.Scale(m.Scale);
                List.Translate(-box.center());
            }
            if (m.Reveal < 1)
                List.ClipRect(QRectF(box.left(), box.top(), box.width() * m.Reveal, box.height()));
            if (object.Def().Kind == okRun)
                FRun->Paint(List, box);
            else
                object.Paint(List, box);
            List.Restore();
        });
}

QJsonArray TgvScene::Describe(double DirectorFrame, double Opacity) const
{
    QJsonArray items;
    ForEachDrawn(DirectorFrame, Opacity,
        [this, &items](const TgvSceneObject& object, const QRectF& box, const TgvModifiers& m, double alpha) {
            // Drawn as Paint does: moved by x and y, scaled about the box centre, clipped to the
            // revealed share of the box, at alpha (absolute, parents included).
            QJsonObject item { { "name", object.Def().Name },
                { "box", QJsonArray { box.x(), box.y(), box.width(), box.height() } }, { "alpha", alpha },
                { "x", m.X }, { "y", m.Y }, { "scale", m.Scale }, { "reveal", std::min(1.0, m.Reveal) } };
            object.Describe(item, box);
            if (object.Def().Kind == okRun)
                item.insert("members", FRun->Describe(box, alpha));
            items.append(item);
        });
    return items;
}
