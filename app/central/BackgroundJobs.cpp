// One background job at a time: the start callback on a thread of its own, the end callback on the
// GUI thread after that thread has been joined.
#include "app/central/CentralWorker.h"
#include "app/central/TAVOCentral.h"

#include "core/log/TAVOLogger.h"

#include <QEventLoop>
#include <QThread>

#include <spdlog/spdlog.h>

namespace TAVO::Central {

void CentralWorker::processCentralFunc()
{
    if (callbackStart)
        callbackStart(this, central);
    emit central->finishCentralWorker();
    finished.store(true, std::memory_order_release);
}

bool TAVOCentral::IsJobRunning() const
{
    // A job lasts until exitThreadFunc has run its end callback, not only while its thread runs.
    return centralworker != nullptr;
}

bool TAVOCentral::IsBusyRefusing() const
{
    if (!IsJobRunning())
        return false;
    LogToGUI(BusyMessage, true);
    return true;
}

bool TAVOCentral::startThreadFunc(const CentralWorkerCallback& callbackStart,
                                  const CentralWorkerCallback& callbackEnd, QString showtext)
{
    // A worker whose thread has ended but whose end callback has not run yet is still the job.
    if (centralworker) {
        spdlog::warn("Worker already Under Progress");
        return false;
    }
    spdlog::info("STARTING CentralWorker");
    emit processingStart(showtext);
    WorkerBusy = true;

    auto* thread = new QThread(this);
    centralworker = new CentralWorker;
    centralworker->callbackStart = callbackStart;
    centralworker->callbackEnd = callbackEnd;
    centralworker->moveToThread(thread);
    centralworker->thread = thread;
    centralworker->central = this;
    // Connected by signature, so that Qt owns the connection: a member-function connection's slot
    // object would be made here and read on the worker thread before the job's flag orders it.
    if (!connect(thread, SIGNAL(started()), centralworker, SLOT(processCentralFunc())))
        spdlog::critical("TAVOCentral  QObject::connect ERROR -> this->centralworker->thread, SIGNAL(started()), "
                         "this->centralworker, SLOT(processCentralFunc())");
    thread->start(QThread::InheritPriority);
    return true;
}

void TAVOCentral::exitThreadFunc()
{
    CentralWorker* worker = centralworker;
    if (!worker)
        return;
    if (worker->thread) {
        worker->thread->quit();
        worker->thread->wait();
        delete worker->thread;
        worker->thread = nullptr;
    }
    // The thread has ended, so the flag is set; reading it orders everything the job did before us.
    if (!worker->finished.load(std::memory_order_acquire))
        spdlog::warn("CentralWorker ended without finishing its job");
    if (worker->callbackEnd)
        worker->callbackEnd(worker, this);
    delete worker;
    centralworker = nullptr;
    spdlog::info("CentralWorker STOPPED");
    emit processingEnd();
    WorkerBusy = false;
}

void TAVOCentral::WaitForJob()
{
    while (IsJobRunning()) {
        QEventLoop loop;
        connect(this, &TAVOCentral::processingEnd, &loop, &QEventLoop::quit);
        if (IsJobRunning())
            loop.exec();
    }
}

} // namespace TAVO::Central
