// The two graphs of the animation without a thread or a widget: the four
// layers, their frames, the fading of old trails and the painting of one
// step onto two plain pictures, at any screen density.
//
// Positions are given in layout pixels (the 96-dpi window) and turned into
// device pixels by one ratio, so that a denser screen shows the same graph,
// only sharper.
#pragma once

#include "Bitmap.h"

#include <QImage>
#include <QRect>
#include <QSize>
#include <cstdint>
#include <utility>
#include <vector>

namespace Kavlin {

// Pixels of a picture as rectangles, which may overlap: few and coarse,
// so that merging and repainting them stays cheap.
using TPixelRects = std::vector<QRect>;

struct TRect
{
    std::int32_t Left, Top, Right, Bottom;
};

// U(a, w) = a·w·w + (1 − a)·w, in extended precision, rounded once.
double Utility(double w, double a);

// A layer: a white, transparent 32-bit bitmap of the given pixel size at
// the given scale, holding a copy of the picture if there is one.
Bitmap CreateLayer(const QImage &picture, QSize pixels, qreal scale);
// A label of a graph's frame: where its text's top-left corner lies on a W×H
// graph (layout pixels), its size in points, style and face.
struct TFrameLabel
{
    int X, Y;
    QString Str;
    int Size;
    int Style;
    QString Font = QStringLiteral("Times");
};
// The labels of a frame, in the order they are drawn.
std::vector<TFrameLabel> FrameLabels(int W, int H, bool ExpectedUtility);
// The frame of a graph: the labels, the diagonal, the dashed lines for the
// value 1 and the axes with arrowheads.
void DrawAxes(Bitmap &layer, bool ExpectedUtility);
// Lightens everything inside the plot rectangle.
void FadeLayer(Bitmap &layer);
// The ways a merge can run a row. The program always takes the widest the
// processor has; tests and benchmarks name one to run each of them.
enum class TMergePath { Widest, Plain, Sse2, Avx2 };
// Each path by name, narrowest first.
inline constexpr std::pair<TMergePath, const char *> MergePaths[] = {
    {TMergePath::Plain, "plain"}, {TMergePath::Sse2, "SSE2"}, {TMergePath::Avx2, "AVX2"}};
// Whether this build, on this processor, has the path.
bool HasMergePath(TMergePath path);
// Puts second over first, skipping white in both, onto the picture: the
// whole of it, or only the given pixels. The widest path always runs, and
// layers the row merge cannot take (not transparent, of another size, or a
// picture not RGB32) are drawn one over the other instead; a path named
// that this build or processor lacks, or that cannot take the layers,
// throws std::invalid_argument naming it, the picture untouched.
void ComposeLayers(QImage &picture, const Bitmap &first, const Bitmap &second);
void ComposeLayers(QImage &picture, const Bitmap &first, const Bitmap &second, const TPixelRects &pixels,
                   TMergePath path = TMergePath::Widest);

// The arithmetic of a step on a plot rectangle of device pixels, at a ratio
// of device to layout pixels: where the point, the two markers and the curve
// of a parameter value go.
class TStepPlaces
{
public:
    TStepPlaces() = default;
    TStepPlaces(const TRect &plot, qreal ratio);

    // The corners of the point's box for the utility u, in the order the
    // ellipse takes them.
    struct TBox
    {
        int X1, Y1, X2, Y2;
    };
    TBox PointBox(double u) const;
    // A marker at a horizontal value and a height: from (X, Foot) up to
    // (X, Y) and across to (End, Y); its "P" at (PX, PY), its value's text
    // at (X, ValueY).
    struct TMarker
    {
        int X, Y, Foot, End, PX, PY, ValueY;
    };
    TMarker Marker(double at, double height) const;
    // The vertices of the curve of a after its start at (Left, Bottom).
    void Curve(double a, std::vector<QPoint> &vertices) const;

private:
    int Px(int layout) const { return qRound(layout * FRatio); }

    TRect FPlot{};
    qreal FRatio = 1;
    double StepW = 0, PlotWidth = 0, PlotHeight = 0;
};

class TGraphs
{
public:
    // The plot rectangle lies this many layout pixels inside every edge of a
    // graph; the axes run one pixel outside it.
    static constexpr int PlotMargin = 21;
    // The steps alternate between these two colours.
    static constexpr TColor StepBlue = 0x00CF0000;
    static constexpr TColor StepGreen = 0x0000CF00;
    // Fading ORs this into every pixel word inside the plot rectangle.
    static constexpr std::uint32_t FadeMask = 0x0090C0C0;

    // Paints onto the two pictures, which must outlive it. size is a graph's
    // size in layout pixels, ratio the device pixels per layout pixel. The
    // layers start as copies of the pictures, framed.
    TGraphs(QImage &left, QImage &right, QSize size, qreal ratio);

    qreal Ratio() const { return FRatio; }
    QSize PixelSize() const { return FPixels; }
    // In device pixels.
    const TRect &Plot() const { return FPlot; }
    // Starts afresh at another density: framed, empty layers, and pictures
    // composed at once.
    void SetRatio(qreal ratio);

    void DrawFrames();
    // Lightens the curves and points so far and draws the frames again.
    void FadeTrails();
    // One step: the curve of a, the point and both markers of the sure
    // outcome p, in the given colour, composed onto both pictures.
    void PaintStep(double a, double p, TColor colour);

    // The pixels of each picture that the last step (or SetRatio) changed.
    const TPixelRects &LeftChanged() const { return FLeftChanged; }
    const TPixelRects &RightChanged() const { return FRightChanged; }

    Bitmap &CurveLayer() { return FCurve; }
    Bitmap &LeftMarkLayer() { return FLeftMark; }
    Bitmap &PointLayer() { return FPoint; }
    Bitmap &RightMarkLayer() { return FRightMark; }
    const Bitmap &CurveLayer() const { return FCurve; }
    const Bitmap &LeftMarkLayer() const { return FLeftMark; }
    const Bitmap &PointLayer() const { return FPoint; }
    const Bitmap &RightMarkLayer() const { return FRightMark; }

    // The pieces of one step, in the order PaintStep takes them; each adds
    // the pixels it changed on its layer to changed. A marker first wipes
    // the last one, whose pixels lastMarker holds, and leaves its own there.
    void DrawPoint(double u, TColor colour, TPixelRects &changed);
    void DrawMarker(Bitmap &layer, TPixelRects &lastMarker, double at, double height, const QString &value,
                    TPixelRects &changed);
    void DrawCurve(double a, TColor colour, TPixelRects &changed);

private:
    void MakeLayers();
    // Device pixels of a length in layout pixels.
    int Px(int layout) const { return qRound(layout * FRatio); }

    QImage *FLeft, *FRight;
    QSize FSize, FPixels;
    qreal FRatio;
    TRect FPlot{};
    TStepPlaces FPlaces;
    std::vector<QPoint> FVertices;
    Bitmap FCurve, FLeftMark, FPoint, FRightMark;
    // What each marker layer holds besides white; wiped by the next step.
    TPixelRects LeftMarkDrawn, RightMarkDrawn;
    // The layers changed beyond what a step records: compose everything.
    bool Stale = true;
    TPixelRects FLeftChanged, FRightChanged;
    // The markers' value text, kept while the sure outcome stays the same.
    double ValueOf = 0;
    QChar ValueSeparator;
    QString Value;
};

} // namespace Kavlin
