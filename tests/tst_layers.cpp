// Pixel tests of the graph layers: the frame of axes and labels, the fading
// of old curves, the composition onto the images and one painted step.
//
// Lines are checked pixel for pixel against the exact straight line (the
// canvas draws them itself, so they do not depend on the platform). Texts
// are compared with the same text drawn alone on a white bitmap in the font
// the graph should use, so that position, face, size and style all count
// while the glyph raster may differ from one system to another.

#include "Bitmap.h"
#include "Graph.h"
#include "NumText.h"

#include <QFontMetrics>
#include <QPainter>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace Kavlin;

namespace {

// Colours as the image holds them, 0xRRGGBB.
constexpr uint White = 0xFFFFFF;
constexpr uint Black = 0x000000;
constexpr uint DiagonalBlue = 0x0000A0; // TColor 0xA00000
constexpr uint Grey = 0xC8C8C8; // a picture under the layer

uint at(const QImage &img, int x, int y)
{
    return img.pixel(x, y) & 0xFFFFFFu;
}
uint at(const Bitmap &b, int x, int y)
{
    return at(b.Image, x, y);
}
uint rgbOf(TColor c)
{
    return PixelOf(c) & 0xFFFFFFu;
}
void put(Bitmap &b, int x, int y, uint rgb)
{
    b.Image.setPixel(x, y, 0xFF000000u | rgb);
}

// Collects the first few faulty pixels of a check for the failure message.
struct Faults
{
    int count = 0;
    QStringList first;
    void add(const QString &what, int x, int y, uint got)
    {
        if (count++ < 6)
            first << QStringLiteral("%1 at (%2,%3) is %4").arg(what).arg(x).arg(y).arg(got, 6, 16, QLatin1Char('0'));
    }
    void add(const char *what, int x, int y, uint got) { add(QString::fromUtf8(what), x, y, got); }
    QByteArray report() const
    {
        return QStringLiteral("%1 faulty pixel(s): %2").arg(count).arg(first.join(QStringLiteral("; "))).toLocal8Bit();
    }
};
#define VERIFY_NO_FAULTS(f) QVERIFY2((f).count == 0, (f).report().constData())

class Mask
{
public:
    Mask(int w, int h)
        : W(w)
        , H(h)
        , Bits(std::size_t(w) * std::size_t(h))
    {}
    bool has(int x, int y) const { return x >= 0 && y >= 0 && x < W && y < H && Bits[std::size_t(y) * W + x]; }
    bool has(QPoint p) const { return has(p.x(), p.y()); }
    void add(QPoint p)
    {
        if (p.x() >= 0 && p.y() >= 0 && p.x() < W && p.y() < H)
            Bits[std::size_t(p.y()) * W + p.x()] = 1;
    }
    void add(const QRect &r)
    {
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                add({x, y});
    }

private:
    int W, H;
    std::vector<char> Bits;
};

// One pixel step of a line: the pixel nearest to the exact line, or both
// neighbours where the exact line passes exactly half-way between them.
using Step = std::vector<QPoint>;

// The steps of a one-pixel line from a towards b, b itself left out: one
// step per pixel along the longer axis.
std::vector<Step> LinePath(QPoint a, QPoint b)
{
    const int dx = b.x() - a.x(), dy = b.y() - a.y();
    const int n = std::max(std::abs(dx), std::abs(dy));
    const bool xMajor = std::abs(dx) >= std::abs(dy);
    const int major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
    std::vector<Step> path;
    for (int i = 0; i < n; ++i) {
        const int along = (major > 0 ? i : -i);
        // Nearest integers to i·minor/n.
        const long t = long(i) * minor;
        long q = t / n;
        if (t % n < 0)
            --q;
        const long r = t - q * n;
        std::vector<long> offsets;
        if (2 * r <= n)
            offsets.push_back(q);
        if (2 * r >= n)
            offsets.push_back(q + 1);
        Step s;
        for (long off : offsets)
            s.push_back(xMajor ? QPoint(a.x() + along, a.y() + int(off)) : QPoint(a.x() + int(off), a.y() + along));
        path.push_back(s);
    }
    return path;
}

using Text = TFrameLabel;

Bitmap TextCanvas(const Text &t)
{
    Bitmap b;
    b.Font.Name = t.Font;
    b.Font.Size = t.Size;
    b.Font.Style = t.Style;
    return b;
}

// The box a text covers: its advance wide and its font high.
QRect TextBox(const Text &t)
{
    const QFontMetrics fm(TextCanvas(t).CurrentFont());
    return QRect(t.X, t.Y, fm.horizontalAdvance(t.Str), fm.height());
}

// Glyphs of an italic face may reach a little beyond the box.
QRect InkZone(const Text &t)
{
    return TextBox(t).adjusted(-3, -3, 3, 3);
}

// The text drawn alone, on its white box, on a white bitmap.
QImage TextReference(QSize size, const Text &t)
{
    Bitmap b = TextCanvas(t);
    b.SetSize(size.width(), size.height());
    b.Brush.Color = clWhite;
    b.Brush.Solid = true;
    b.TextOut(t.X, t.Y, t.Str);
    return b.Image;
}

// Where a text shows: inside its box, away from lines and from where other
// texts may reach, the layer must look like the text drawn alone.
void CheckText(Faults &f, const Bitmap &layer, const Text &t, const std::vector<Text> &all, const Mask &lines)
{
    Mask others(layer.Width(), layer.Height());
    for (const Text &o : all)
        if (&o != &t)
            others.add(InkZone(o));
    const QImage ref = TextReference(layer.Image.size(), t);
    const QRect box = TextBox(t).intersected(layer.Image.rect());
    int visible = 0, compared = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            if (others.has(x, y))
                continue;
            ++visible;
            if (lines.has(x, y))
                continue;
            ++compared;
            if (at(layer, x, y) != at(ref, x, y))
                f.add(QStringLiteral("text \"%1\" at (%2,%3)").arg(t.Str).arg(t.X).arg(t.Y), x, y, at(layer, x, y));
        }
    // On a small layer texts may cover each other whole; else some of each
    // must be compared.
    if (visible > 0 && compared == 0)
        f.add(QStringLiteral("nothing of text \"%1\" could be compared").arg(t.Str), t.X, t.Y, 0);
}

enum LineKind { Solid, Dashed, Dotted };

struct Line
{
    QPoint From, To;
    LineKind Kind;
    uint Colour;
    bool OnTop; // drawn after everything else, so never covered
};

// On and off lengths of the pen patterns, in pixels, as on a GDI screen pen.
int Period(LineKind k)
{
    return k == Dashed ? 24 : 6;
}
int OnLength(LineKind k)
{
    return k == Dashed ? 18 : 3;
}

// The frame of a graph of W×H as DrawAxes should leave it.
struct Frame
{
    std::vector<Line> Lines;
    std::vector<Text> Texts;
};

Frame FrameOf(int W, int H, bool expected)
{
    Frame f;
    f.Texts = FrameLabels(W, H, expected);
    f.Lines = {
        {{0, 20}, {W, 20}, Dashed, Black, false},
        {{W - 20, 0}, {W - 20, H}, Dashed, Black, false},
        {{20, H - 20}, {W - 20, 20}, expected ? Solid : Dotted, expected ? DiagonalBlue : Black, false},
        {{20, 0}, {20, H}, Solid, Black, true},
        {{0, H - 20}, {W, H - 20}, Solid, Black, true},
    };
    for (QPoint end : {QPoint(17, 15), QPoint(23, 15), QPoint(19, 13), QPoint(21, 13)})
        f.Lines.push_back({{20, 0}, end, Solid, Black, true});
    for (QPoint end : {QPoint(W - 15, H - 23), QPoint(W - 15, H - 17), QPoint(W - 13, H - 21), QPoint(W - 13, H - 19)})
        f.Lines.push_back({{W, H - 20}, end, Solid, Black, true});
    return f;
}

Mask LinesMask(int W, int H, const std::vector<Line> &lines, const Line *except = nullptr)
{
    Mask m(W, H);
    for (const Line &l : lines)
        if (&l != except)
            for (const Step &s : LinePath(l.From, l.To))
                for (QPoint p : s)
                    m.add(p);
    return m;
}

// A line as drawn: solid, or its pattern starting afresh at its first pixel;
// where other lines or texts may cover it, it is not looked at.
void CheckLine(Faults &f, const Bitmap &layer, const Line &l, const Frame &frame, uint background)
{
    const int W = layer.Width(), H = layer.Height();
    Mask others = LinesMask(W, H, frame.Lines, &l);
    for (const Text &t : frame.Texts)
        others.add(InkZone(t));
    const QString name =
        QStringLiteral("line (%1,%2)-(%3,%4) ").arg(l.From.x()).arg(l.From.y()).arg(l.To.x()).arg(l.To.y());
    const auto path = LinePath(l.From, l.To);
    for (std::size_t i = 0; i < path.size(); ++i) {
        const Step &s = path[i];
        if (!l.OnTop && std::any_of(s.begin(), s.end(), [&](QPoint p) { return others.has(p); }))
            continue;
        if (std::any_of(s.begin(), s.end(), [&](QPoint p) { return !layer.Image.rect().contains(p); }))
            continue;
        const bool on = l.Kind == Solid || int(i % Period(l.Kind)) < OnLength(l.Kind);
        const int coloured =
            int(std::count_if(s.begin(), s.end(), [&](QPoint p) { return at(layer, p.x(), p.y()) == l.Colour; }));
        const bool restBackground = std::all_of(s.begin(), s.end(), [&](QPoint p) {
            const uint c = at(layer, p.x(), p.y());
            return c == l.Colour || c == background;
        });
        if ((on && coloured != 1) || (!on && coloured != 0) || !restBackground)
            f.add(name + (on ? QStringLiteral("pixel") : QStringLiteral("gap")), s.front().x(), s.front().y(),
                  at(layer, s.front().x(), s.front().y()));
    }
    // The end point is left for the next line.
    const QPoint e = l.To;
    if (layer.Image.rect().contains(e) && !others.has(e) && at(layer, e.x(), e.y()) != background)
        f.add(name + QStringLiteral("end point"), e.x(), e.y(), at(layer, e.x(), e.y()));
}

QImage Filled(QSize size, uint rgb)
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(0xFF000000u | rgb);
    return img;
}

// A layer made for an image of W×H, over a grey picture if asked.
std::unique_ptr<Bitmap> MakeLayer(int W, int H, bool picture)
{
    return std::make_unique<Bitmap>(CreateLayer(picture ? Filled({W, H}, Grey) : QImage(), {W, H}, 1));
}

// The graphs of the standard window, painted step by step, at a density.
struct StepRig
{
    explicit StepRig(qreal ratio = 1)
        : Graphs(Left, Right, {400, 320}, ratio)
    {}
    QImage Left, Right;
    TGraphs Graphs;

    void Step(double a, double p, TColor color) { Graphs.PaintStep(a, p, color); }
};

constexpr TColor StepBlue = TGraphs::StepBlue; // RGB(0,0,207)

// The picture ComposeLayers should give: second over first over white.
QImage Composed(const Bitmap &first, const Bitmap &second)
{
    QImage out = Filled(first.Image.size(), White);
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            const uint s = at(second, x, y), f = at(first, x, y);
            out.setPixel(x, y, 0xFF000000u | (s != White ? s : f));
        }
    return out;
}

void CompareImages(Faults &f, const QImage &got, const QImage &want)
{
    if (got.size() != want.size()) {
        f.add("size differs", got.width(), got.height(), 0);
        return;
    }
    for (int y = 0; y < want.height(); ++y)
        for (int x = 0; x < want.width(); ++x)
            if (at(got, x, y) != at(want, x, y))
                f.add("pixel", x, y, at(got, x, y));
}

// A bitmap with the same pixels and canvas as b, that has drawn nothing yet.
Bitmap FreshCopy(const Bitmap &b)
{
    Bitmap fresh;
    fresh.Image = b.Image.copy();
    fresh.Scale = b.Scale;
    fresh.Pen.Color = b.Pen.Color;
    fresh.Pen.Style = b.Pen.Style;
    fresh.Brush.Color = b.Brush.Color;
    fresh.Brush.Solid = b.Brush.Solid;
    fresh.Font.Name = b.Font.Name;
    fresh.Font.Size = b.Font.Size;
    fresh.Font.Style = b.Font.Style;
    fresh.Font.Color = b.Font.Color;
    return fresh;
}

// Diagonal stripes of three colours, so that no two nearby spots match.
void Stripes(QImage &img, const QRect &r)
{
    static constexpr QRgb colours[] = {0xFFFFFFFFu, 0xFF336699u, 0xFFC0C0C0u};
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (img.rect().contains(x, y))
                img.setPixel(x, y, colours[((x + 2 * y) / 3) % 3]);
}

} // namespace

class TestLayers : public QObject
{
    Q_OBJECT

private slots:
    void createLayer_data();
    void createLayer();

    void axesLines_data() { frameRows(); }
    void axesLines();
    void axesTexts_data() { frameRows(); }
    void axesTexts();
    void axesLeaveCanvasReady_data() { frameRows(); }
    void axesLeaveCanvasReady();

    void fadeRegion_data();
    void fadeRegion();

    void composeOrder();
    void composeNearWhite_data();
    void composeNearWhite();

    void stepPoint_data();
    void stepPoint();
    void stepMarkers_data();
    void stepMarkers();
    void stepMarkersFollowP();
    void stepCurveStraightAtZero();
    void stepCurve_data();
    void stepCurve();
    void stepComposesImages();
    void fadeTrailsRestoresFrame();

    // Texts and discs drawn again (as every step does) look exactly as if
    // drawn for the first time, whatever lies under them and wherever.
    void textDrawnAgain_data();
    void textDrawnAgain();
    void discAnywhere_data();
    void discAnywhere();

private:
    void frameRows();
};

void TestLayers::createLayer_data()
{
    QTest::addColumn<bool>("picture");
    QTest::newRow("no picture") << false;
    QTest::newRow("picture") << true;
}

void TestLayers::createLayer()
{
    QFETCH(bool, picture);
    QImage pic(400, 320, QImage::Format_RGB32);
    for (int y = 0; y < 320; ++y)
        for (int x = 0; x < 400; ++x)
            pic.setPixel(x, y, qRgb(x % 256, y % 256, (x * 7 + y * 3) % 256));

    const auto layer = std::make_unique<Bitmap>(CreateLayer(picture ? pic : QImage(), {400, 320}, 1));
    QCOMPARE(layer->Image.size(), QSize(400, 320));
    QCOMPARE(layer->Image.depth(), 32);
    QVERIFY(layer->Transparent);
    QCOMPARE(layer->TransparentColor, clWhite);
    QCOMPARE(layer->Font.Name, QStringLiteral("Times"));

    Faults f;
    for (int y = 0; y < 320; ++y)
        for (int x = 0; x < 400; ++x) {
            const uint want = picture ? at(pic, x, y) : White;
            if (at(*layer, x, y) != want)
                f.add("layer", x, y, at(*layer, x, y));
        }
    VERIFY_NO_FAULTS(f);
}

void TestLayers::frameRows()
{
    QTest::addColumn<int>("W");
    QTest::addColumn<int>("H");
    QTest::addColumn<bool>("expected"); // the expected-utility graph
    QTest::addColumn<bool>("picture");
    // The canvas as a painted step leaves a marker layer (dotted pen, 8pt),
    // on which FadeTrails draws the frame again.
    QTest::addColumn<bool>("dottedPen");
    QTest::newRow("utility 400x320") << 400 << 320 << false << false << false;
    QTest::newRow("expected 400x320") << 400 << 320 << true << false << false;
    QTest::newRow("utility 60x50") << 60 << 50 << false << false << false;
    QTest::newRow("expected 60x50") << 60 << 50 << true << false << false;
    QTest::newRow("utility over a picture") << 400 << 320 << false << true << false;
    QTest::newRow("expected over a picture") << 400 << 320 << true << true << false;
    QTest::newRow("expected on a marker's canvas") << 400 << 320 << true << false << true;
}

namespace {
std::unique_ptr<Bitmap> FrameLayer()
{
    QFETCH(int, W);
    QFETCH(int, H);
    QFETCH(bool, expected);
    QFETCH(bool, picture);
    QFETCH(bool, dottedPen);
    auto layer = MakeLayer(W, H, picture);
    if (dottedPen) {
        layer->Pen.Style = psDot;
        layer->Font.Size = 8;
    }
    DrawAxes(*layer, expected);
    return layer;
}
} // namespace

void TestLayers::axesLines()
{
    QFETCH(int, W);
    QFETCH(int, H);
    QFETCH(bool, expected);
    QFETCH(bool, picture);
    const auto layer = FrameLayer();
    const Frame frame = FrameOf(W, H, expected);
    const uint background = picture ? Grey : White;

    Faults f;
    for (const Line &l : frame.Lines)
        CheckLine(f, *layer, l, frame, background);
    VERIFY_NO_FAULTS(f);
}

void TestLayers::axesTexts()
{
    QFETCH(int, W);
    QFETCH(int, H);
    QFETCH(bool, expected);
    QFETCH(bool, picture);
    const auto layer = FrameLayer();
    const Frame frame = FrameOf(W, H, expected);
    const Mask lines = LinesMask(W, H, frame.Lines);

    Faults f;
    for (const Text &t : frame.Texts)
        CheckText(f, *layer, t, frame.Texts, lines);
    VERIFY_NO_FAULTS(f);

    // Nothing is drawn besides the lines and texts; the picture stays.
    Mask drawn = lines;
    for (const Text &t : frame.Texts)
        drawn.add(InkZone(t));
    Faults stray;
    const uint background = picture ? Grey : White;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (!drawn.has(x, y) && at(*layer, x, y) != background)
                stray.add("stray", x, y, at(*layer, x, y));
    VERIFY_NO_FAULTS(stray);
}

void TestLayers::axesLeaveCanvasReady()
{
    // Painting a step relies on these, e.g. the curve on the solid pen.
    const auto layer = FrameLayer();
    QCOMPARE(layer->Font.Name, QStringLiteral("Times"));
    QCOMPARE(layer->Font.Size, 12);
    QCOMPARE(layer->Font.Style, 0);
    QCOMPARE(layer->Pen.Color, clBlack);
    QCOMPARE(int(layer->Pen.Style), int(psSolid));
    QCOMPARE(layer->Brush.Color, clWhite);
    QVERIFY(layer->Brush.Solid);
}

void TestLayers::fadeRegion_data()
{
    QTest::addColumn<int>("W");
    QTest::addColumn<int>("H");
    QTest::addColumn<uint>("before");
    QTest::addColumn<uint>("after");
    QTest::addColumn<int>("changed");
    // 400×320: rows 21..299, columns 21..379.
    QTest::newRow("black") << 400 << 320 << Black << 0x90C0C0u << 279 * 359;
    QTest::newRow("white stays white") << 400 << 320 << White << White << 0;
    QTest::newRow("blue") << 400 << 320 << 0x0000CFu << 0x90C0CFu << 279 * 359;
    QTest::newRow("green") << 400 << 320 << 0x00CF00u << 0x90CFC0u << 279 * 359;
    QTest::newRow("41 high") << 60 << 41 << Black << 0x90C0C0u << 0;
    QTest::newRow("42 high") << 60 << 42 << Black << 0x90C0C0u << 19;
    QTest::newRow("41 wide") << 41 << 60 << Black << 0x90C0C0u << 0;
    QTest::newRow("42 wide") << 42 << 60 << Black << 0x90C0C0u << 19;
}

void TestLayers::fadeRegion()
{
    QFETCH(int, W);
    QFETCH(int, H);
    QFETCH(uint, before);
    QFETCH(uint, after);
    QFETCH(int, changed);
    Bitmap layer;
    layer.SetSize(W, H);
    layer.Image.fill(0xFF000000u | before);

    FadeLayer(layer);
    Faults f;
    int count = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const int m = TGraphs::PlotMargin;
            const bool inside = x >= m && x <= W - m && y >= m && y <= H - m;
            const uint got = at(layer, x, y);
            count += got != before;
            if (got != (inside ? after : before))
                f.add(inside ? "faded" : "kept", x, y, got);
        }
    VERIFY_NO_FAULTS(f);
    QCOMPARE(count, changed);
    if (W == 400) {
        QCOMPARE(at(layer, 21, 21), after);
        QCOMPARE(at(layer, 20, 21), before); // the vertical axis
        QCOMPARE(at(layer, 21, 300), before); // the horizontal axis
    }

    // Fading again changes nothing.
    const QImage once = layer.Image.copy();
    FadeLayer(layer);
    Faults twice;
    CompareImages(twice, layer.Image, once);
    VERIFY_NO_FAULTS(twice);
}

void TestLayers::composeOrder()
{
    auto first = MakeLayer(400, 320, false), second = MakeLayer(400, 320, false);
    QImage image = Filled({400, 320}, 0xFF0000); // the last step's picture

    put(*first, 10, 10, 0x112233);
    put(*first, 20, 20, 0x112233);
    put(*second, 20, 20, 0x445566);
    put(*second, 30, 30, 0x778899);
    ComposeLayers(image, *first, *second);

    QImage want = Filled({400, 320}, White);
    want.setPixel(10, 10, 0xFF112233);
    want.setPixel(20, 20, 0xFF445566);
    want.setPixel(30, 30, 0xFF778899);
    Faults f;
    CompareImages(f, image, want);
    VERIFY_NO_FAULTS(f);
}

void TestLayers::composeNearWhite_data()
{
    QTest::addColumn<uint>("first");
    QTest::addColumn<uint>("second");
    QTest::addColumn<uint>("shown");
    QTest::newRow("white over black") << Black << White << Black;
    QTest::newRow("near-white over black") << Black << 0xFEFFFFu << 0xFEFFFFu;
    QTest::newRow("white over white") << White << White << White;
    QTest::newRow("white over near-white") << 0xFEFFFFu << White << 0xFEFFFFu;
    QTest::newRow("near-white blue over black") << Black << 0xFFFFFEu << 0xFFFFFEu;
}

void TestLayers::composeNearWhite()
{
    QFETCH(uint, first);
    QFETCH(uint, second);
    QFETCH(uint, shown);
    auto a = MakeLayer(40, 30, false), b = MakeLayer(40, 30, false);
    QImage image = Filled({40, 30}, 0x00FF00);
    put(*a, 5, 5, first);
    put(*b, 5, 5, second);
    ComposeLayers(image, *a, *b);

    QImage want = Filled({40, 30}, White);
    want.setPixel(5, 5, 0xFF000000u | shown);
    Faults f;
    CompareImages(f, image, want);
    VERIFY_NO_FAULTS(f);
}

void TestLayers::stepPoint_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("p");
    QTest::addColumn<QPoint>("corner1");
    QTest::addColumn<QPoint>("corner2");
    QTest::newRow("a=0 p=0.5") << 1.0 << 0.0 << 0.5 << QPoint(198, 163) << QPoint(203, 158);
    QTest::newRow("a=1 p=0.5") << 1.0 << 1.0 << 0.5 << QPoint(108, 232) << QPoint(114, 228);
    // On denser screens the box's offsets of -2 and +3 are layout pixels:
    // the plot of 448 × 348 from (26, 374) at 1.25, of 537 × 417 from
    // (32, 449) at 1.5.
    QTest::newRow("a=0 p=0.5 at 1.25") << 1.25 << 0.0 << 0.5 << QPoint(248, 204) << QPoint(254, 198);
    QTest::newRow("a=1 p=0.5 at 1.25") << 1.25 << 1.0 << 0.5 << QPoint(136, 291) << QPoint(142, 284);
    QTest::newRow("a=0 p=0.5 at 1.5") << 1.5 << 0.0 << 0.5 << QPoint(298, 245) << QPoint(305, 238);
    QTest::newRow("a=1 p=0.5 at 1.5") << 1.5 << 1.0 << 0.5 << QPoint(163, 349) << QPoint(171, 342);
}

void TestLayers::stepPoint()
{
    QFETCH(qreal, ratio);
    QFETCH(double, a);
    QFETCH(double, p);
    QFETCH(QPoint, corner1);
    QFETCH(QPoint, corner2);
    StepRig rig(ratio);
    const Bitmap &layer = rig.Graphs.PointLayer();
    const QImage before = layer.Image.copy();
    rig.Step(a, p, StepBlue);

    // Right and bottom edges of the box stay out.
    const QRect box(QPoint(std::min(corner1.x(), corner2.x()), std::min(corner1.y(), corner2.y())),
                    QPoint(std::max(corner1.x(), corner2.x()) - 1, std::max(corner1.y(), corner2.y()) - 1));
    const uint blue = rgbOf(StepBlue);
    QRect painted;
    Faults f;
    for (int y = 0; y < layer.Height(); ++y)
        for (int x = 0; x < layer.Width(); ++x) {
            const uint c = at(layer, x, y);
            if (c == blue)
                painted |= QRect(x, y, 1, 1);
            else if (c != at(before, x, y))
                f.add("changed", x, y, c);
        }
    VERIFY_NO_FAULTS(f);
    QCOMPARE(painted, box);
    // A disc, filled in the pen's colour.
    for (int y = box.top() + 1; y < box.bottom(); ++y)
        for (int x = box.left() + 1; x < box.right(); ++x)
            if (at(layer, x, y) != blue)
                f.add("inside of the disc", x, y, at(layer, x, y));
    VERIFY_NO_FAULTS(f);
}

void TestLayers::stepMarkers_data()
{
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("p");
    QTest::addColumn<QPoint>("rightCorner"); // where the marker turns
    QTest::addColumn<int>("rightP"); // left edge of its "P"
    QTest::addColumn<QPoint>("leftCorner");
    QTest::addColumn<int>("leftP");
    QTest::addColumn<QString>("decimals"); // of the number, rounded to three
    QTest::newRow("a=0 p=0.5") << 0.0 << 0.5 << QPoint(200, 160) << 190 << QPoint(200, 160) << 190 << "5";
    QTest::newRow("a=1 p=0.5") << 1.0 << 0.5 << QPoint(110, 230) << 100 << QPoint(200, 230) << 190 << "5";
    // Here dots fall on the arm's last pixel (17,250) and on (16,250) after it.
    QTest::newRow("a=0 p=0.1757") << 0.0 << 0.1757 << QPoint(84, 250) << 74 << QPoint(84, 250) << 74 << "176";
}

namespace {
// A marker: a dotted line up from under the axis to the corner, then left to
// beyond the vertical axis, a bold "P" left of its foot and the number under
// it; nothing else on the layer.
void CheckMarker(Faults &f, const Bitmap &layer, QPoint corner, int pX, const QString &number)
{
    const auto up = LinePath({corner.x(), 304}, corner);
    const auto left = LinePath(corner, {16, corner.y()});
    const std::vector<Text> texts = {{pX, 300, QStringLiteral("P"), 12, fsBold}, {corner.x(), 307, number, 8, 0}};
    Mask path(layer.Width(), layer.Height());
    for (const auto *seg : {&up, &left})
        for (const Step &s : *seg)
            path.add(s.front());

    // The dots start at the foot; round the corner they may start afresh.
    for (std::size_t i = 0; i < up.size(); ++i) {
        const QPoint q = up[i].front();
        if (at(layer, q.x(), q.y()) != ((i % 6) < 3 ? Black : White))
            f.add("upward dots", q.x(), q.y(), at(layer, q.x(), q.y()));
    }
    // Whether the dots run on round the corner or start afresh there, they
    // agree when the upward line is a whole number of periods long.
    const bool phaseKnown = up.size() % 6 == 0;
    int phase = -1;
    for (int k = 0; k < (phaseKnown ? 1 : 6) && phase < 0; ++k) {
        bool fits = true;
        for (std::size_t i = 0; i < left.size() && fits; ++i) {
            const QPoint q = left[i].front();
            fits = at(layer, q.x(), q.y()) == ((i + k) % 6 < 3 ? Black : White);
        }
        if (fits)
            phase = k;
    }
    if (phase < 0)
        f.add("leftward dots", corner.x(), corner.y(), at(layer, corner.x(), corner.y()));

    Mask lines = path;
    for (const Text &t : texts)
        CheckText(f, layer, t, texts, lines);

    Mask drawn = path;
    for (const Text &t : texts)
        drawn.add(InkZone(t));
    for (int y = 0; y < layer.Height(); ++y)
        for (int x = 0; x < layer.Width(); ++x)
            if (!drawn.has(x, y) && at(layer, x, y) != White)
                f.add("stray", x, y, at(layer, x, y));
    if (at(layer, 16, corner.y()) != White)
        f.add("end point", 16, corner.y(), at(layer, 16, corner.y()));
}
} // namespace

void TestLayers::stepMarkers()
{
    QFETCH(double, a);
    QFETCH(double, p);
    QFETCH(QPoint, rightCorner);
    QFETCH(int, rightP);
    QFETCH(QPoint, leftCorner);
    QFETCH(int, leftP);
    QFETCH(QString, decimals);
    StepRig rig;
    // The number under the marker, to three decimals in the user's locale.
    const QString number = QStringLiteral("0") + QLocale::system().decimalPoint() + decimals;

    rig.Step(a, p, StepBlue);
    Faults right, left;
    CheckMarker(right, rig.Graphs.RightMarkLayer(), rightCorner, rightP, number);
    CheckMarker(left, rig.Graphs.LeftMarkLayer(), leftCorner, leftP, number);
    QVERIFY2(right.count == 0, ("right marker: " + right.report()).constData());
    QVERIFY2(left.count == 0, ("left marker: " + left.report()).constData());

    // A second step over the first leaves the same markers, not two.
    rig.Step(1 - a, 0.25, StepBlue);
    rig.Step(a, p, StepBlue);
    Faults again;
    CheckMarker(again, rig.Graphs.RightMarkLayer(), rightCorner, rightP, number);
    VERIFY_NO_FAULTS(again);
}

void TestLayers::stepMarkersFollowP()
{
    // A step at another sure outcome writes its own number: under the
    // plot, the markers look as if that step had been the first.
    StepRig moved, fresh;
    moved.Step(0, 0.5, StepBlue);
    moved.Step(0, 0.25, StepBlue);
    fresh.Step(0, 0.25, StepBlue);
    const QRect below(0, moved.Graphs.Plot().Bottom + 2, 400, 320);
    Faults right, left;
    CompareImages(right, moved.Graphs.RightMarkLayer().Image.copy(below),
                  fresh.Graphs.RightMarkLayer().Image.copy(below));
    CompareImages(left, moved.Graphs.LeftMarkLayer().Image.copy(below), fresh.Graphs.LeftMarkLayer().Image.copy(below));
    QVERIFY2(right.count == 0, ("right marker: " + right.report()).constData());
    QVERIFY2(left.count == 0, ("left marker: " + left.report()).constData());
}

void TestLayers::stepCurveStraightAtZero()
{
    // U(w, 0) = w: the curve is the straight line across the plot.
    StepRig rig;
    const Bitmap &layer = rig.Graphs.CurveLayer();
    const QImage before = layer.Image.copy();
    rig.Step(0, 0.5, StepBlue);
    const uint blue = rgbOf(StepBlue);
    Mask ideal(400, 320);
    Faults f;
    for (const Step &s : LinePath({21, 299}, {379, 21})) {
        for (QPoint q : s)
            ideal.add(q);
        if (std::none_of(s.begin(), s.end(), [&](QPoint q) { return at(layer, q.x(), q.y()) == blue; }))
            f.add("curve", s.front().x(), s.front().y(), at(layer, s.front().x(), s.front().y()));
    }
    for (int y = 0; y < 320; ++y)
        for (int x = 0; x < 400; ++x)
            if (!ideal.has(x, y) && at(layer, x, y) != at(before, x, y))
                f.add("off the line", x, y, at(layer, x, y));
    VERIFY_NO_FAULTS(f);
}

void TestLayers::stepCurve_data()
{
    QTest::addColumn<double>("a");
    for (double a : {-1.0, -0.5, -0.03125, 0.0, 0.25, 0.5, 0.96875, 1.0})
        QTest::addRow("a=%g", a) << a;
}

void TestLayers::stepCurve()
{
    QFETCH(double, a);
    StepRig rig;
    Bitmap &layer = rig.Graphs.CurveLayer();
    const QImage before = layer.Image.copy();
    rig.Step(a, 0.5, StepBlue);
    const uint blue = rgbOf(StepBlue);

    // The exact curve in pixels: w across 21..379, U(w, a) up 299..21.
    const auto exactY = [a](int x) {
        const double w = std::clamp((x - 21) / 358.0, 0.0, 1.0);
        return 299 - 278 * (a * w * w + (1 - a) * w);
    };
    std::vector<int> perColumn(400);
    Faults f;
    for (int y = 0; y < 320; ++y)
        for (int x = 0; x < 400; ++x) {
            if (at(layer, x, y) == at(before, x, y))
                continue;
            ++perColumn[x];
            const double lo = std::min({exactY(x - 1), exactY(x), exactY(x + 1)});
            const double hi = std::max({exactY(x - 1), exactY(x), exactY(x + 1)});
            if (at(layer, x, y) != blue || x < 21 || x > 379 || y < lo - 1 || y > hi + 1)
                f.add("curve", x, y, at(layer, x, y));
        }
    VERIFY_NO_FAULTS(f);
    QCOMPARE(at(layer, 21, 299), blue);
    for (int x = 21; x <= 378; ++x)
        QVERIFY2(perColumn[x] > 0, qPrintable(QStringLiteral("no curve in column %1").arg(x)));

    // The curve ends at (379,21), the point itself left out: a line drawn on
    // from where the pen stopped starts there.
    QVERIFY(at(layer, 379, 21) != blue);
    layer.Pen.Color = 0xFF00FF;
    layer.Pen.Style = psSolid;
    layer.LineTo(395, 21);
    QCOMPARE(at(layer, 379, 21), 0xFF00FFu);
    QVERIFY(at(layer, 378, 21) != 0xFF00FFu);
}

void TestLayers::stepComposesImages()
{
    StepRig rig;
    rig.Step(1, 0.5, StepBlue);
    const TGraphs &t = rig.Graphs;
    Faults left, right;
    CompareImages(left, rig.Left, Composed(t.CurveLayer(), t.LeftMarkLayer()));
    CompareImages(right, rig.Right, Composed(t.PointLayer(), t.RightMarkLayer()));
    QVERIFY2(left.count == 0, ("left image: " + left.report()).constData());
    QVERIFY2(right.count == 0, ("right image: " + right.report()).constData());
    // The point shows through on the right image, the curve on the left.
    QCOMPARE(at(rig.Right, 110, 229), rgbOf(StepBlue));
    QCOMPARE(at(rig.Left, 21, 299), rgbOf(StepBlue));
}

void TestLayers::fadeTrailsRestoresFrame()
{
    // The frame is drawn again over the faded trails; it must come back just
    // as it was, else the dashes outside the faded area fill in over time.
    StepRig rig;
    TGraphs &t = rig.Graphs;
    const QImage curveFrame = t.CurveLayer().Image.copy(), pointFrame = t.PointLayer().Image.copy();
    rig.Step(0, 0.5, StepBlue);
    rig.Step(1, 0.25, TGraphs::StepGreen);
    const QImage curveStep = t.CurveLayer().Image.copy(), pointStep = t.PointLayer().Image.copy();
    t.FadeTrails();

    const auto check = [](const char *name, const Bitmap &layer, const QImage &frame, const QImage &step,
                          bool expected) {
        // Italic overhang beyond a text's box is drawn again on itself and
        // may darken: not compared.
        Mask boxes(400, 320), overhang(400, 320);
        for (const Text &tx : FrameOf(400, 320, expected).Texts) {
            boxes.add(TextBox(tx));
            overhang.add(InkZone(tx));
        }
        Faults f;
        for (int y = 0; y < 320; ++y)
            for (int x = 0; x < 400; ++x) {
                if (overhang.has(x, y) && !boxes.has(x, y))
                    continue;
                const uint fr = at(frame, x, y), st = at(step, x, y);
                const bool inside = x >= 21 && x <= 379 && y >= 21 && y <= 299;
                const uint want = fr != White ? fr : (st != fr && inside ? (st | (TGraphs::FadeMask & 0xFFFFFFu)) : st);
                if (at(layer, x, y) != want)
                    f.add(name, x, y, at(layer, x, y));
            }
        return f;
    };
    const Faults curve = check("curve layer", t.CurveLayer(), curveFrame, curveStep, false);
    const Faults point = check("point layer", t.PointLayer(), pointFrame, pointStep, true);
    VERIFY_NO_FAULTS(curve);
    VERIFY_NO_FAULTS(point);
}

void TestLayers::textDrawnAgain_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("style");
    QTest::addColumn<bool>("solid");
    QTest::addColumn<QPoint>("first");
    QTest::addColumn<QPoint>("again");
    // Under the second text: white, or stripes over the whole bitmap (so
    // that the ground shifts with the text), or a line crossing only there.
    QTest::addColumn<QString>("ground");
    QTest::newRow("same ground, moved") << "P" << int(fsBold) << true << QPoint(10, 5) << QPoint(47, 21) << "white";
    QTest::newRow("same place") << "0,176" << 0 << true << QPoint(30, 30) << QPoint(30, 30) << "white";
    QTest::newRow("line only under the second")
        << "P" << int(fsBold) << true << QPoint(10, 5) << QPoint(60, 20) << "line";
    QTest::newRow("on stripes, moved") << "0.5" << 0 << true << QPoint(10, 5) << QPoint(41, 30) << "stripes";
    QTest::newRow("see-through, on stripes")
        << "ω" << int(fsItalic) << false << QPoint(10, 5) << QPoint(44, 27) << "stripes";
    QTest::newRow("see-through, line under the second")
        << "U" << int(fsItalic) << false << QPoint(3, 3) << QPoint(70, 33) << "line";
    // Cut by an edge first, whole afterwards, and the other way round.
    QTest::newRow("cut by the right edge first") << "0,5" << 0 << true << QPoint(112, 20) << QPoint(40, 20) << "white";
    QTest::newRow("cut by the top edge first")
        << "P" << int(fsBold) << true << QPoint(40, -6) << QPoint(40, 20) << "white";
    QTest::newRow("cut by the bottom edge second")
        << "P" << int(fsBold) << true << QPoint(40, 20) << QPoint(40, 50) << "white";
}

void TestLayers::textDrawnAgain()
{
    QFETCH(QString, text);
    QFETCH(int, style);
    QFETCH(bool, solid);
    QFETCH(QPoint, first);
    QFETCH(QPoint, again);
    QFETCH(QString, ground);
    Bitmap warm = CreateLayer(QImage(), {120, 60}, 1);
    if (ground == u"stripes")
        Stripes(warm.Image, warm.Image.rect());
    warm.Brush.Color = clWhite;
    warm.Brush.Solid = solid;
    warm.Font.Name = QStringLiteral("Times");
    warm.Font.Size = 12;
    warm.Font.Style = style;
    warm.Font.Color = 0x0000CF00;
    warm.TextOut(first.x(), first.y(), text);
    if (ground == u"line") {
        warm.Pen.Color = 0xA00000;
        warm.MoveTo(again.x() - 2, again.y() + 14);
        warm.LineTo(again.x() + 30, again.y() + 2);
    }
    Bitmap cold = FreshCopy(warm);
    QCOMPARE(warm.TextOut(again.x(), again.y(), text), cold.TextOut(again.x(), again.y(), text));
    Faults f;
    CompareImages(f, warm.Image, cold.Image);
    VERIFY_NO_FAULTS(f);
}

void TestLayers::discAnywhere_data()
{
    QTest::addColumn<QSize>("box");
    QTest::addColumn<bool>("solid");
    QTest::addColumn<TColor>("pen");
    QTest::newRow("a step's point") << QSize(5, 5) << true << StepBlue;
    QTest::newRow("wider than high, two colours") << QSize(9, 6) << true << TColor(0x00A0);
    QTest::newRow("outline only") << QSize(7, 7) << false << StepBlue;
    QTest::newRow("one pixel") << QSize(1, 1) << true << StepBlue;
}

void TestLayers::discAnywhere()
{
    QFETCH(QSize, box);
    QFETCH(bool, solid);
    QFETCH(TColor, pen);
    // Every position on a striped bitmap, edges included, against the disc
    // Qt draws there.
    Bitmap b = CreateLayer(QImage(), {40, 30}, 1);
    b.Pen.Color = pen;
    b.Brush.Color = TGraphs::StepGreen;
    b.Brush.Solid = solid;
    Faults f;
    for (int y = -box.height(); y <= 30; ++y)
        for (int x = -box.width(); x <= 40; ++x) {
            Stripes(b.Image, b.Image.rect());
            QImage want = b.Image.copy();
            const QRect r(QPoint(x, y), box);
            {
                QPainter p(&want);
                if (solid)
                    p.setBrush(QColor::fromRgb(PixelOf(TGraphs::StepGreen)));
                p.setPen(QColor::fromRgb(PixelOf(pen)));
                p.drawEllipse(r.adjusted(0, 0, -1, -1));
            }
            // Either corner first.
            if ((x + y) % 2)
                b.Ellipse(r.left(), r.top(), r.right() + 1, r.bottom() + 1);
            else
                b.Ellipse(r.right() + 1, r.bottom() + 1, r.left(), r.top());
            Faults here;
            CompareImages(here, b.Image, want);
            if (here.count)
                f.add(QStringLiteral("disc at (%1,%2): %3").arg(x).arg(y).arg(QString::fromLocal8Bit(here.report())), x,
                      y, 0);
        }
    VERIFY_NO_FAULTS(f);
}

QTEST_MAIN(TestLayers)
#include "tst_layers.moc"
