#include "gvengine/TgvOutputWindow.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Kept beside the program's own window states.
QSettings WindowStates()
{
    return QSettings(QStringLiteral("gvTallis"), QStringLiteral("WindowStates"));
}
const QString GeometryKey = QStringLiteral("Output/geometry");
// Scene names per row of the name panel.
constexpr int SceneColumns = 4;

// The names and pins keep this size whatever the window's: they are read from across the room.
QFont LegibleFont(const QFont& Base)
{
    QFont font(Base);
    font.setPixelSize(14);
    font.setBold(true);
    return font;
}

QString SceneNameStyle(bool OnAir)
{
    return OnAir ? QStringLiteral("background: #C00000; color: white; padding: 2px 4px;")
                 : QStringLiteral("background: #3C3C3C; color: #DCDCDC; padding: 2px 4px;");
}

// Paints the program output letter-boxed into its area.
class TOutputView : public QWidget {
public:
    TOutputView(IgvEngineControl* Engine, QWidget* Parent)
        : QWidget(Parent)
        , FEngine(Engine)
    {
        setMinimumSize(240, 135);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(24, 24, 24));
        QSize size(16, 9);
        size.scale(this->size(), Qt::KeepAspectRatio);
        QRect area(QPoint(), size);
        area.moveCenter(rect().center());
        painter.drawImage(area.topLeft(), FEngine->RenderOutput(area.width(), area.height()));
    }

private:
    IgvEngineControl* FEngine;
};

} // namespace

TgvOutputWindow::TgvOutputWindow(IgvEngineControl* Engine, std::shared_ptr<const TgvRuntime> Runtime)
    : FEngine(Engine)
    , FRuntime(std::move(Runtime))
    , FPicture(new TOutputView(Engine, this))
{
    setWindowTitle(QStringLiteral("Graviel output"));
    setObjectName(QStringLiteral("gvOutputWindow"));
    const QFont legible = LegibleFont(font());
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FPicture, 1);
    auto* scenes = new QGridLayout;
    scenes->setSpacing(3);
    if (const TgvProjectDef* project = FRuntime->Project()) {
        for (const std::shared_ptr<const TgvSceneDef>& scene : project->Scenes) {
            auto* name = new QLabel(scene->Name);
            name->setObjectName(QStringLiteral("scene_") + scene->Name);
            name->setFont(legible);
            name->setAlignment(Qt::AlignCenter);
            name->setStyleSheet(SceneNameStyle(false));
            name->setToolTip(scene->Name + QStringLiteral(": off air"));
            const int index = int(FSceneNames.size());
            scenes->addWidget(name, index / SceneColumns, index % SceneColumns);
            FSceneNames << name;
        }
    }
    layout->addLayout(scenes);
    auto* gpi = new QGridLayout;
    gpi->setHorizontalSpacing(3);
    for (int board = 0; board < 2; ++board) {
        // Short captions and narrow buttons: the window must fit a corner of a small screen.
        auto* label = new QLabel(QStringLiteral("GPI %1").arg(board + 1));
        label->setFont(legible);
        label->setToolTip(QStringLiteral("GPI board %1").arg(board + 1));
        gpi->addWidget(label, board, 0);
        for (int pin = 0; pin < 8; ++pin) {
            auto* button = new QPushButton(QString::number(pin + 1));
            button->setFont(legible);
            button->setMinimumWidth(26);
            button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            button->setObjectName(QStringLiteral("gpi_%1_%2").arg(board + 1).arg(pin + 1));
            button->setToolTip(QStringLiteral("GPI board %1, pin %2 (key %3%4)")
                                   .arg(board + 1)
                                   .arg(pin + 1)
                                   .arg(board == 0 ? QString() : QStringLiteral("Ctrl+"))
                                   .arg(pin + 1));
            connect(button, &QPushButton::pressed, this,
                [this, board, pin] { FEngine->RaiseGPI(board, pin, true); });
            connect(button, &QPushButton::released, this,
                [this, board, pin] { FEngine->RaiseGPI(board, pin, false); });
            gpi->addWidget(button, board, pin + 1);
        }
    }
    layout->addLayout(gpi);
    FHasStoredPlace = restoreGeometry(WindowStates().value(GeometryKey).toByteArray());
    if (!FHasStoredPlace)
        resize(1000, 660);
    // Repaint at the output's pace, but not while a client batches changes.
    FRepaint.setInterval(20);
    connect(&FRepaint, &QTimer::timeout, this, [this] {
        if (FRuntime->UpdateCount() != 0)
            return;
        FPicture->update();
        UpdateSceneNames();
    });
    FRepaint.start();
}

TgvOutputWindow::~TgvOutputWindow()
{
    SaveGeometry();
}

void TgvOutputWindow::SaveGeometry() const
{
    WindowStates().setValue(GeometryKey, saveGeometry());
}

void TgvOutputWindow::PlaceAvoiding(QList<QRect> Keep)
{
    // The frame the window manager adds is not known before the first show: leave room for it.
    const QSize frame = frameGeometry().size() - geometry().size() + QSize(16, 48);
    const QSize wanted = size() + frame;
    const QSize smallest = minimumSizeHint().expandedTo(minimumSize()) + frame;
    const auto clear = [&](const QRect& Place) {
        return std::none_of(
            Keep.begin(), Keep.end(), [&](const QRect& Rect) { return Rect.intersects(Place); });
    };
    // The largest place that is clear, scanned from the bottom right, where an output monitor sits.
    const auto find = [&]() -> QRect {
        constexpr int Step = 16;
        for (const double scale : { 1.0, 0.75, 0.5, 0.35, 0.25 }) {
            for (const QScreen* screen : QGuiApplication::screens()) {
                const QRect area = screen->availableGeometry();
                const QSize size = (wanted * scale).expandedTo(smallest).boundedTo(area.size());
                if (size.width() < smallest.width() || size.height() < smallest.height())
                    continue;
                for (int y = area.bottom() + 1 - size.height(); y >= area.top(); y -= Step)
                    for (int x = area.right() + 1 - size.width(); x >= area.left(); x -= Step)
                        if (const QRect place(QPoint(x, y), size); clear(place))
                            return place;
            }
        }
        return {};
    };
    for (; !Keep.isEmpty(); Keep.removeFirst()) {
        if (const QRect place = find(); !place.isNull()) {
            resize(place.size() - frame);
            move(place.topLeft() + QPoint(8, 8));
            return;
        }
    }
    qWarning("The output window finds no place clear of the main window: it opens where the desktop puts it");
}

void TgvOutputWindow::hideEvent(QHideEvent* Event)
{
    SaveGeometry();
    QWidget::hideEvent(Event);
}

void TgvOutputWindow::UpdateSceneNames()
{
    const QStringList onAir = FRuntime->OnlineSceneNames();
    if (onAir == FScenesOnAir)
        return;
    FScenesOnAir = onAir;
    for (QLabel* name : std::as_const(FSceneNames)) {
        const bool lit = onAir.contains(name->text());
        name->setStyleSheet(SceneNameStyle(lit));
        name->setToolTip(name->text() + (lit ? QStringLiteral(": on air") : QStringLiteral(": off air")));
    }
}

QPushButton* TgvOutputWindow::ButtonOfKey(const QKeyEvent* Event) const
{
    if (Event->key() < Qt::Key_1 || Event->key() > Qt::Key_8)
        return nullptr;
    const int board = Event->modifiers().testFlag(Qt::ControlModifier) ? 2 : 1;
    return findChild<QPushButton*>(QStringLiteral("gpi_%1_%2").arg(board).arg(Event->key() - Qt::Key_0));
}

// A key drives its button, so the input and the button's look stay one.
void TgvOutputWindow::keyPressEvent(QKeyEvent* Event)
{
    QPushButton* button = ButtonOfKey(Event);
    if (!button)
        return QWidget::keyPressEvent(Event);
    if (!Event->isAutoRepeat() && !button->isDown()) {
        button->setDown(true);
        emit button->pressed();
    }
}

void TgvOutputWindow::keyReleaseEvent(QKeyEvent* Event)
{
    QPushButton* button = ButtonOfKey(Event);
    if (!button)
        return QWidget::keyReleaseEvent(Event);
    if (!Event->isAutoRepeat() && button->isDown()) {
        button->setDown(false);
        emit button->released();
    }
}
