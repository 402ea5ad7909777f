/*
 * Animates two graphs from a set of samples: a worker thread picks the next sample and the main
 * thread paints it, as widgets may only be touched there. Execute puts the sample in CurA and
 * CurP, then Synchronize queues RunPendingStep and blocks until PaintStep is done, so the threads
 * take turns with those fields and PenColor. Curves and points build up on one layer per graph,
 * the current marker sits on a second, and ComposeLayers merges each pair into its image.
 * PauseLock guards the loop's state and its reads of Area, SyncLock the handover of a step;
 * neither is held while painting.
 */
#include "Kavlin_Painter.h"

#include "Kavlin_Area.h"
#include "NumText.h"
#include "PictureBox.h"

#include <chrono>

// The curve runs through (0, 0) and (1, 1) whatever a is; a only bends it. For w = 0.5, a = 1
// gives 0.25, a = 0 gives 0.5 and a = -1 gives 0.75.
double Utility(double w, double a)
{
    const long double W = w, A = a;
    return double((A * W) * W + (1 - A) * W);
}

void CreateLayer(std::unique_ptr<Bitmap> &layer, const PictureBox &image)
{
    layer = std::make_unique<Bitmap>();
    Bitmap &b = *layer;
    b.PixelsPerInch = qRound(96 * image.devicePixelRatioF());
    b.SetSize(image.PixelWidth(), image.PixelHeight());
    b.Transparent = true;
    // White is the see-through colour: filling a layer with white clears it, and ComposeLayers
    // skips white pixels.
    b.TransparentColor = clWhite;
    if (image.HasPicture()) {
        Bitmap picture;
        picture.Image = image.Picture().convertToFormat(QImage::Format_RGB32);
        b.Draw(0, 0, picture);
    }
    b.Font.Name = QStringLiteral("Times");
}

// The axes keep 20 pixels from the edges: at 240 by 240 the origin is (20, 220), and the value 1
// lies at x = 220 and y = 20.
void DrawAxes(Bitmap &layer, bool ExpectedUtility)
{
    Bitmap &c = layer;
    const int W = c.Width(), H = c.Height();
    c.Brush.Color = clWhite;
    c.Brush.Solid = true;
    c.Font.Size = 12;

    if (ExpectedUtility) {
        c.Font.Style = fsItalic;
        c.TextOut(5, 0, QStringLiteral("u"));
        c.Font.Style = fsBold;
        c.TextOut(W - 16, H - 18, QStringLiteral("P"));
        c.TextOut(W - 40, H - 19, QStringLiteral("P"));
        c.TextOut(25, H - 19, QStringLiteral("P"));
        c.Font.Size = 8;
        c.Font.Style = 0;
        c.TextOut(W - 30, H - 12, QStringLiteral("1"));
        c.TextOut(35, H - 12, QStringLiteral("0"));
        c.Pen.Color = 0xA00000;
        c.Pen.Style = psSolid; // a marker may have left the pen dotted
        c.MoveTo(20, H - 20);
        c.LineTo(W - 20, 20);
    } else {
        c.TextOut(W - 30, H - 18, QStringLiteral("1"));
        c.Font.Style = fsItalic;
        c.TextOut(2, 0, QStringLiteral("U"));
        // The omega of the outcome scale, in the serif face like the rest.
        c.Font.Name = QStringLiteral("Symbol");
        c.Font.Size = 14;
        c.TextOut(W - 18, H - 22, QStringLiteral("ω"));
        c.Font.Style = 0;
        c.Pen.Style = psDot;
        c.Pen.Color = clBlack;
        c.MoveTo(20, H - 20);
        c.LineTo(W - 20, 20);
        c.Pen.Style = psSolid;
    }

    // Both branches leave another font size behind, and one of them another face, so both are set
    // again for the shared labels.
    c.Font.Name = QStringLiteral("Times");
    c.Font.Size = 12;
    c.TextOut(10, H - 19, QStringLiteral("0"));
    c.TextOut(10, 21, QStringLiteral("1"));
    c.Pen.Color = clBlack;
    c.Pen.Style = psDash;
    c.MoveTo(0, 20);
    c.LineTo(W, 20);
    c.MoveTo(W - 20, 0);
    c.LineTo(W - 20, H);
    c.Pen.Style = psSolid;
    c.MoveTo(20, 0);
    c.LineTo(20, H);
    for (const QPoint end : {QPoint(17, 15), QPoint(23, 15), QPoint(19, 13), QPoint(21, 13)}) {
        c.MoveTo(20, 0);
        c.LineTo(end.x(), end.y());
    }
    c.MoveTo(0, H - 20);
    c.LineTo(W, H - 20);
    for (const QPoint end : {QPoint(W - 15, H - 23), QPoint(W - 15, H - 17), QPoint(W - 13, H - 21), QPoint(W - 13, H - 19)}) {
        c.MoveTo(W, H - 20);
        c.LineTo(end.x(), end.y());
    }
}

void FadeLayer(Bitmap &layer)
{
    // Works on the pixel words in place, row by row; an OR never darkens,
    // so fading again changes nothing.
    const int W = layer.Width(), H = layer.Height();
    // The bounds leave out the axis lines at 20 and H - 20: with H = 240, rows 21 to 219 are
    // faded. 0x202020 becomes 0xB0E0E0, while white stays white and so remains see-through.
    for (int r = 21; r <= H - 21; ++r) {
        auto *line = reinterpret_cast<std::uint32_t *>(layer.Image.scanLine(r));
        for (int col = 21; col <= W - 21; ++col)
            line[col] |= 0x0090C0C0u;
    }
}

namespace {

// One row: blocks of a fixed length on pointers that do not overlap, so
// that the compiler makes vector code of it even at -O2.
void ComposeRow(std::uint32_t *__restrict to, const std::uint32_t *__restrict a, const std::uint32_t *__restrict b,
                int n, std::uint32_t key1, std::uint32_t key2)
{
    const auto pick = [=](std::uint32_t first, std::uint32_t second) {
        // Only the low 24 bits are compared, so the top byte cannot spoil a match with the key.
        const std::uint32_t under = (first & 0xFFFFFFu) != key1 ? first : 0xFFFFFFFFu;
        return (second & 0xFFFFFFu) != key2 ? second : under;
    };
    int k = 0;
    for (; k + 8 <= n; k += 8)
        for (int j = 0; j < 8; ++j)
            to[k + j] = pick(a[k + j], b[k + j]);
    // Finishes the row: with n = 20, two blocks cover 16 pixels and this loop the last four.
    for (; k < n; ++k)
        to[k] = pick(a[k], b[k]);
}

} // namespace

void ComposeLayers(PictureBox &image, const Bitmap &first, const Bitmap &second)
{
    // The merge goes straight into the image's picture, which is replaced
    // as a whole before anything repaints: the same as drawing a merged
    // copy onto it, without a second full-size bitmap every step.
    const int W = image.PixelWidth(), H = image.PixelHeight();
    QImage &out = image.PictureForWrite(W, H);
    // ComposeRow reads raw words at matching positions, so a layer smaller than the image would be
    // read past its end. Layers of another size go through Draw instead.
    const bool fast = first.Transparent && second.Transparent && first.Image.size() == out.size()
        && second.Image.size() == out.size();
    if (!fast) {
        out.fill(0xFFFFFFFFu);
        Bitmap merged;
        merged.Image = std::move(out);
        merged.Draw(0, 0, first);
        merged.Draw(0, 0, second);
        out = std::move(merged.Image);
        image.update();
        return;
    }
    // A pixel of the second layer wins over one of the first; white where
    // neither has one.
    const std::uint32_t key1 = PixelOf(first.TransparentColor) & 0xFFFFFFu;
    const std::uint32_t key2 = PixelOf(second.TransparentColor) & 0xFFFFFFu;
    for (int r = 0; r < H; ++r)
        ComposeRow(reinterpret_cast<std::uint32_t *>(out.scanLine(r)),
                   reinterpret_cast<const std::uint32_t *>(first.Image.constScanLine(r)),
                   reinterpret_cast<const std::uint32_t *>(second.Image.constScanLine(r)), W, key1, key2);
    image.update();
}

TPainterThread::TPainterThread(PictureBox *leftImage, PictureBox *rightImage, TArea *area, TRect plot)
    : LeftImage(leftImage)
    , RightImage(rightImage)
    , Area(area)
    , PlotLeft(plot.Left)
    , PlotTop(plot.Top)
    , PlotRight(plot.Right)
    , PlotBottom(plot.Bottom)
{
    // Everything a step uses is set up before start() at the end, because the thread begins its
    // first step at once.
    CreateLayer(CurveLayer, *LeftImage);
    CreateLayer(LeftMarkLayer, *LeftImage);
    CreateLayer(PointLayer, *RightImage);
    CreateLayer(RightMarkLayer, *RightImage);
    DrawFrames();
    // PlotRight must lie beyond PlotLeft. A plot 200 pixels wide gives 0.005, so each step of the
    // curve is one pixel wide.
    StepW = double(1.0L / (PlotRight - PlotLeft));
    PlotWidth = PlotRight - PlotLeft;
    PlotHeight = PlotBottom - PlotTop;
    // The lowest priority above idle.
    start(QThread::LowestPriority);
}

TPainterThread::~TPainterThread()
{
    if (isRunning())
        Terminate();
}

void TPainterThread::DrawFrames()
{
    DrawAxes(*CurveLayer, false);
    DrawAxes(*LeftMarkLayer, false);
    DrawAxes(*PointLayer, true);
    DrawAxes(*RightMarkLayer, true);
}

// The frames are drawn again because fading also lightens the diagonal. The marker layers need no
// fading, as each step wipes them. The layers have no lock, so this belongs on the main thread,
// like PaintStep.
void TPainterThread::FadeTrails()
{
    FadeLayer(*CurveLayer);
    FadeLayer(*PointLayer);
    DrawFrames();
}

void TPainterThread::Pause()
{
    // The painter reads Area only under this lock, so once Pause returns it takes no further
    // sample until Resume.
    std::lock_guard lock(PauseLock);
    Paused = true;
}

void TPainterThread::Resume()
{
    {
        std::lock_guard lock(PauseLock);
        Paused = false;
    }
    PauseWake.notify_all();
}

// The order matters. Pause stops the loop at its next round; Closing then frees a painter blocked
// in Synchronize, whose step cannot be painted while the main thread waits here; Terminated ends
// the waits in Execute. The painter itself must not call this, as it would wait for its own exit.
void TPainterThread::Terminate()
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

// Stays true while the step is being painted, since the flag is cleared only after PaintStep.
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
    PenColor = 0x00CF0000;
    std::uint16_t i = 0;
    for (;;) {
        {
            std::unique_lock lock(PauseLock);
            PauseWake.wait(lock, [this] { return !Paused || Terminated; });
            if (Terminated)
                return;
            // Items count from 1: a Count of 3 gives 1, 2, 3, 1. Comparing with Count each round
            // also restarts the walk when the set has shrunk below i.
            ++i;
            if (i > Area->Count)
                i = 1;
            CurA = Area->Item(i).A;
            CurP = Area->SurePoint;
        }
        // PauseLock is released by now; otherwise Pause on the main thread would block on a step
        // that only that thread can paint.
        Synchronize();
        // Swaps 0x00CF0000 and 0x0000CF00, so successive steps differ in colour. The step is over
        // by now, so its colour never changes halfway.
        PenColor ^= 0x00CFCF00;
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
        // Set before the event is queued: the main thread may run the step at once, and would drop
        // it if the flag were still false, leaving the painter waiting.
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
    struct Done {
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
    PaintStep();
}

void TPainterThread::PaintStep()
{
    const double u = Utility(CurP, CurA);
    const long double L = PlotLeft, B = PlotBottom, PW = PlotWidth, PH = PlotHeight;
    const auto X = [&](double v) { return int(Round(L + v * PW)); };
    const auto Y = [&](double v) { return int(Round(B - v * PH)); };

    PointLayer->Pen.Color = PenColor;
    PointLayer->Brush.Color = PenColor;
    // Both coordinates come from u, so the points line up along the diagonal. With a plot from
    // (20, 220), 200 wide and high, u = 0.5 gives a box from 118 to 123 each way, around (120,
    // 120).
    PointLayer->Ellipse(int(Round(L + u * PW - 2)), int(Round(B - u * PH + 3)), int(Round(L + u * PW + 3)),
                        int(Round(B - u * PH - 2)));

    const QString value = FloatToStr(RoundTo(CurP, -3));
    // Wipes the whole layer, then draws a dotted line from below the axis up to the point and left
    // to the vertical axis. Both graphs are labelled with CurP, although the right marker stands
    // at u.
    const auto marker = [&](Bitmap &c, double at, double height) {
        c.Brush.Color = clWhite;
        c.FillRect(c.ClipRect());
        c.Pen.Style = psDot;
        c.Pen.Color = clBlack;
        c.MoveTo(X(at), PlotBottom + 5);
        c.LineTo(X(at), Y(height));
        c.LineTo(PlotLeft - 5, Y(height));
        c.Font.Size = 12;
        c.Font.Style = fsBold;
        c.TextOut(int(Round(L + at * PW - 10)), PlotBottom + 1, QStringLiteral("P"));
        c.Font.Size = 8;
        c.Font.Style = 0;
        c.TextOut(X(at), PlotBottom + 8, value);
    };
    marker(*RightMarkLayer, u, u);
    marker(*LeftMarkLayer, CurP, Utility(CurP, CurA));

    Bitmap &c = *CurveLayer;
    c.Pen.Color = PenColor;
    c.MoveTo(PlotLeft, PlotBottom);
    double w = 0;
    // Ends after the first point beyond 1, so the curve reaches the right edge even if rounding
    // leaves the sum of the steps just under 1.
    do {
        w = double(static_cast<long double>(w) + StepW);
        c.LineTo(X(w), Y(Utility(w, CurA)));
    } while (!(w > 1));

    ComposeLayers(*LeftImage, *CurveLayer, *LeftMarkLayer);
    ComposeLayers(*RightImage, *PointLayer, *RightMarkLayer);
    emit Painted(CurA, CurP, PenColor);
}
