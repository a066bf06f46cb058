// Preloaded into the real program by the whole-program crash test: an operator who keeps curating
// the first playlist through the real widgets at a steady pace. It opens the playlist from the
// "Playlists" panel with a double click, clicks a row of the rundown and triggers the rundown's
// own Delete (answering its question with Yes) or Float action. Before each change it prints
// "CHANGE <n> <delete|float> <item id>" on standard output, so the test knows the states the
// file may hold. Qt only: it knows the program by its object names and captions.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QMainWindow>
#include <QMessageBox>
#include <QRandomGenerator>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <cstdio>

namespace {

// The interval between changes, in milliseconds: longer than a change takes to reach the disk.
int PaceMs()
{
    return qEnvironmentVariableIntValue("GV_CURATION_PACE_MS");
}

QMainWindow* MainWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("frmMain") && widget->isVisible())
            return qobject_cast<QMainWindow*>(widget);
    return nullptr;
}

void Say(const QByteArray& Line)
{
    std::fwrite(Line.constData(), 1, size_t(Line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QTreeView* ListOf(QWidget* Parent)
{
    const QList<QTreeView*> lists = Parent->findChildren<QTreeView*>();
    return lists.isEmpty() ? nullptr : lists.first();
}

void Click(QTreeView* List, int Row, bool Double)
{
    const QModelIndex index = List->model()->index(Row, 0);
    List->scrollTo(index);
    const QPoint at = List->visualRect(index).center();
    if (Double)
        QTest::mouseDClick(List->viewport(), Qt::LeftButton, {}, at);
    else
        QTest::mouseClick(List->viewport(), Qt::LeftButton, {}, at);
}

class TCurationDriver : public QObject {
public:
    TCurationDriver()
    {
        FTimer.setInterval(100);
        connect(&FTimer, &QTimer::timeout, this, [this] { Step(); });
        FTimer.start();
    }

private:
    // The rundown panel of the first playlist once it is open, else nullptr.
    QDockWidget* Rundown(QMainWindow* Main)
    {
        for (QDockWidget* dock : Main->findChildren<QDockWidget*>())
            // The tab reads the name, then the scene and autoplay after a middle dot.
            if (dock->objectName().startsWith(QLatin1String("RUN"))
                && dock->windowTitle().section(QStringLiteral(" \u00B7 "), 0, 0) == FPlaylist
                && dock->isVisible())
                return dock;
        return nullptr;
    }

    void Step()
    {
        QMainWindow* main = MainWindow();
        if (!main)
            return;
        auto* playlists = main->findChild<QDockWidget*>(QStringLiteral("DockPanelPlaylists"));
        QTreeView* panelList = playlists ? ListOf(playlists) : nullptr;
        if (!panelList || panelList->model()->rowCount() == 0)
            return;
        FPlaylist = panelList->model()->index(0, 1).data().toString();
        QDockWidget* rundown = Rundown(main);
        if (!rundown) {
            Click(panelList, 0, true); // the operator opens the playlist
            return;
        }
        QTreeView* list = ListOf(rundown);
        if (!list || list->model()->rowCount() == 0)
            return;
        if (FTimer.interval() != PaceMs()) {
            FTimer.setInterval(PaceMs());
            Say("READY");
            return;
        }
        Change(rundown, list);
    }

    void Change(QDockWidget* Rundown, QTreeView* List)
    {
        const int row = QRandomGenerator::global()->bounded(List->model()->rowCount());
        Click(List, row, false);
        // The row's ID is not shown; the screen name column carries it in this test's files.
        int screenName = 0;
        while (screenName < List->model()->columnCount()
            && List->model()->headerData(screenName, Qt::Horizontal).toString()
                != QStringLiteral("Screen Name"))
            ++screenName;
        const QString id = List->model()->index(row, screenName).data().toString();
        const bool remove = List->model()->rowCount() > 5 && QRandomGenerator::global()->bounded(2) == 0;
        const QString name = remove ? QStringLiteral("actionDelete") : QStringLiteral("actionFloat");
        QAction* action = Rundown->findChild<QAction*>(name);
        if (!action)
            return;
        ++FChanges;
        Say(QStringLiteral("CHANGE %1 %2 %3").arg(FChanges).arg(remove ? "delete" : "float", id).toUtf8());
        if (remove) {
            // The question is modal: answered Yes as soon as it is up.
            QTimer::singleShot(0, [] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                    box->button(QMessageBox::Yes)->click();
            });
        }
        action->trigger();
    }

    QTimer FTimer;
    QString FPlaylist;
    int FChanges = 0;
};

void StartDriver()
{
    if (PaceMs() > 0)
        new TCurationDriver; // lives as long as the process
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(StartDriver)
