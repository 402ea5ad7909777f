// The painter: walks the sample values and has the main thread paint each
// step onto the two graph images. Where Qt has threads it is a thread of its
// own that hands every step to the main thread and waits for it; where it
// has none (WebAssembly on a plain web host), or with
// KAVLIN_EVENT_LOOP_PAINTER, a timer of the main thread's event loop runs
// the same steps. The window sees one interface either way.
#pragma once

#include "Graph.h"

#include <QThread>
#include <cstdint>
#include <vector>

#if QT_CONFIG(thread) && !defined(KAVLIN_EVENT_LOOP_PAINTER)
#define KAVLIN_PAINTER_THREAD 1
#include <condition_variable>
#include <mutex>
using TPainterBase = QThread;
#else
#define KAVLIN_PAINTER_THREAD 0
#include <QTimer>
using TPainterBase = QObject;
#endif

class PictureBox;

// What the painter steps through: the sample values in the order they are
// painted (at least one), and the sure outcome's position. The painter takes
// a copy of them at every start, so nothing the window changes while it is
// paused can reach it.
struct TPainterInputs
{
    std::vector<double> Values;
    double SurePoint = 0;
};

class TPainterThread final : public TPainterBase
{
    Q_OBJECT
public:
    // Starts running as soon as it is constructed. Paints on the images'
    // pictures at their density; the images must outlive it.
    TPainterThread(PictureBox *leftImage, PictureBox *rightImage, TPainterInputs inputs);
    // Pauses, drops a step waiting for the main thread without painting it,
    // ends the thread and joins it.
    ~TPainterThread() override;

    // Pausing takes effect at a step boundary and never waits for the
    // painter; a step already handed to the main thread still paints.
    void Pause();
    // Goes on with the element after the last one painted, taken from new
    // inputs; fades the trails so far first if fade is set. Main thread,
    // while paused.
    void Resume(TPainterInputs inputs, bool fade);
    // Whether a step waits for the main thread to paint it.
    bool StepPending();

    const Kavlin::TGraphs &Graphs() const { return FGraphs; }

signals:
    // Raised on the main thread after every painted step.
    void Painted(double a, double p, Kavlin::TColor color);

#if KAVLIN_PAINTER_THREAD
protected:
    void run() override;
#endif

private:
    // The element after the last one painted, the first again past the end.
    void NextElement();
    void ShowStep();
    // The window moved to a screen of another density: the graphs keep their
    // layout size, drawn afresh at the new density.
    void MatchDensity();

    PictureBox *LeftImage;
    PictureBox *RightImage;
    Kavlin::TGraphs FGraphs;
    // Written by the thread, read by the step it hands over while it waits.
    double CurA = 0, CurP = 0;
    Kavlin::TColor PenColor = Kavlin::TGraphs::StepBlue;
    std::uint16_t Index = 0; // the element last painted, from 1
    TPainterInputs Inputs; // under PauseLock

#if KAVLIN_PAINTER_THREAD
    void Execute();
    void Synchronize();
    void RunPendingStep();

    std::mutex PauseLock;
    std::condition_variable PauseWake;
    bool Paused = false;
    bool Terminated = false;
    bool Exited = false;

    std::mutex SyncLock;
    std::condition_variable SyncDone;
    bool SyncPending = false;
    bool Closing = false;
#else
    // One step, the next one due 25 ms after it began. The timer runs
    // exactly while the painter is not paused.
    void Tick();
    QTimer Timer;
#endif
};
