#pragma once
// The graphics engine's automation interfaces, as the program sees them. All calls are made on
// the main thread; events arrive on it too, from the engine's frame clock or its GPI inputs.
// Booleans that the engine's type library passes as -1 / 0 are plain bool here.

#include "engine/api/gvPtr.h"

#include <QImage>
#include <QList>
#include <QMetaType>
#include <QRectF>
#include <QString>
#include <QUuid>
#include <QVariant>

#include <functional>

// Class and interface identifiers, in registry form.
inline const QUuid CLSID_CogvEngine = QUuid::fromString(u"{313CF0C8-2F04-4A83-839E-075D70E89FE7}");
inline const QUuid IID_IgvEngine = QUuid::fromString(u"{7A5FDB52-1C40-42AE-9A84-26496715D749}");
inline const QUuid IID_IgvProject = QUuid::fromString(u"{7D1467D2-C626-4A29-A293-85BC026C7B08}");
inline const QUuid IID_IgvScene = QUuid::fromString(u"{CA823AF9-A276-4875-B3E1-655B5076D5DB}");
inline const QUuid IID_IgvSceneGroup = QUuid::fromString(u"{18F989BD-2213-4702-8A30-70269A4BFC8E}");
inline const QUuid IID_IgvSceneDirector = QUuid::fromString(u"{8440BD00-52D2-4F40-9D0E-12C8974679BF}");
inline const QUuid IID_IgvAnimController = QUuid::fromString(u"{79834AD4-0339-45EB-BABF-42F287451402}");
inline const QUuid IID_IgvMetadata = QUuid::fromString(u"{2214E443-C128-4C76-B9EB-09DCA8221DAF}");
inline const QUuid IID_IgvImage = QUuid::fromString(u"{19F79374-91E6-4C5B-B4A0-46509D63F6E7}");
inline const QUuid IID_IgvTextObject = QUuid::fromString(u"{A64CFD48-EC26-4C6F-8D7C-78F2B9F211C0}");
inline const QUuid IID_IgvTextMeasure = QUuid::fromString(u"{5C0E7B9A-3D41-4F8E-A6B2-9E17C4D2F08B}");
inline const QUuid IID_IgvOutputDescription = QUuid::fromString(u"{B1E2C3D4-8F6A-4D2B-9C7E-5A3F1E0D2C64}");
inline const QUuid IID_TgvTools = QUuid::fromString(u"{F40A4A5D-5612-40B1-9054-20FE1662ADC5}");

// Event interfaces: pass one of these to Advise.
inline const QUuid DIID_IgvEngineEvents = QUuid::fromString(u"{3E570795-4BA8-413C-B656-5D026309D53F}");
inline const QUuid DIID_IgvAnimControllerEvents
    = QUuid::fromString(u"{53DD411F-081A-48FF-A4FE-03E17EE2BB02}");
inline const QUuid DIID_IgvSceneDirectorEvents = QUuid::fromString(u"{B6819D4D-3A3A-40B4-A653-E24B7826DAF6}");
inline const QUuid DIID_IgvSceneEvents = QUuid::fromString(u"{99B79B56-6B9E-4E8B-8A8B-64B9D62DCFC5}");

// DISPIDs and the arguments each event carries, in this order:
// engine events       203 (Board int from 0, Pin int from 0, State bool)
//                     204 (Scene gvPtr<IgvScene>, OnAir bool: the instance entered or left the output)
// animation events    201 (Controller gvPtr<IgvAnimController>, State int: 1 = the range has ended)
// director events     201 (Director gvPtr<IgvSceneDirector>, State int: 2 = stopped)
// scene events        201 (member Scene gvPtr<IgvScene>, State int: 0 = entered the output, 1 = left it)
constexpr int DISPID_gvGPI = 203;
constexpr int DISPID_gvSceneOnAir = 204;
constexpr int DISPID_gvStateChange = 201;
constexpr int gvAnimStateEnded = 1;
constexpr int gvDirectorStateStopped = 2;
constexpr int gvMemberStateOnAir = 0;
constexpr int gvMemberStateOffAir = 1;

// GetPlayState of a scene director.
constexpr int gvPlayStatePlaying = 0;
constexpr int gvPlayStateStopped = 1;
// SetPlayMode of a scene director: forward only (a range whose end lies before its start jumps
// to its end at once), or both directions (such a range plays backwards).
constexpr int gvPlayModeForward = 0;
constexpr int gvPlayModeBothWays = 1;
// GetGroupKind.
constexpr int gvGroupRoll = 0;
constexpr int gvGroupCrawl = 1;
// SetGroupOption: members leave the run for good, or go back to its end when they have left.
constexpr int gvGroupRunOnce = 0;
constexpr int gvGroupRepeat = 1;

class IgvAnimController;
class IgvSceneDirector;
class IgvScene;

// An event receiver: the engine calls Invoke for every event of the interfaces it is advised on.
class IgvEventSink : public IgvUnknown {
public:
    // Arguments come in the order listed above the DISPIDs.
    virtual void Invoke(int DispID, const QVariantList& Arguments) = 0;
};

// An object that raises events.
class IgvEventSource : public IgvUnknown {
public:
    // Attaches Sink to the event interface IID; returns a cookie above 0, or 0 when Sink is empty
    // or this object raises no events of IID.
    virtual int Advise(const QUuid& IID, const gvPtr<IgvEventSink>& Sink) = 0;
    // Detaches the sink of Cookie; false when no sink has that cookie. Safe inside Invoke.
    virtual bool Unadvise(int Cookie) = 0;
};

// A rendered picture; only TgvTools::ImageToPicture reads it.
class IgvImage : public IgvUnknown {
public:
    virtual QImage GetPixels() const = 0;
};

class IgvMetadataEntry : public IgvUnknown {
public:
    virtual QString GetKey() = 0;
    virtual QString GetText() = 0;
    // The value as an integer, or Default when it is not one.
    virtual int GetInteger(int Default) = 0;
};

// A scene's key/value list; the "gvTallis" key marks content scenes.
class IgvMetadata : public IgvUnknown {
public:
    virtual int GetCount() = 0;
    // True when Key is present, compared exactly or (ExactCase false) ignoring case.
    virtual bool HasKey(const QString& Key, bool ExactCase) = 0;
    // The entry of Key ignoring case, or empty.
    virtual gvPtr<IgvMetadataEntry> FindValue(const QString& Key) = 0;
    // The entry of Key compared exactly, or empty.
    virtual gvPtr<IgvMetadataEntry> GetValue(const QString& Key) = 0;
};

// The shader that gives a material its picture (kind "Texture2D", named "Texture").
class IgvTextureShader : public IgvUnknown {
public:
    // Loads the picture file; on a missing or unreadable file the texture becomes empty
    // (nothing is drawn), the file name is cleared and the result is false.
    virtual bool LoadFile(const QString& FileName) = 0;
    // The file loaded last, or empty.
    virtual QString GetFileName() = 0;
};

// A named material of the engine, shared by every object that uses it.
class IgvMaterial : public IgvUnknown {
public:
    virtual QString GetName() = 0;
    virtual void SetName(const QString& Name) = 0;
    // The shader named Name ("Texture"); false when the material has none of that name.
    virtual bool GetShader(const QString& Name, gvPtr<IgvTextureShader>& Shader) = 0;
    // Adds a shader of Kind at position Index (0 = first); only "Texture2D" exists, so any other
    // kind, or a material that already has a texture, gives false and an empty Shader.
    virtual bool AddShader(const QString& Kind, int Index, gvPtr<IgvTextureShader>& Shader) = 0;
};

class IgvTextObject;

// An object of a scene instance: type name "Text", "Image" or "Rect".
class IgvSceneObject : public IgvUnknown {
public:
    virtual QString GetName() = 0;
    virtual QString GetTypeName() = 0;
    virtual bool GetVisible() = 0;
    virtual void SetVisible(bool Visible) = 0;
    // The material in slot Index (only slot 0, only on "Image" objects); false otherwise.
    virtual bool GetObjectMaterial(int Index, gvPtr<IgvMaterial>& Material) = 0;
    // Puts Material into slot Index; false for an empty material, another slot or a non-image.
    virtual bool SetObjectMaterial(int Index, const gvPtr<IgvMaterial>& Material) = 0;
    // The text interface of a "Text" object; empty for every other type.
    virtual gvPtr<IgvTextObject> QueryText() = 0;
};

class IgvTextObject : public IgvUnknown {
public:
    virtual QString ReadText() = 0;
    virtual void WriteText(const QString& Value) = 0;
};

// A named animation of a scene instance: keyframed tracks over GetLength frames.
class IgvAnimController : public IgvEventSource {
public:
    virtual QString GetName() = 0;
    // Moves to Frame (clamped to 0..length) and stops playing; no event.
    virtual void SetPosition(double Frame) = 0;
    virtual double GetPosition() = 0;
    virtual int GetLength() = 0;
    // Plays from From to To (either direction), one frame per clock tick; at To it raises State 1
    // on its animation events, unless Loop, which jumps back to From on reaching To, for ever
    // (a round takes |To - From| ticks). False when the range lies outside 0..length.
    virtual bool PlayRange(double From, double To, bool Loop) = 0;
};

// A block of a scene director's timeline; blocks have named children.
class IgvDirectorBlock : public IgvUnknown {
public:
    virtual QString GetName() = 0;
    virtual double GetStart() = 0;
    virtual double GetDuration() = 0;
    virtual int GetChildCount() = 0;
    // The child named Name (ignoring case); false when there is none.
    virtual bool GetChild(const QString& Name, gvPtr<IgvDirectorBlock>& Child) = 0;
};

// The timeline of a scene instance: keyframed tracks in director frames plus labelled blocks.
class IgvSceneDirector : public IgvEventSource {
public:
    // Moves to Frame (clamped to 0..length) and stops; no event.
    virtual void SetPosition(double Frame) = 0;
    virtual double GetPosition() = 0;
    virtual double GetLength() = 0;
    // Plays from From to To; when it stops at To it raises State 2 on its director events.
    // False when the range lies outside 0..length.
    virtual bool PlayRange(double From, double To, bool Loop) = 0;
    // gvPlayModeForward or gvPlayModeBothWays; other values are ignored.
    virtual void SetPlayMode(int Mode) = 0;
    virtual int GetPlayMode() = 0;
    // gvPlayStatePlaying or gvPlayStateStopped.
    virtual int GetPlayState() = 0;
    virtual int GetBlockCount() = 0;
    // The block at Index; false when Index is out of range.
    virtual bool GetBlock(int Index, gvPtr<IgvDirectorBlock>& Block) = 0;
};

class IgvSceneGroup;

// One instance of a scene of the project. Instances share the scene's design but each has its
// own objects, animations, director, tag and on-air state. Raises scene events when it is a group.
class IgvScene : public IgvEventSource {
public:
    virtual QString GetName() = 0;
    virtual bool ObjectExists(const QString& Name) = 0;
    // The object named Name (exactly); false when there is none.
    virtual bool GetObject(const QString& Name, gvPtr<IgvSceneObject>& Object) = 0;
    // The scene's director; every scene has one (it may have no tracks and no blocks).
    virtual gvPtr<IgvSceneDirector> GetSceneDirector() = 0;
    virtual bool AnimationExists(const QString& Name) = 0;
    // The animation controller named Name (exactly); false when there is none.
    virtual bool GetAnimation(const QString& Name, gvPtr<IgvAnimController>& Controller) = 0;
    // The scene's metadata; false when the scene declares none.
    virtual bool GetMetadata(gvPtr<IgvMetadata>& Metadata) = 0;
    virtual bool IsGroup() = 0;
    virtual bool IsOnline() = 0;
    // The output and layer the scene goes on air with (its design's until SetOnline names others).
    virtual int GetOutput() = 0;
    virtual int GetLayer() = 0;
    // Puts the instance on air on Output at Layer, above (OnTop) or below the scenes already on
    // that layer, fading in over MixFrames clock ticks (0 = cut). Already on air: moves it.
    virtual bool SetOnline(int Output, int Layer, bool OnTop, int MixFrames) = 0;
    // Takes the instance off air, fading out over MixFrames ticks first (0 = at once). A group
    // off air stops and empties its run. True also when it was not on air.
    virtual bool SetOffline(int MixFrames) = 0;
    // Renders this instance alone with its director at Frame (other animations as they stand) into
    // a Width x |Height| image; a negative Height means top-down rows, positive bottom-up. Alpha
    // keeps a transparent background (else black); SafeArea draws the action/title safe frames.
    // False when the size is empty or too large (over 8192 either way).
    virtual bool RenderFrame(
        double Frame, int Width, int Height, gvPtr<IgvImage>& Image, bool Alpha, bool SafeArea)
        = 0;
    // A separate instance with a copy of this one's object state, animation positions and tag.
    virtual bool CopyScene(gvPtr<IgvScene>& Copy) = 0;
    virtual int GetTag() = 0;
    virtual void SetTag(int Tag) = 0;
    // The group interface of a group scene; empty for any other scene.
    virtual gvPtr<IgvSceneGroup> QueryGroup() = 0;
};

// A crawl (members travel right to left) or roll (bottom to top) of member scenes. Each appended
// instance raises scene events on the group scene: State 0 on entering, State 1 having left.
class IgvSceneGroup : public IgvUnknown {
public:
    // gvGroupRunOnce or gvGroupRepeat; other values are ignored.
    virtual void SetGroupOption(int Option) = 0;
    // gvGroupCrawl or gvGroupRoll.
    virtual int GetGroupKind() = 0;
    virtual int GetMemberCount() = 0;
    // This group instance's own instance of member scene Index; false when out of range.
    virtual bool GetMember(int Index, gvPtr<IgvScene>& Member) = 0;
    // Queues Scene at the end of the run; false for an empty scene or a group scene.
    virtual bool AppendScene(const gvPtr<IgvScene>& Scene) = 0;
    // Empties the run without raising events.
    virtual bool ClearRun() = 0;
    // Sets the run moving on the frame clock (while the group is on air or not).
    virtual bool StartRun() = 0;
};

// One engine project: a list of scenes.
class IgvProject : public IgvUnknown {
public:
    virtual QString GetName() = 0;
    virtual int GetSceneCount() = 0;
    // Scene at Index; NewInstance false gives the project's shared instance of that scene (the
    // same on every call), true a new one. False when Index is out of range.
    virtual bool GetSceneByIndex(int Index, gvPtr<IgvScene>& Scene, bool NewInstance) = 0;
    // The same by name (exactly); false when no scene has that name.
    virtual bool GetSceneByName(const QString& Name, gvPtr<IgvScene>& Scene, bool NewInstance) = 0;
};

// How a text sits in a text object's box at the object's font and wrapping, as
// IgvTextMeasure::MeasureText finds it.
struct TgvTextFit {
    // The text fits when every line fits the box's width and (wrapping) the box holds every line.
    bool Fits = true;
    // Wrapping objects: the lines the text needs and the lines the box holds; 0 on one-line objects.
    int LinesNeeded = 0;
    int LinesAvailable = 0;
    // The width the widest line needs and the box's width, in design pixels.
    double WidthNeeded = 0;
    double WidthAvailable = 0;
    // The object's box in design pixels (a group member's from the origin of its run).
    QRectF Box;
    // Code points that no font draws, the object's own nor a fallback; each once, in text order.
    QList<char32_t> MissingGlyphs;
};

// Measures texts against the designed text objects of a project's scenes. Unlike every other
// interface of the engine it is thread-safe: any thread may call it, many at once.
class IgvTextMeasure : public IgvUnknown {
public:
    // Fills Fit for Text written into the object Object (exactly) of scene Scene (exactly) as
    // designed; false, Fit untouched, when either is missing or the object is not a text.
    virtual bool MeasureText(
        const QString& Scene, const QString& Object, const QString& Text, TgvTextFit& Fit)
        = 0;
    // The size of the output frame that boxes are placed in.
    virtual QSizeF GetFrameSize() = 0;
};

// What the program output shows at the current frame, described for a second renderer (a browser
// page) that draws it as the engine does: every scene on air, bottom to top, with each drawn
// object's box, opacity and moves, texts as the engine laid them out (lines, positions, font, the
// cut "..."), pictures by an id. Main thread only.
class IgvOutputDescription : public IgvUnknown {
public:
    // Compact JSON: {"frame":N,"width":W,"height":H,"scenes":[{"name","layer","items":[...]}]}.
    virtual QByteArray DescribeOutput() = 0;
    // A picture the engine holds now, by the id a description names (ids change when a texture
    // loads anew); a null image for any other id.
    virtual QImage GetPicture(const QString& Id) = 0;
    // The faces the project's texts are drawn in, as compact JSON [{"id","family","weight","style"}]
    // (CSS weight and style), and the file of one by its id (empty for any other id).
    virtual QByteArray DescribeFonts() = 0;
    virtual QString GetFontFile(const QString& Id) = 0;
    // Observer is called after every clock tick with the frame number; the cookie removes it.
    virtual int AddFrameObserver(std::function<void(qint64 Frame)> Observer) = 0;
    virtual void RemoveFrameObserver(int Cookie) = 0;
};

class IgvEngineControl;

// The engine. Raises engine events (GPI inputs).
class IgvEngine : public IgvEventSource {
public:
    // The engine's version; false when it cannot tell (never for this engine).
    virtual bool GetVersion(int& Major, int& Minor, int& Build, QString& Text) = 0;
    // The project at Index (only 0 exists); false when no project is loaded.
    virtual bool GetProject(int Index, gvPtr<IgvProject>& Project) = 0;
    virtual bool MaterialExists(const QString& Name) = 0;
    // The material named Name (exactly); false when there is none.
    virtual bool GetMaterial(const QString& Name, gvPtr<IgvMaterial>& Material) = 0;
    // A new, unnamed material without shaders, known to the engine from now on.
    virtual void NewMaterial(gvPtr<IgvMaterial>& Material) = 0;
    // Batches changes: the output window does not repaint until the matching EndUpdate.
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
    // The control panel of this engine (clock, GPI inputs, program output).
    virtual gvPtr<IgvEngineControl> QueryControl() = 0;
    // The text measure of the loaded project; empty from an engine that cannot measure (engines
    // older than the query keep this answer) or has no project.
    virtual gvPtr<IgvTextMeasure> QueryTextMeasure() { return nullptr; }
    // The description of the program output; empty from an engine that cannot describe it.
    virtual gvPtr<IgvOutputDescription> QueryOutputDescription() { return nullptr; }
};

// Operations of the engine itself rather than of its automation: tests drive the clock by
// hand, the program opens the output window.
class IgvEngineControl : public IgvUnknown {
public:
    // Runs Count clock ticks now (Count <= 0 does nothing), raising their events as they happen.
    virtual void AdvanceFrames(int Count) = 0;
    // Starts or stops the 50 frames per second timer; stopped, time moves only by AdvanceFrames.
    virtual void SetClockRunning(bool Running) = 0;
    virtual bool ClockRunning() = 0;
    // Ticks since the engine was created.
    virtual qint64 GetFrameCount() = 0;
    // Raises a GPI input on the engine events; Board and Pin counted from 0.
    virtual void RaiseGPI(int Board, int Pin, bool State) = 0;
    // The program output (every online scene by layer on black) scaled to Width x Height; a null
    // image for an empty size.
    virtual QImage RenderOutput(int Width, int Height) = 0;
    // Opens (or raises) the output window with the live output and the GPI buttons. Needs a
    // QApplication.
    virtual void ShowOutputWindow() = 0;
    // Opens the output window without raising or activating it: where the operator left it, or the
    // first time where it covers none of Keep (screen rectangles, the first the least needed in view:
    // when no place leaves all of them uncovered, the first is given up, then the next).
    virtual void OpenOutputWindow(const QList<QRect>& Keep) = 0;
    // Whether the output window is open now.
    virtual bool OutputWindowVisible() = 0;
    // The project file the engine was created with, and why loading it failed (empty when it did not).
    virtual QString GetProjectFile() = 0;
    virtual QString GetLoadError() = 0;
};

// How an engine is created. Defaults: FromApplicationFolder.
struct TgvEngineSettings {
    // The project file; "" gives an engine with no project.
    QString ProjectFile;
    // What GetVersion reports.
    int Major = 0;
    int Minor = 0;
    int Build = 0;
    // Whether the 50 fps clock runs from the start.
    bool ClockRunning = true;
    // The application folder of the program the engine serves; when set, the engine offers its
    // output to other processes (the OBS source) in frame rings named after it.
    QString SharedOutputFolder;

    // Folder is the program's application folder. Project "Engine/Project.xml" in it, version the
    // program's own; an optional "Engine/Engine.ini" overrides them with keys Project (relative to
    // the application folder or absolute), Version ("major.minor.build"), Clock (true/false) and
    // SharedOutput (true/false, default true: the output for other processes).
    static TgvEngineSettings FromApplicationFolder(const QString& Folder);
};

// Creates engines.
class CogvEngine {
public:
    // Never empty: a missing or broken project gives an engine without a project (GetProject
    // false) and a warning in the log.
    static gvPtr<IgvEngine> Create(const TgvEngineSettings& Settings);
};

// Helper of the engine's clients.
class TgvTools {
public:
    // The picture of an engine image; a null QImage for an empty one.
    QImage ImageToPicture(const gvPtr<IgvImage>& Image) const
    {
        return Image ? Image->GetPixels() : QImage();
    }
};

Q_DECLARE_METATYPE(gvPtr<IgvAnimController>)
Q_DECLARE_METATYPE(gvPtr<IgvSceneDirector>)
Q_DECLARE_METATYPE(gvPtr<IgvScene>)
