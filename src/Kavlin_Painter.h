// The graph animation: layer routines, the painting of one step and the
// painter thread that walks the sample set and has the main thread paint.
#pragma once

#include "Bitmap.h"

#include <QThread>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

class PictureBox;
class TArea;

struct TRect
{
    int Left, Top, Right, Bottom;
};

// U(a, w) = a·w·w + (1 − a)·w, in extended precision, rounded once.
double Utility(double w, double a);

// A layer: a white, transparent 32-bit bitmap of the image's pixel size
// holding a copy of the image's current picture.
void CreateLayer(std::unique_ptr<Bitmap> &layer, const PictureBox &image);
// The frame of a graph: axes with arrowheads, the dashed lines for the value
// 1, the diagonal and the labels.
void DrawAxes(Bitmap &layer, bool ExpectedUtility);
// Lightens everything inside the plot rectangle (21 pixels in from each edge).
void FadeLayer(Bitmap &layer);
// Puts second over first, skipping white in both, onto the image in one go.
void ComposeLayers(PictureBox &image, const Bitmap &first, const Bitmap &second);

class TPainterThread final : public QThread
{
    Q_OBJECT
public:
    // Starts running as soon as it is constructed.
    TPainterThread(PictureBox *leftImage, PictureBox *rightImage, TArea *area, TRect plot);
    // Ends and joins the thread if it still runs, then frees the layers.
    ~TPainterThread() override;

    // Pausing takes effect at a step boundary and never waits for the
    // painter; a step already handed to the main thread still paints.
    void Pause();
    void Resume();
    // For closing: pauses, drops a step waiting for the main thread without
    // painting it, ends the thread and joins it.
    void Terminate();

    void FadeTrails();
    void DrawFrames();
    void PaintStep();

    // Whether a step waits for the main thread to paint it.
    bool StepPending();

    PictureBox *LeftImage;
    PictureBox *RightImage;
    std::unique_ptr<Bitmap> CurveLayer, LeftMarkLayer, PointLayer, RightMarkLayer;
    TArea *Area;
    std::int32_t PlotLeft, PlotTop, PlotRight, PlotBottom;
    double StepW, PlotWidth, PlotHeight;
    double CurA = 0, CurP = 0;
    TColor PenColor = 0;

signals:
    // Raised on the main thread after every painted step.
    void Painted(double a, double p, TColor color);

protected:
    void run() override;

private:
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
};
