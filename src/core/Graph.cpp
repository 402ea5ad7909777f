#include "Graph.h"

#include "NumText.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#ifdef __SSE2__
#include <immintrin.h>
#define KAVLIN_SSE2 1
#endif

namespace Kavlin {

namespace {

// The nearest pixel, ties to even.
inline int RoundPx(const Extended &v)
{
    return int(Round(v));
}

} // namespace

double Utility(double w, double a)
{
    const Extended W = w, A = a;
    return double((A * W) * W + (1 - A) * W);
}

Bitmap CreateLayer(const QImage &picture, QSize pixels, qreal scale)
{
    Bitmap b;
    b.Scale = scale;
    b.SetSize(pixels.width(), pixels.height());
    b.Transparent = true;
    b.TransparentColor = clWhite;
    if (!picture.isNull()) {
        Bitmap copy;
        copy.Image = picture.convertToFormat(QImage::Format_RGB32);
        b.Draw(0, 0, copy);
    }
    b.Font.Name = QStringLiteral("Times");
    return b;
}

std::vector<TFrameLabel> FrameLabels(int W, int H, bool ExpectedUtility)
{
    std::vector<TFrameLabel> labels;
    if (ExpectedUtility)
        labels = {{5, 0, QStringLiteral("u"), 12, fsItalic},         {W - 16, H - 18, QStringLiteral("P"), 12, fsBold},
                  {W - 40, H - 19, QStringLiteral("P"), 12, fsBold}, {25, H - 19, QStringLiteral("P"), 12, fsBold},
                  {W - 30, H - 12, QStringLiteral("1"), 8, 0},       {35, H - 12, QStringLiteral("0"), 8, 0}};
    else
        // The omega of the outcome scale, in the serif face like the rest.
        labels = {{W - 30, H - 18, QStringLiteral("1"), 12, 0},
                  {2, 0, QStringLiteral("U"), 12, fsItalic},
                  {W - 18, H - 22, QStringLiteral("ω"), 14, fsItalic, QStringLiteral("Symbol")}};
    labels.push_back({10, H - 19, QStringLiteral("0"), 12, 0});
    labels.push_back({10, 21, QStringLiteral("1"), 12, 0});
    return labels;
}

void DrawAxes(Bitmap &layer, bool ExpectedUtility)
{
    Bitmap &c = layer;
    // The frame is laid out in layout pixels and drawn at the layer's scale.
    const qreal s = c.Scale;
    const int W = qRound(c.Width() / s), H = qRound(c.Height() / s);
    const auto px = [s](int v) { return qRound(v * s); };
    const auto moveTo = [&](int x, int y) { c.MoveTo(px(x), px(y)); };
    const auto lineTo = [&](int x, int y) { c.LineTo(px(x), px(y)); };
    c.Brush.Color = clWhite;
    c.Brush.Solid = true;
    // Each on its own white box; the last leaves the font at Times 12.
    for (const TFrameLabel &l : FrameLabels(W, H, ExpectedUtility)) {
        c.Font.Name = l.Font;
        c.Font.Size = l.Size;
        c.Font.Style = l.Style;
        c.TextOut(px(l.X), px(l.Y), l.Str);
    }
    // The diagonal: where the points of the expected utility lie, or the
    // dotted straight line of a = 0.
    c.Pen.Style = ExpectedUtility ? psSolid : psDot; // a marker may have left the pen dotted
    c.Pen.Color = ExpectedUtility ? TColor(0xA00000) : clBlack;
    moveTo(20, H - 20);
    lineTo(W - 20, 20);

    c.Pen.Color = clBlack;
    c.Pen.Style = psDash;
    moveTo(0, 20);
    lineTo(W, 20);
    moveTo(W - 20, 0);
    lineTo(W - 20, H);
    c.Pen.Style = psSolid;
    moveTo(20, 0);
    lineTo(20, H);
    for (const QPoint end : {QPoint(17, 15), QPoint(23, 15), QPoint(19, 13), QPoint(21, 13)}) {
        moveTo(20, 0);
        lineTo(end.x(), end.y());
    }
    moveTo(0, H - 20);
    lineTo(W, H - 20);
    for (const QPoint end :
         {QPoint(W - 15, H - 23), QPoint(W - 15, H - 17), QPoint(W - 13, H - 21), QPoint(W - 13, H - 19)}) {
        moveTo(W, H - 20);
        lineTo(end.x(), end.y());
    }
}

void FadeLayer(Bitmap &layer)
{
    // The plot rectangle's layout pixels, edges included, in device pixels:
    // up to where the axis or dashed line one pixel further out begins.
    // Works on the pixel words in place; an OR never darkens, so fading
    // again changes nothing.
    const qreal s = layer.Scale;
    const int W = qRound(layer.Width() / s), H = qRound(layer.Height() / s);
    const int m = TGraphs::PlotMargin;
    const int left = qRound(m * s), top = qRound(m * s);
    const int right = qRound((W - m + 1) * s), bottom = qRound((H - m + 1) * s); // exclusive
    for (int r = top; r < bottom; ++r) {
        auto *line = reinterpret_cast<std::uint32_t *>(layer.Image.scanLine(r));
        for (int col = left; col < right; ++col)
            line[col] |= TGraphs::FadeMask;
    }
}

namespace {

// One row, second over first over white, without a branch.
inline void ComposeTail(std::uint32_t *__restrict to, const std::uint32_t *__restrict a,
                        const std::uint32_t *__restrict b, int k, int n, std::uint32_t key1, std::uint32_t key2)
{
    for (; k < n; ++k) {
        const std::uint32_t under = (a[k] & 0xFFFFFFu) != key1 ? a[k] : 0xFFFFFFFFu;
        to[k] = (b[k] & 0xFFFFFFu) != key2 ? b[k] : under;
    }
}

#ifdef KAVLIN_SSE2
// Four pixels at a time: all ones where a layer is empty, so an empty first
// layer gives white and an empty second one lets the first through.
void ComposeRowSse2(std::uint32_t *__restrict to, const std::uint32_t *__restrict a, const std::uint32_t *__restrict b,
                    int n, std::uint32_t key1, std::uint32_t key2)
{
    const __m128i rgb = _mm_set1_epi32(0xFFFFFF), k1 = _mm_set1_epi32(int(key1)), k2 = _mm_set1_epi32(int(key2));
    int k = 0;
    for (; k + 4 <= n; k += 4) {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + k));
        const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + k));
        const __m128i under = _mm_or_si128(first, _mm_cmpeq_epi32(_mm_and_si128(first, rgb), k1));
        const __m128i over = _mm_cmpeq_epi32(_mm_and_si128(second, rgb), k2);
        const __m128i out = _mm_or_si128(_mm_and_si128(over, under), _mm_andnot_si128(over, second));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to + k), out);
    }
    ComposeTail(to, a, b, k, n, key1, key2);
}
#endif

#if defined(KAVLIN_SSE2) && defined(__GNUC__)
#define KAVLIN_AVX2 1
// The same, eight pixels at a time, on processors that have AVX2.
__attribute__((target("avx2"))) void ComposeRowAvx2(std::uint32_t *__restrict to, const std::uint32_t *__restrict a,
                                                    const std::uint32_t *__restrict b, int n, std::uint32_t key1,
                                                    std::uint32_t key2)
{
    const __m256i rgb = _mm256_set1_epi32(0xFFFFFF), k1 = _mm256_set1_epi32(int(key1)),
                  k2 = _mm256_set1_epi32(int(key2));
    int k = 0;
    for (; k + 8 <= n; k += 8) {
        const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(a + k));
        const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(b + k));
        const __m256i under = _mm256_or_si256(first, _mm256_cmpeq_epi32(_mm256_and_si256(first, rgb), k1));
        const __m256i over = _mm256_cmpeq_epi32(_mm256_and_si256(second, rgb), k2);
        const __m256i out = _mm256_or_si256(_mm256_and_si256(over, under), _mm256_andnot_si256(over, second));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(to + k), out);
    }
    ComposeTail(to, a, b, k, n, key1, key2);
}
#endif

using ComposeRowFn = void (*)(std::uint32_t *__restrict, const std::uint32_t *__restrict,
                              const std::uint32_t *__restrict, int, std::uint32_t, std::uint32_t);

void ComposeRowPlain(std::uint32_t *__restrict to, const std::uint32_t *__restrict a, const std::uint32_t *__restrict b,
                     int n, std::uint32_t key1, std::uint32_t key2)
{
    ComposeTail(to, a, b, 0, n, key1, key2);
}

// A named path, or none where this build or processor lacks it.
ComposeRowFn NamedComposeRow(TMergePath path)
{
    switch (path) {
    case TMergePath::Plain:
        return ComposeRowPlain;
    case TMergePath::Sse2:
#ifdef KAVLIN_SSE2
        return ComposeRowSse2;
#else
        return nullptr;
#endif
    case TMergePath::Avx2:
#ifdef KAVLIN_AVX2
        if (__builtin_cpu_supports("avx2"))
            return ComposeRowAvx2;
#endif
        return nullptr;
    case TMergePath::Widest:
        break;
    }
    return nullptr;
}

// The widest the processor can do, chosen once.
const ComposeRowFn WidestComposeRow = [] {
    for (const TMergePath path : {TMergePath::Avx2, TMergePath::Sse2})
        if (const ComposeRowFn row = NamedComposeRow(path))
            return row;
    return ComposeRowPlain;
}();

ComposeRowFn ComposeRowFor(TMergePath path)
{
    return path == TMergePath::Widest ? WidestComposeRow : NamedComposeRow(path);
}

void ComposeRect(QImage &out, const Bitmap &first, const Bitmap &second, const QRect &r, std::uint32_t key1,
                 std::uint32_t key2, ComposeRowFn composeRow)
{
    if (r.isEmpty())
        return;
    // Row addresses from the first row on: asking the images row by row
    // costs more than merging a narrow rectangle's row.
    const qsizetype stride = out.bytesPerLine();
    uchar *to = out.bits() + r.top() * stride + r.left() * 4;
    const uchar *a = first.Image.constBits() + r.top() * first.Image.bytesPerLine() + r.left() * 4;
    const uchar *b = second.Image.constBits() + r.top() * second.Image.bytesPerLine() + r.left() * 4;
    for (int row = r.top(); row <= r.bottom(); ++row) {
        composeRow(reinterpret_cast<std::uint32_t *>(to), reinterpret_cast<const std::uint32_t *>(a),
                   reinterpret_cast<const std::uint32_t *>(b), r.width(), key1, key2);
        to += stride;
        a += first.Image.bytesPerLine();
        b += second.Image.bytesPerLine();
    }
}

std::string MergePathName(TMergePath path)
{
    for (const auto &[named, name] : MergePaths)
        if (named == path)
            return name;
    return "path " + std::to_string(int(path));
}

bool FitsLayers(const QImage &out, const Bitmap &first, const Bitmap &second)
{
    return first.Transparent && second.Transparent && first.Image.size() == out.size()
        && second.Image.size() == out.size() && out.format() == QImage::Format_RGB32;
}

} // namespace

void ComposeLayers(QImage &picture, const Bitmap &first, const Bitmap &second)
{
    // Straight into the picture, replaced as a whole before anything
    // repaints: the same as drawing a merged copy onto it, without a second
    // full-size bitmap every step.
    if (picture.size() != first.Image.size() || picture.format() != QImage::Format_RGB32)
        picture = QImage(first.Image.size(), QImage::Format_RGB32);
    if (!FitsLayers(picture, first, second)) {
        picture.fill(0xFFFFFFFFu);
        Bitmap merged;
        merged.Image = std::move(picture);
        merged.Draw(0, 0, first);
        merged.Draw(0, 0, second);
        picture = std::move(merged.Image);
        return;
    }
    ComposeLayers(picture, first, second, TPixelRects{picture.rect()});
}

bool HasMergePath(TMergePath path)
{
    return ComposeRowFor(path) != nullptr;
}

void ComposeLayers(QImage &picture, const Bitmap &first, const Bitmap &second, const TPixelRects &pixels,
                   TMergePath path)
{
    // Only tests and benchmarks name a path, to run that one: they are told
    // at once where it cannot run rather than measure another in its place.
    const ComposeRowFn row = ComposeRowFor(path);
    if (!row)
        throw std::invalid_argument("ComposeLayers: no " + MergePathName(path)
                                    + " merge in this build or on this processor");
    if (!FitsLayers(picture, first, second)) {
        if (path != TMergePath::Widest)
            throw std::invalid_argument("ComposeLayers: the " + MergePathName(path)
                                        + " merge takes only two transparent layers of the picture's size over an "
                                          "RGB32 picture");
        ComposeLayers(picture, first, second);
        return;
    }
    // A pixel of the second layer wins over one of the first; white where
    // neither has one.
    const std::uint32_t key1 = PixelOf(first.TransparentColor) & 0xFFFFFFu;
    const std::uint32_t key2 = PixelOf(second.TransparentColor) & 0xFFFFFFu;
    for (const QRect &r : pixels)
        ComposeRect(picture, first, second, r.intersected(picture.rect()), key1, key2, row);
}

TGraphs::TGraphs(QImage &left, QImage &right, QSize size, qreal ratio)
    : FLeft(&left)
    , FRight(&right)
    , FSize(size)
    , FRatio(ratio)
{
    MakeLayers();
}

void TGraphs::MakeLayers()
{
    FPixels = QSize(Px(FSize.width()), Px(FSize.height()));
    // A picture of another size or density belongs to no layer of ours.
    const auto start = [this](const QImage &picture) {
        return picture.size() == FPixels && picture.devicePixelRatio() == FRatio ? picture : QImage();
    };
    FCurve = CreateLayer(start(*FLeft), FPixels, FRatio);
    FLeftMark = CreateLayer(start(*FLeft), FPixels, FRatio);
    FPoint = CreateLayer(start(*FRight), FPixels, FRatio);
    FRightMark = CreateLayer(start(*FRight), FPixels, FRatio);
    DrawFrames();
    const int m = PlotMargin;
    FPlot = {Px(m), Px(m), Px(FSize.width() - m), Px(FSize.height() - m)};
    FPlaces = TStepPlaces(FPlot, FRatio);
}

void TGraphs::SetRatio(qreal ratio)
{
    FRatio = ratio;
    *FLeft = QImage();
    *FRight = QImage();
    MakeLayers();
    for (QImage *picture : {FLeft, FRight}) {
        *picture = QImage(FPixels, QImage::Format_RGB32);
        picture->setDevicePixelRatio(FRatio);
    }
    ComposeLayers(*FLeft, FCurve, FLeftMark);
    ComposeLayers(*FRight, FPoint, FRightMark);
    FLeftChanged = FRightChanged = TPixelRects{FLeft->rect()};
}

void TGraphs::DrawFrames()
{
    DrawAxes(FCurve, false);
    DrawAxes(FLeftMark, false);
    DrawAxes(FPoint, true);
    DrawAxes(FRightMark, true);
    // The marker layers hold a frame now, which the next step wipes whole.
    LeftMarkDrawn = RightMarkDrawn = TPixelRects{QRect(QPoint(0, 0), FPixels)};
    Stale = true;
}

void TGraphs::FadeTrails()
{
    FadeLayer(FCurve);
    FadeLayer(FPoint);
    DrawFrames();
}

TStepPlaces::TStepPlaces(const TRect &plot, qreal ratio)
    : FPlot(plot)
    , FRatio(ratio)
    , StepW(double(1 / Extended(plot.Right - plot.Left)))
    , PlotWidth(plot.Right - plot.Left)
    , PlotHeight(plot.Bottom - plot.Top)
{}

TStepPlaces::TBox TStepPlaces::PointBox(double u) const
{
    const Extended L = FPlot.Left, B = FPlot.Bottom, PW = PlotWidth, PH = PlotHeight, r = FRatio;
    return {RoundPx(L + u * PW - 2 * r), RoundPx(B - u * PH + 3 * r), RoundPx(L + u * PW + 3 * r),
            RoundPx(B - u * PH - 2 * r)};
}

TStepPlaces::TMarker TStepPlaces::Marker(double at, double height) const
{
    const Extended L = FPlot.Left, B = FPlot.Bottom, PW = PlotWidth, PH = PlotHeight, r = FRatio;
    return {RoundPx(L + at * PW),          RoundPx(B - height * PH), FPlot.Bottom + Px(5), FPlot.Left - Px(5),
            RoundPx(L + at * PW - 10 * r), FPlot.Bottom + Px(1),     FPlot.Bottom + Px(8)};
}

void TStepPlaces::Curve(double a, std::vector<QPoint> &vertices) const
{
    const Extended L = FPlot.Left, B = FPlot.Bottom, PW = PlotWidth, PH = PlotHeight;
    vertices.clear();
    double w = 0;
    do {
        w = double(Extended(w) + StepW); // the running sum, rounded each time
        vertices.emplace_back(RoundPx(L + w * PW), RoundPx(B - Extended(Utility(w, a)) * PH));
    } while (!(w > 1));
}

void TGraphs::DrawPoint(double u, TColor colour, TPixelRects &changed)
{
    FPoint.Pen.Color = colour;
    FPoint.Brush.Color = colour;
    const TStepPlaces::TBox b = FPlaces.PointBox(u);
    FPoint.Ellipse(b.X1, b.Y1, b.X2, b.Y2);
    changed.push_back(
        QRect(QPoint(std::min(b.X1, b.X2), std::min(b.Y1, b.Y2)), QPoint(std::max(b.X1, b.X2), std::max(b.Y1, b.Y2))));
}

void TGraphs::DrawMarker(Bitmap &c, TPixelRects &lastMarker, double at, double height, const QString &value,
                         TPixelRects &changed)
{
    const TStepPlaces::TMarker m = FPlaces.Marker(at, height);
    const int pen = c.PenWidth();
    // Only what the last marker drew needs wiping: the rest is white.
    c.Brush.Color = clWhite;
    for (const QRect &rc : lastMarker)
        c.FillRect(rc);
    changed.insert(changed.end(), lastMarker.begin(), lastMarker.end());
    lastMarker.clear();
    c.Pen.Style = psDot;
    c.Pen.Color = clBlack;
    c.MoveTo(m.X, m.Foot);
    c.LineTo(m.X, m.Y);
    c.LineTo(m.End, m.Y);
    lastMarker.push_back(
        QRect(QPoint(m.X, std::min(m.Y, m.Foot)), QPoint(m.X + pen - 1, std::max(m.Y, m.Foot) + pen - 1)));
    lastMarker.push_back(
        QRect(QPoint(std::min(m.X, m.End), m.Y), QPoint(std::max(m.X, m.End) + pen - 1, m.Y + pen - 1)));
    c.Font.Size = 12;
    c.Font.Style = fsBold;
    lastMarker.push_back(c.TextOut(m.PX, m.PY, QStringLiteral("P")));
    c.Font.Size = 8;
    c.Font.Style = 0;
    lastMarker.push_back(c.TextOut(m.X, m.ValueY, value));
    for (QRect &rc : lastMarker)
        rc &= c.ClipRect();
    changed.insert(changed.end(), lastMarker.begin(), lastMarker.end());
}

void TGraphs::DrawCurve(double a, TColor colour, TPixelRects &changed)
{
    Bitmap &c = FCurve;
    const int pen = c.PenWidth();
    c.Pen.Color = colour;
    c.MoveTo(FPlot.Left, FPlot.Bottom);
    FPlaces.Curve(a, FVertices);
    // The curve's pixels, as the boxes of runs of segments: a band of a
    // dozen boxes rather than the whole plot.
    const int perRun = (FPlot.Right - FPlot.Left) / 12 + 1;
    QRect run(FPlot.Left, FPlot.Bottom, 1, 1);
    int segments = 0;
    for (const QPoint &to : FVertices) {
        c.LineTo(to.x(), to.y());
        run |= QRect(to, QSize(1, 1));
        if (++segments % perRun == 0) {
            changed.push_back(run.adjusted(0, 0, pen - 1, pen - 1) & c.ClipRect());
            run = QRect(to, QSize(1, 1));
        }
    }
    changed.push_back(run.adjusted(0, 0, pen - 1, pen - 1) & c.ClipRect());
}

void TGraphs::PaintStep(double a, double p, TColor colour)
{
    const double u = Utility(p, a);
    FLeftChanged.clear();
    FRightChanged.clear();
    DrawPoint(u, colour, FRightChanged);
    const QChar separator = DecimalSeparator();
    if (Value.isEmpty() || p != ValueOf || separator != ValueSeparator) {
        ValueOf = p;
        ValueSeparator = separator;
        Value = FloatToStr(RoundTo(p, -3), separator);
    }
    DrawMarker(FRightMark, RightMarkDrawn, u, u, Value, FRightChanged);
    DrawMarker(FLeftMark, LeftMarkDrawn, p, Utility(p, a), Value, FLeftChanged);
    DrawCurve(a, colour, FLeftChanged);

    for (QImage *picture : {FLeft, FRight})
        if (picture->size() != FPixels || picture->format() != QImage::Format_RGB32) {
            *picture = QImage(FPixels, QImage::Format_RGB32);
            Stale = true;
        }
    if (Stale) {
        FLeftChanged = FRightChanged = TPixelRects{FLeft->rect()};
        Stale = false;
    }
    for (QImage *picture : {FLeft, FRight})
        if (picture->devicePixelRatio() != FRatio)
            picture->setDevicePixelRatio(FRatio);
    ComposeLayers(*FLeft, FCurve, FLeftMark, FLeftChanged);
    ComposeLayers(*FRight, FPoint, FRightMark, FRightChanged);
}

} // namespace Kavlin
