#pragma once
#include "content/TItemFit.h"
#include "engine/api/gvEngineApi.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class QThread;
class QTimer;

// One item to check: copies of its texts and where they go, so the worker never touches the item.
struct TFitJob {
    // Whose item it is; a token the worker hands back, never follows.
    const void* Owner = nullptr;
    QString ItemID;
    // Tells the answer to this job from the answers to earlier states of the item.
    quint64 Key = 0;
    // Field name and value of every text field.
    std::vector<std::pair<QString, QString>> Texts;
    // The scenes the texts are drawn in; field + ObjectSuffix names a field's object in each.
    // None: the engine cannot say (no scene, or an engine without a measure).
    QStringList Scenes;
    QString ObjectSuffix;
    bool RemoveMissingGlyphs = false;
};

struct TFitAnswer {
    const void* Owner = nullptr;
    QString ItemID;
    std::shared_ptr<const TItemFit> Fit;
};

// Checks items against the engine's text measure on its own thread, "FitChecker", in the order
// they were submitted, and hands the answers to the main thread in batches: one call for whatever
// has come in within DeliveryDelayMs of the first answer after the last call, so a burst costs
// the main thread a few calls rather than one per item. Create and destroy on the main thread;
// Submit from any thread.
class TFitChecker {
public:
    static constexpr int DeliveryDelayMs = 20;

    // An empty Measure answers every job with fitUnknown.
    explicit TFitChecker(gvPtr<IgvTextMeasure> Measure);
    // Drops the jobs not yet checked and the answers not yet delivered, then joins the thread.
    ~TFitChecker();
    TFitChecker(const TFitChecker&) = delete;
    TFitChecker& operator=(const TFitChecker&) = delete;

    // Called on the main thread with each batch of answers, in submission order.
    using TAnswersEvent = std::function<void(std::vector<TFitAnswer>& Answers)>;
    void SetOnAnswers(TAnswersEvent Handler) { FOnAnswers = std::move(Handler); }
    void Submit(std::vector<TFitJob> Jobs);

    // The check of one job, on the calling thread.
    static TItemFit Check(IgvTextMeasure* Measure, const TFitJob& Job);

private:
    void Run();
    void Deliver();

    gvPtr<IgvTextMeasure> FMeasure;
    TAnswersEvent FOnAnswers;
    std::mutex FLock;
    std::condition_variable FWake;
    std::deque<TFitJob> FJobs;
    std::vector<TFitAnswer> FAnswers;
    bool FStopping = false;
    // A delivery is on its way to the main thread.
    bool FDeliveryScheduled = false;
    // Lives on the main thread; answers are delivered through its event queue.
    std::unique_ptr<QObject> FReceiver;
    // Main thread: the wait of a scheduled delivery.
    std::unique_ptr<QTimer> FDeliveryTimer;
    std::unique_ptr<QThread> FThread;
};
