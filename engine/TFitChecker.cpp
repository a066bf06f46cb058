#include "engine/TFitChecker.h"

#include "foundation/CurrentException.h"

#include <QThread>
#include <QTimer>

TFitChecker::TFitChecker(gvPtr<IgvTextMeasure> Measure)
    : FMeasure(std::move(Measure))
    , FReceiver(std::make_unique<QObject>())
    , FDeliveryTimer(std::make_unique<QTimer>())
{
    FDeliveryTimer->setSingleShot(true);
    FDeliveryTimer->setInterval(DeliveryDelayMs);
    QObject::connect(FDeliveryTimer.get(), &QTimer::timeout, FReceiver.get(), [this] { Deliver(); });
    FThread.reset(QThread::create([this] { Run(); }));
    FThread->setObjectName(QStringLiteral("FitChecker"));
    FThread->start(QThread::LowPriority);
}

TFitChecker::~TFitChecker()
{
    {
        std::lock_guard lock(FLock);
        FStopping = true;
        FJobs.clear();
    }
    FWake.notify_all();
    FThread->wait();
    // Queued deliveries go with their receiver.
    FDeliveryTimer.reset();
    FReceiver.reset();
}

void TFitChecker::Submit(std::vector<TFitJob> Jobs)
{
    if (Jobs.empty())
        return;
    {
        std::lock_guard lock(FLock);
        for (TFitJob& job : Jobs)
            FJobs.push_back(std::move(job));
    }
    FWake.notify_one();
}

void TFitChecker::Run()
{
    std::unique_lock lock(FLock);
    for (;;) {
        FWake.wait(lock, [this] { return FStopping || !FJobs.empty(); });
        if (FStopping)
            return;
        const TFitJob job = std::move(FJobs.front());
        FJobs.pop_front();
        lock.unlock();
        std::shared_ptr<const TItemFit> fit;
        try {
            fit = std::make_shared<const TItemFit>(Check(FMeasure.get(), job));
        } catch (...) {
            // The item shows "unknown" rather than nothing.
            LogCurrentException(QStringLiteral("the fit check of item ") + job.ItemID);
            auto unknown = std::make_shared<TItemFit>();
            unknown->Key = job.Key;
            fit = std::move(unknown);
        }
        lock.lock();
        FAnswers.push_back({ job.Owner, job.ItemID, std::move(fit) });
        // One delivery is under way while answers wait; it takes whatever has come in by then.
        if (!FDeliveryScheduled) {
            FDeliveryScheduled = true;
            QMetaObject::invokeMethod(
                FReceiver.get(), [this] { FDeliveryTimer->start(); }, Qt::QueuedConnection);
        }
    }
}

void TFitChecker::Deliver()
{
    std::vector<TFitAnswer> answers;
    {
        std::lock_guard lock(FLock);
        answers.swap(FAnswers);
        FDeliveryScheduled = false;
    }
    if (FOnAnswers && !answers.empty())
        FOnAnswers(answers);
}

TItemFit TFitChecker::Check(IgvTextMeasure* Measure, const TFitJob& Job)
{
    TItemFit fit;
    fit.Key = Job.Key;
    fit.RemoveMissingGlyphs = Job.RemoveMissingGlyphs;
    if (!Measure || Job.Scenes.isEmpty())
        return fit;
    fit.FrameSize = Measure->GetFrameSize();
    bool problem = false;
    for (const auto& [field, text] : Job.Texts) {
        for (const QString& scene : Job.Scenes) {
            const QString object = field + Job.ObjectSuffix;
            TFieldFit checked;
            if (!Measure->MeasureText(scene, object, text, checked))
                continue;
            checked.Field = field;
            checked.Scene = scene;
            checked.Object = object;
            problem = problem || !checked.Fits || !checked.MissingGlyphs.isEmpty();
            fit.Fields.push_back(std::move(checked));
        }
    }
    fit.State = problem ? fitProblem : fitFits;
    return fit;
}
