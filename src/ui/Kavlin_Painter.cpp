#include "Kavlin_Painter.h"

#include "PictureBox.h"

#include <chrono>
#include <utility>

using namespace Kavlin;

TPainterThread::TPainterThread(PictureBox *leftImage, PictureBox *rightImage, TPainterInputs inputs)
    : LeftImage(leftImage)
    , RightImage(rightImage)
    , FGraphs(leftImage->PictureForWrite(), rightImage->PictureForWrite(), leftImage->size(),
              leftImage->devicePixelRatioF())
    , Inputs(std::move(inputs))
{
    connect(LeftImage, &PictureBox::RatioChanged, this, &TPainterThread::MatchDensity);
#if KAVLIN_PAINTER_THREAD
    // The lowest priority above idle.
    start(QThread::LowestPriority);
#else
    Timer.setSingleShot(true);
    Timer.setTimerType(Qt::PreciseTimer);
    connect(&Timer, &QTimer::timeout, this, &TPainterThread::Tick);
    Timer.start(0);
#endif
}

void TPainterThread::MatchDensity()
{
    FGraphs.SetRatio(LeftImage->devicePixelRatioF());
    LeftImage->PictureChanged(FGraphs.LeftChanged());
    RightImage->PictureChanged(FGraphs.RightChanged());
}

void TPainterThread::NextElement()
{
    ++Index;
    if (Index > Inputs.Values.size())
        Index = 1;
    CurA = Inputs.Values[Index - 1];
    CurP = Inputs.SurePoint;
}

void TPainterThread::ShowStep()
{
    FGraphs.PaintStep(CurA, CurP, PenColor);
    LeftImage->PictureChanged(FGraphs.LeftChanged());
    RightImage->PictureChanged(FGraphs.RightChanged());
    emit Painted(CurA, CurP, PenColor);
}

#if KAVLIN_PAINTER_THREAD

TPainterThread::~TPainterThread()
{
    Pause();
    {
        std::lock_guard lock(SyncLock);
        Closing = true;
    }
    SyncDone.notify_all();
    {
        std::lock_guard lock(PauseLock);
        Terminated = true;
    }
    PauseWake.notify_all();
    // The thread body says it is done under the lock, so everything it did
    // is visible here before the object goes, whatever QThread uses inside.
    {
        std::unique_lock lock(PauseLock);
        PauseWake.wait(lock, [this] { return Exited; });
    }
    wait();
}

void TPainterThread::Pause()
{
    std::lock_guard lock(PauseLock);
    Paused = true;
}

void TPainterThread::Resume(TPainterInputs inputs, bool fade)
{
    if (fade)
        FGraphs.FadeTrails();
    {
        std::lock_guard lock(PauseLock);
        Inputs = std::move(inputs);
        Paused = false;
    }
    PauseWake.notify_all();
}

bool TPainterThread::StepPending()
{
    std::lock_guard lock(SyncLock);
    return SyncPending;
}

void TPainterThread::run()
{
    Execute();
    {
        std::lock_guard lock(PauseLock);
        Exited = true;
    }
    PauseWake.notify_all();
}

void TPainterThread::Execute()
{
    for (;;) {
        {
            std::unique_lock lock(PauseLock);
            PauseWake.wait(lock, [this] { return !Paused || Terminated; });
            if (Terminated)
                return;
            NextElement();
        }
        Synchronize();
        PenColor ^= TGraphs::StepBlue ^ TGraphs::StepGreen;
        // 25 ms between steps; closing cuts the sleep short.
        std::unique_lock lock(PauseLock);
        if (PauseWake.wait_for(lock, std::chrono::milliseconds(25), [this] { return Terminated; }))
            return;
    }
}

void TPainterThread::Synchronize()
{
    {
        std::lock_guard lock(SyncLock);
        if (Closing)
            return;
        SyncPending = true;
    }
    // The event goes to this object, which lives on the main thread; should
    // the object be deleted first, the event is dropped with it.
    QMetaObject::invokeMethod(this, &TPainterThread::RunPendingStep, Qt::QueuedConnection);
    std::unique_lock lock(SyncLock);
    SyncDone.wait(lock, [this] { return !SyncPending || Closing; });
}

void TPainterThread::RunPendingStep()
{
    {
        std::lock_guard lock(SyncLock);
        if (!SyncPending || Closing)
            return;
    }
    // Release the painter however the step ends, or it would wait forever.
    struct Done
    {
        TPainterThread *t;
        ~Done()
        {
            {
                std::lock_guard lock(t->SyncLock);
                t->SyncPending = false;
            }
            t->SyncDone.notify_all();
        }
    } done{this};
    ShowStep();
}

#else

// On the event loop every step is whole before anything else runs: a pause
// always falls on a step boundary and no step ever waits to be painted.
TPainterThread::~TPainterThread() = default;

void TPainterThread::Pause()
{
    Timer.stop();
}

void TPainterThread::Resume(TPainterInputs inputs, bool fade)
{
    if (fade)
        FGraphs.FadeTrails();
    Inputs = std::move(inputs);
    Timer.start(0);
}

bool TPainterThread::StepPending()
{
    return false;
}

void TPainterThread::Tick()
{
    // Due 25 ms after this step began: the window's repaint, which a thread
    // would leave to the main thread while it sleeps, falls within the wait.
    Timer.start(25);
    NextElement();
    ShowStep();
    PenColor ^= TGraphs::StepBlue ^ TGraphs::StepGreen;
}

#endif
