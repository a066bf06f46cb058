#pragma once
// The demo scenes at the moments the output page must match the engine at, and how two frames
// differ: shared by the page's tests and its benchmark.
#include "engine/TEngineLink.h"

#include <QImage>
#include <QString>

#include <cmath>
#include <functional>
#include <vector>

namespace controltest {

struct TOutputDifference {
    // Mean of |page - engine| over the red, green and blue of every pixel, of 255.
    double MeanAbsolute = 255;
    // Share of pixels where a channel differs by more than 16 of 255.
    double ShareOver16 = 1;

    QString Text() const
    {
        return QStringLiteral("mean %1/255 (%2 %), over 16: %3 %")
            .arg(MeanAbsolute, 0, 'f', 3)
            .arg(MeanAbsolute / 2.55, 0, 'f', 3)
            .arg(ShareOver16 * 100, 0, 'f', 3);
    }
};

inline TOutputDifference CompareOutput(const QImage& Page, const QImage& Engine)
{
    TOutputDifference difference;
    const QImage a = Page.convertToFormat(QImage::Format_RGB32);
    const QImage b = Engine.convertToFormat(QImage::Format_RGB32);
    if (a.size() != b.size() || a.isNull())
        return difference;
    double sum = 0;
    qint64 over = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int dr = std::abs(qRed(pa[x]) - qRed(pb[x]));
            const int dg = std::abs(qGreen(pa[x]) - qGreen(pb[x]));
            const int db = std::abs(qBlue(pa[x]) - qBlue(pb[x]));
            sum += dr + dg + db;
            over += std::max({ dr, dg, db }) > 16;
        }
    }
    const double pixels = double(a.width()) * a.height();
    difference.MeanAbsolute = sum / (3 * pixels);
    difference.ShareOver16 = over / pixels;
    return difference;
}

// One moment of one demo scene: Play puts a new instance on air and runs it there.
struct TOutputCase {
    QString Label;
    QString Scene;
    std::function<void(TEngineLink& Link, const gvPtr<IgvScene>& Scene, const gvPtr<IgvEngineControl>& Clock)>
        Play;
};

namespace outputcase {

inline const QString LongPost = QStringLiteral(
    "A second post, longer than the first, so that it wraps onto further lines and is cut at the "
    "end of its box with an ellipsis, as the engine lays it out: nothing more fits in here at all, not this "
    "sentence, nor the next "
    "one, nor any word after it. Still more words follow here, for which the box has no room left.");

inline int InLength(const gvPtr<IgvScene>& Scene)
{
    gvPtr<IgvAnimController> in;
    return Scene->GetAnimation(QStringLiteral("In"), in) ? in->GetLength()
                                                         : int(Scene->GetSceneDirector()->GetLength());
}

inline void FillRun(TEngineLink& Link, const gvPtr<IgvScene>& Scene, const QStringList& Texts)
{
    gvPtr<IgvSceneGroup> group = Scene->QueryGroup();
    gvPtr<IgvScene> member;
    group->GetMember(0, member);
    for (const QString& text : Texts) {
        gvPtr<IgvScene> copy;
        member->CopyScene(copy);
        Link.SetText(copy, QStringLiteral("text1"), text);
        group->AppendScene(copy);
    }
    group->StartRun();
}

inline void PlayIn(TEngineLink& Link, const gvPtr<IgvScene>& Scene)
{
    if (Scene->IsGroup())
        FillRun(Link, Scene, { QStringLiteral("The first post of the run."), LongPost });
    Scene->SetOnline(0, Scene->GetLayer(), true, 0);
    gvPtr<IgvAnimController> in;
    if (Scene->GetAnimation(QStringLiteral("In"), in))
        in->PlayRange(0, in->GetLength(), false);
    else
        Scene->GetSceneDirector()->PlayRange(0, Scene->GetSceneDirector()->GetLength(), false);
}

// A new post into the scene while it is on air, as a take of the next item does.
inline int Change(TEngineLink& Link, const gvPtr<IgvScene>& Scene)
{
    if (Scene->IsGroup()) {
        FillRun(Link, Scene, { LongPost });
        return 180;
    }
    gvPtr<IgvAnimController> change;
    if (Scene->GetAnimation(QStringLiteral("Change"), change)) {
        Link.SetText(Scene, QStringLiteral("text1B"), Link.GetText(Scene, QStringLiteral("text1A")));
        Link.SetText(Scene, QStringLiteral("text1A"), LongPost);
        Link.SetText(Scene, QStringLiteral("name1A"), QStringLiteral("Ana Lucía Fernández-Oyelaran"));
        change->PlayRange(0, change->GetLength(), false);
        return change->GetLength();
    }
    const QString object = Scene->ObjectExists(QStringLiteral("text1A")) ? QStringLiteral("text1A")
                                                                         : QStringLiteral("logotext");
    Link.SetText(Scene, object, LongPost);
    return 1;
}

// Starts the way off air; the frames it takes.
inline int PlayOut(const gvPtr<IgvScene>& Scene)
{
    gvPtr<IgvAnimController> out;
    if (Scene->GetAnimation(QStringLiteral("Out"), out)) {
        out->PlayRange(0, out->GetLength(), false);
        return out->GetLength();
    }
    if (Scene->GetName() == u"FullScreen") {
        const gvPtr<IgvSceneDirector> director = Scene->GetSceneDirector();
        director->SetPlayMode(gvPlayModeBothWays);
        director->PlayRange(director->GetLength(), 0, false);
        return int(director->GetLength());
    }
    // A scene without a way out fades.
    Scene->SetOffline(16);
    return 16;
}

} // namespace outputcase

inline std::vector<TOutputCase> OutputCases()
{
    using namespace outputcase;
    std::vector<TOutputCase> cases;
    for (const char* name : { "LowerThird", "FullScreen", "Crawl", "Roll", "Bug" }) {
        const QString scene = QString::fromLatin1(name);
        cases.push_back({ scene + " middle of In", scene, [](auto& Link, auto& Scene, auto& Clock) {
                             PlayIn(Link, Scene);
                             Clock->AdvanceFrames(InLength(Scene) / 2);
                         } });
        cases.push_back({ scene + " end of In", scene, [](auto& Link, auto& Scene, auto& Clock) {
                             PlayIn(Link, Scene);
                             Clock->AdvanceFrames(InLength(Scene));
                         } });
        cases.push_back({ scene + " after a Change", scene, [](auto& Link, auto& Scene, auto& Clock) {
                             PlayIn(Link, Scene);
                             Clock->AdvanceFrames(InLength(Scene));
                             Clock->AdvanceFrames(Change(Link, Scene));
                         } });
        cases.push_back({ scene + " middle of Out", scene, [](auto& Link, auto& Scene, auto& Clock) {
                             PlayIn(Link, Scene);
                             Clock->AdvanceFrames(InLength(Scene));
                             Clock->AdvanceFrames(PlayOut(Scene) / 2);
                         } });
    }
    return cases;
}

} // namespace controltest
