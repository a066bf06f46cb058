#pragma once
// The design of a project as read from its file: immutable after loading and shared by every
// instance of its scenes.

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

enum TgvObjectKind { okText, okImage, okRect, okRun };

// Properties that tracks animate; each modifies the designed object.
enum TgvTrackProperty {
    tpX, // offset in pixels
    tpY, // offset in pixels
    tpOpacity, // factor 0..1
    tpScale, // factor about the box centre
    tpReveal // 0..1 of the box shown from the left
};

enum TgvEase { eLinear, eIn, eOut, eInOut, eHold };

enum TgvImageFit { ifStretch, ifCover, ifContain };

struct TgvModifiers {
    double X = 0;
    double Y = 0;
    double Opacity = 1;
    double Scale = 1;
    double Reveal = 1;
};

struct TgvKey {
    double Frame = 0;
    double Value = 0;
    TgvEase Ease = eLinear; // of the segment that starts at this key
};

struct TgvTrackDef {
    std::vector<int> Objects; // indices into TgvSceneDef::Objects
    TgvTrackProperty Property = tpX;
    std::vector<TgvKey> Keys; // sorted by frame, at least one

    double ValueAt(double Frame) const;
};

// Keyframed tracks over a length in frames: an animation controller's or a director's.
struct TgvTimelineDef {
    QString Name;
    double Length = 0;
    std::vector<TgvTrackDef> Tracks;

    // Sets the properties its tracks animate, for Frame, in Modifiers (one per object).
    void Apply(double Frame, std::vector<TgvModifiers>& Modifiers) const;
};

struct TgvBlockDef {
    QString Name;
    double Start = 0;
    double Duration = 0;
    std::vector<TgvBlockDef> Children;
};

struct TgvObjectDef {
    QString Name;
    TgvObjectKind Kind = okRect;
    QRectF Box;
    bool Visible = true;
    double Opacity = 1;
    // Text
    QString Text;
    QFont Font;
    QColor Color = Qt::white;
    QColor Shadow; // invalid: no shadow
    Qt::Alignment Align = Qt::AlignLeft | Qt::AlignVCenter;
    bool Wrap = false;
    bool Upper = false;
    bool AutoWidth = false; // the box is as wide as the text (crawl members)
    int After = -1; // object whose right edge Box.x() counts from, or -1
    int LengthFrom = -1; // text object whose number (0..100) is the share of the box drawn, or -1
    int ShowIf = -1; // text object that must hold text for this one to be drawn, or -1
    // Rect
    QColor Fill = Qt::transparent;
    QColor Fill2; // invalid: plain fill
    bool Horizontal = false; // gradient from left to right rather than top to bottom
    double Radius = 0;
    // Image
    QString Material;
    TgvImageFit Fit = ifStretch;
};

struct TgvGroupDef {
    int Kind = 1; // gvGroupCrawl / gvGroupRoll
    double Speed = 4; // pixels per frame
    double Gap = 40; // pixels between members
    QStringList Members; // scene names
};

struct TgvSceneDef {
    QString Name;
    int Output = 0;
    int Layer = 0;
    bool HasMetadata = false;
    std::vector<std::pair<QString, QString>> Metadata;
    std::vector<TgvObjectDef> Objects;
    std::vector<TgvTimelineDef> Animations;
    TgvTimelineDef Director;
    std::vector<TgvBlockDef> Blocks;
    std::unique_ptr<TgvGroupDef> Group; // set for group scenes

    int ObjectIndex(const QString& Name) const;
    int RunObject() const; // index of the okRun object of a group, or -1
};

struct TgvMaterialDef {
    QString Name;
    QString Texture; // absolute path, or empty
};

struct TgvProjectDef {
    QString Name;
    QString FileName;
    double Width = 1920;
    double Height = 1080;
    std::vector<TgvMaterialDef> Materials;
    std::vector<std::shared_ptr<const TgvSceneDef>> Scenes;
};
