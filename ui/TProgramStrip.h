#pragma once
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QTimer>
#include <QUuid>
#include <QWidget>

class TBaseDataSource;
class TContentScene;
class TgsHost;
class TObsLink;
struct TObsTally;

// What one cell of the program strip shows: the scene, what is on air in it and what is cued next.
struct TProgramCell {
    QString SceneName;
    bool OnAir = false;
    // On air: who played it and what it is (copies kept by the playback manager).
    QUuid OnAirSource;
    QString OnAirSourceName;
    QString OnAirItemID;
    QString OnAirAuthor;
    QString OnAirText;
    QString OnAirPicture;
    QDateTime OnAirSince;
    // Cued next for the scene: the next item of the source that will play into it.
    QUuid NextSource;
    QString NextSourceName;
    QString NextItemID;
    QString NextAuthor;
    QString NextText;
    bool NextAutoPlay = false;
    // What OBS shows of the scene (ObsTallyText); empty while the OBS link is off.
    QString ObsTally;
    // Output pages that show the scene: its own and those of the whole program output.
    int OutputPages = 0;
};

// The thin panel at the top of the main window: one cell per scene of the engine's scene list,
// what is on air in it now (source, author, the first words, the picture, time on air) in the
// rundown's on-air red, and what is cued next for it in orange. It follows the playback
// manager, which follows the engine's on-air events, so it tells the truth whichever source,
// button or GPI rule played. A click on a cell opens that rundown at the item. Main thread only.
class TProgramStrip : public QWidget {
    Q_OBJECT
public:
    // ObsLink (not owned; none: no OBS tally shown) gives each cell OBS's tally.
    explicit TProgramStrip(QWidget* Parent = nullptr, const TObsLink* ObsLink = nullptr);
    // Removes every link it added.
    ~TProgramStrip() override;

    const QList<TProgramCell>& Cells() const { return FCells; }
    // Recomputes every cell now (normally done once per burst of events).
    void Refresh();
    // The cell under Pos, or -1.
    int CellAt(const QPoint& Pos) const;
    // Opens the rundown of Cell's on-air item (or, when nothing is on air, its cued item) at it.
    void OpenCell(int Cell);
    // How many times the cells were recomputed (the benchmark reads it).
    quint64 RefreshCount() const { return FRefreshCount; }

    QSize sizeHint() const override;

    // A cell's OBS tag for Scene: "OBS PROGRAM", "OBS PREVIEW", "not on OBS" or "OBS not
    // connected"; empty when the link is off (LinkEnabled false).
    static QString ObsTallyText(const TObsTally& Tally, bool LinkEnabled, const QString& Scene);

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;

private:
    void OnEvent(int State, void* Data);
    void Follow(TBaseDataSource* Source);
    void Unfollow(TBaseDataSource* Source);
    QList<TBaseDataSource*> Sources() const;
    QRect CellRect(int Cell) const;
    const QPixmap& Thumbnail(const QString& File);

    TgsHost* FHost = nullptr;
    const TObsLink* FObsLink;
    QList<TBaseDataSource*> FFollowed;
    QList<TProgramCell> FCells;
    // Folds a burst of events into one recomputation.
    QTimer FRefreshTimer;
    // Moves the time on air on.
    QTimer FClockTimer;
    // The pictures of the cells shown now, by file.
    QHash<QString, QPixmap> FThumbnails;
    quint64 FRefreshCount = 0;
};
