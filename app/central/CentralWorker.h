#pragma once
// One background job: a start callback that runs on a thread of its own, and an end callback that the
// controller runs on the GUI thread after that thread has ended (TAVOCentral::startThreadFunc and
// exitThreadFunc). At most one job runs at a time.
#include <QObject>

#include <atomic>
#include <functional>

class QThread;

namespace TAVO::Central {

class TAVOCentral;
class CentralWorker;

// A start or end callback; an empty one does nothing.
using CentralWorkerCallback = std::function<void(CentralWorker*, TAVOCentral*)>;

class CentralWorker : public QObject {
    Q_OBJECT
public:
    CentralWorker() = default;

    QThread* thread = nullptr;
    TAVOCentral* central = nullptr;
    CentralWorkerCallback callbackStart;
    CentralWorkerCallback callbackEnd;
    // Set last on the worker thread and read on the GUI thread before the worker is deleted: the
    // job's effects are published by this flag itself, not only by Qt's thread hand-over.
    std::atomic<bool> finished{false};
    // Set on the GUI thread to ask a long job to stop; the job polls it between its steps.
    std::atomic<bool> stopRequested{false};

signals:
    void centralFuncComplete();

public slots:
    // On the worker thread: runs the start callback, then tells the controller the work is done.
    void processCentralFunc();
};

} // namespace TAVO::Central
