#include "gvengine/TgvProjectDef.h"

#include <algorithm>
#include <cmath>

namespace {

double Eased(TgvEase Ease, double T)
{
    switch (Ease) {
    case eIn:
        return T * T * T;
    case eOut:
        return 1 - std::pow(1 - T, 3);
    case eInOut:
        return T < 0.5 ? 4 * T * T * T : 1 - std::pow(-2 * T + 2, 3) / 2;
    case eHold:
        return 0;
    case eLinear:
        break;
    }
    return T;
}

} // namespace

double TgvTrackDef::ValueAt(double Frame) const
{
    if (Frame <= Keys.front().Frame)
        return Keys.front().Value;
    if (Frame >= Keys.back().Frame)
        return Keys.back().Value;
    const auto next = std::upper_bound(
        Keys.begin(), Keys.end(), Frame, [](double F, const TgvKey& Key) { return F < Key.Frame; });
    const TgvKey& a = *(next - 1);
    const TgvKey& b = *next;
    const double t = (Frame - a.Frame) / (b.Frame - a.Frame);
    return a.Value + (b.Value - a.Value) * Eased(a.Ease, t);
}

void TgvTimelineDef::Apply(double Frame, std::vector<TgvModifiers>& Modifiers) const
{
    for (const TgvTrackDef& track : Tracks) {
        const double value = track.ValueAt(Frame);
        for (int index : track.Objects) {
            TgvModifiers& m = Modifiers[index];
            switch (track.Property) {
            case tpX:
                m.X = value;
                break;
            case tpY:
                m.Y = value;
                break;
            case tpOpacity:
                m.Opacity = value;
                break;
            case tpScale:
                m.Scale = value;
                break;
            case tpReveal:
                m.Reveal = value;
                break;
            }
        }
    }
}

int TgvSceneDef::ObjectIndex(const QString& Name) const
{
    for (size_t i = 0; i < Objects.size(); ++i)
        if (Objects[i].Name == Name)
            return int(i);
    return -1;
}

int TgvSceneDef::RunObject() const
{
    for (size_t i = 0; i < Objects.size(); ++i)
        if (Objects[i].Kind == okRun)
            return int(i);
    return -1;
}
