#include "Startup.h"

#include "AppFolder.h"
#include "TEventSync.h"
#include "TerminationSignals.h"
#include "TgsHost.h"
#include "TmkLogFile.h"

#include <QApplication>

int RunProgram(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString title = QString::fromLatin1(ApplicationTitle);
    QApplication::setApplicationName(title);
    QApplication::setApplicationDisplayName(title);
    QApplication::setApplicationVersion(VersionText());
    TEventSync::Instance();
    TTerminationSignals terminationSignals;

    InitLog(ApplicationFolder() + QStringLiteral("logs/"), title, QStringLiteral("v") + VersionText(), lrDaily, 31, 0,
            false);
    Log(QStringLiteral("*** Started ") + title + QStringLiteral(" v") + VersionText());

    auto host = std::make_unique<TgsHost>();
    SetgsHost(host.get());
    host->Init();

    const int exitCode = app.exec();

    SetgsHost(nullptr);
    host.reset();
    ShutdownLog();
    return exitCode;
}
