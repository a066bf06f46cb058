#include "obslink/TObsLink.h"

#include "obslink/TObsLinkWorker.h"

TObsLink::TObsLink(const QString& ApplicationFolder, QObject* Parent)
    : QObject(Parent)
    , FWorker(new TObsLinkWorker(ApplicationFolder))
{
    qRegisterMetaType<TObsTally>();
    FThread.setObjectName(QStringLiteral("OBS link"));
    FWorker->moveToThread(&FThread);
    connect(&FThread, &QThread::finished, FWorker, &QObject::deleteLater);
    connect(FWorker, &TObsLinkWorker::TallyChanged, this, &TObsLink::OnTally, Qt::QueuedConnection);
    FThread.start();
}

TObsLink::~TObsLink()
{
    FThread.quit();
    FThread.wait();
}

void TObsLink::Apply(const TObsLinkSettings& Settings)
{
    FEnabled = Settings.Enabled;
    if (!FEnabled)
        FTally = TObsTally();
    emit TallyChanged();
    const QString host = Settings.Enabled ? Settings.Host : QString();
    QMetaObject::invokeMethod(
        FWorker, [worker = FWorker, host, port = Settings.Port, password = Settings.Password] {
            worker->Start(host, port, password);
        });
}

void TObsLink::OnTally(const TObsTally& Tally)
{
    FTally = Tally;
    emit TallyChanged();
}
