// The graph core on its own, without a thread or a widget: merging only
// what a step changed gives the pictures a whole merge would, every merge
// path gives the same bytes, and on a denser screen the graphs are the
// standard ones, only sharper.

#include "Bitmap.h"
#include "Graph.h"
#include "NumText.h"

#include <QFontMetrics>
#include <QRandomGenerator>
#include <QtTest>

#include <stdexcept>
#include <vector>

using namespace Kavlin;

namespace {

uint at(const QImage &img, int x, int y)
{
    return img.pixel(x, y) & 0xFFFFFFu;
}

// Second over first over white, pixel by pixel.
QImage Composed(const Bitmap &first, const Bitmap &second)
{
    QImage out(first.Image.size(), QImage::Format_RGB32);
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            const uint s = at(second.Image, x, y), f = at(first.Image, x, y);
            out.setPixel(x, y, 0xFF000000u | (s != 0xFFFFFF ? s : f));
        }
    return out;
}

// The first pixel in which two 32-bit pictures differ: in their colour
// bits, or in whatever bits of the word are asked for.
QString FirstDifference(const QImage &got, const QImage &want, quint32 bits = 0xFFFFFFu)
{
    if (got.size() != want.size())
        return QStringLiteral("size %1x%2, not %3x%4")
            .arg(got.width())
            .arg(got.height())
            .arg(want.width())
            .arg(want.height());
    for (int y = 0; y < want.height(); ++y) {
        const auto *g = reinterpret_cast<const quint32 *>(got.constScanLine(y));
        const auto *w = reinterpret_cast<const quint32 *>(want.constScanLine(y));
        for (int x = 0; x < want.width(); ++x)
            if ((g[x] & bits) != (w[x] & bits))
                return QStringLiteral("(%1,%2) is %3, not %4")
                    .arg(x)
                    .arg(y)
                    .arg(g[x] & bits, 6, 16)
                    .arg(w[x] & bits, 6, 16);
    }
    return {};
}

// Pixels that changed between two pictures but lie outside the rectangles.
QString ChangedOutside(const QImage &before, const QImage &after, const TPixelRects &rects)
{
    QRegion region;
    for (const QRect &r : rects)
        region += r;
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x)
            if (at(before, x, y) != at(after, x, y) && !region.contains(QPoint(x, y)))
                return QStringLiteral("(%1,%2) changed outside the region").arg(x).arg(y);
    return {};
}

// How a pixel reads from a distance: dark ink (lines, curves, text), the
// light colour of faded trails, or background (with the pale grey edges of
// smoothed glyphs, whose shades differ from size to size). A smoothed
// edge within a few shades of the ink's limit reads as either: its shade
// is the font's and the rasteriser's (the foot of an 8-point "3" is 124 in
// Liberation 1.07 and 128 in 2.1).
enum Tone { Background, Light, Ink, Edge };
Tone ToneOf(uint rgb)
{
    const int r = int(rgb >> 16), g = int((rgb >> 8) & 0xFF), b = int(rgb & 0xFF);
    const int lo = std::min({r, g, b}), hi = std::max({r, g, b});
    if (lo < 128 - 16)
        return Ink;
    if (lo < 128 + 16)
        return Edge;
    return lo < 235 && hi - lo >= 16 ? Light : Background;
}

// Pixels of ink or light in a that have none of that tone in b within d,
// an edge counting as ink.
int Unmatched(const QImage &a, const QImage &b, int d, QString *first)
{
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const Tone t = ToneOf(at(a, x, y));
            if (t == Background || t == Edge)
                continue;
            bool found = false;
            for (int v = std::max(0, y - d); v <= std::min(b.height() - 1, y + d) && !found; ++v)
                for (int u = std::max(0, x - d); u <= std::min(b.width() - 1, x + d) && !found; ++u) {
                    const Tone near = ToneOf(at(b, u, v));
                    found = near == t || (t == Ink && near == Edge);
                }
            if (!found && n++ == 0)
                *first = QStringLiteral("(%1,%2)").arg(x).arg(y);
        }
    return n;
}

// The colour bits of a layer's transparent colour.
quint32 KeyOf(const Bitmap &layer)
{
    return PixelOf(layer.TransparentColor) & 0xFFFFFFu;
}

// The merge as every path must do it, word by word: inside the rectangles,
// second over first over white, a word being empty where its colour bits
// are its layer's transparent colour; outside them the picture as it was.
QImage ReferenceMerge(QImage picture, const Bitmap &first, const Bitmap &second, const TPixelRects &rects)
{
    const quint32 key1 = KeyOf(first), key2 = KeyOf(second);
    for (const QRect &r : rects) {
        const QRect in = r & picture.rect();
        for (int y = in.top(); y <= in.bottom(); ++y) {
            auto *to = reinterpret_cast<quint32 *>(picture.scanLine(y));
            const auto *a = reinterpret_cast<const quint32 *>(first.Image.constScanLine(y));
            const auto *b = reinterpret_cast<const quint32 *>(second.Image.constScanLine(y));
            for (int x = in.left(); x <= in.right(); ++x) {
                const quint32 under = (a[x] & 0xFFFFFFu) == key1 ? 0xFFFFFFFFu : a[x];
                to[x] = (b[x] & 0xFFFFFFu) == key2 ? under : b[x];
            }
        }
    }
    return picture;
}

// Words that take every way through a merge: a layer's own transparent
// colour with any alpha byte, the other layer's, white, white one off in
// each channel, and ink.
quint32 MergeWord(QRandomGenerator &random, quint32 key1, quint32 key2)
{
    const quint32 words[] = {0xFF000000u | key1, key1,        0xFF000000u | key2, 0x7F000000u | key2, 0xFFFFFFFFu,
                             0x00FFFFFFu,        0xFFFEFFFFu, 0xFFFFFEFFu,        0xFFFFFFFEu,        0xFF000000u};
    const quint32 pick = random.bounded(quint32(std::size(words)) + 2);
    return pick < std::size(words) ? words[pick] : random.generate();
}

// Every path this machine has besides the given one.
std::vector<std::pair<TMergePath, const char *>> OtherMergePaths(TMergePath path)
{
    std::vector<std::pair<TMergePath, const char *>> others;
    for (const auto &[other, name] : MergePaths)
        if (other != path && HasMergePath(other))
            others.emplace_back(other, name);
    return others;
}

// The same graphs painted alike: frames, two steps, fading, one step more.
void Paint(TGraphs &g)
{
    g.PaintStep(1, 0.5, TGraphs::StepBlue);
    g.PaintStep(-0.5, 0.5, TGraphs::StepGreen);
    g.FadeTrails();
    g.PaintStep(0.25, 1.0 / 3, TGraphs::StepBlue);
}

// The labels of a frame, and those of a marker whose foot is at x, as laid
// out on the standard 400×320 graph. Each group lies on a layer of its own.
std::vector<std::vector<TFrameLabel>> Labels(bool expected, int x, const QString &number)
{
    const int W = 400, H = 320;
    const std::vector<TFrameLabel> frame = FrameLabels(W, H, expected);
    const std::vector<TFrameLabel> marker = {{x - 10, H - 20, QStringLiteral("P"), 12, fsBold},
                                             {x, H - 13, number, 8, 0}};
    return {frame, marker};
}

} // namespace

class TestGraphs : public QObject
{
    Q_OBJECT

private slots:
    void mergesWhatChanged_data();
    void mergesWhatChanged();
    void mergePathsAgree_data();
    void mergePathsAgree();
    void namedPathRunsOrFails_data();
    void namedPathRunsOrFails();
    void denseLikeStandard_data();
    void denseLikeStandard();
    void labelsApart_data();
    void labelsApart();
};

void TestGraphs::mergesWhatChanged_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::newRow("1") << qreal(1);
    QTest::newRow("1.5") << qreal(1.5);
    QTest::newRow("2") << qreal(2);
}

void TestGraphs::mergesWhatChanged()
{
    // After every step the pictures are the whole merge of their layers, all
    // that changed lies in the region reported, and the marker layers hold
    // only this step's marker, as if wiped whole.
    QFETCH(qreal, ratio);
    QImage left, right;
    TGraphs g(left, right, {400, 320}, ratio);
    QRandomGenerator random(7);
    TColor colour = TGraphs::StepBlue;
    for (int step = 0; step < 24; ++step) {
        if (step == 9)
            g.FadeTrails();
        if (step == 15)
            g.SetRatio(ratio); // as on reaching a screen of this density
        const double a = random.bounded(65) / 32.0 - 1;
        const double p = step < 12 ? 0.5 : random.bounded(1.0);
        const QImage leftBefore = left.copy(), rightBefore = right.copy();
        g.PaintStep(a, p, colour);
        colour ^= TGraphs::StepBlue ^ TGraphs::StepGreen;

        const QString where = QStringLiteral("step %1 (a=%2 p=%3): ").arg(step).arg(a).arg(p);
        QString fault = FirstDifference(left, Composed(g.CurveLayer(), g.LeftMarkLayer()));
        QVERIFY2(fault.isEmpty(), qPrintable(where + "left picture " + fault));
        fault = FirstDifference(right, Composed(g.PointLayer(), g.RightMarkLayer()));
        QVERIFY2(fault.isEmpty(), qPrintable(where + "right picture " + fault));
        if (step > 0 && step != 9 && step != 15) {
            fault = ChangedOutside(leftBefore, left, g.LeftChanged());
            QVERIFY2(fault.isEmpty(), qPrintable(where + "left " + fault));
            fault = ChangedOutside(rightBefore, right, g.RightChanged());
            QVERIFY2(fault.isEmpty(), qPrintable(where + "right " + fault));
        }

        QImage freshLeft, freshRight;
        TGraphs fresh(freshLeft, freshRight, {400, 320}, ratio);
        fresh.PaintStep(a, p, colour);
        fault = FirstDifference(g.LeftMarkLayer().Image, fresh.LeftMarkLayer().Image);
        QVERIFY2(fault.isEmpty(), qPrintable(where + "left marker " + fault));
        fault = FirstDifference(g.RightMarkLayer().Image, fresh.RightMarkLayer().Image);
        QVERIFY2(fault.isEmpty(), qPrintable(where + "right marker " + fault));
    }
    // A step changes a band of a few rectangles, not the whole picture.
    qint64 area = 0;
    for (const QRect &r : g.LeftChanged())
        area += qint64(r.width()) * r.height();
    QVERIFY2(area < left.width() * left.height() / 6, qPrintable(QString::number(area)));
}

void TestGraphs::mergePathsAgree_data()
{
    QTest::addColumn<TMergePath>("path");
    for (const auto &[path, name] : MergePaths)
        QTest::newRow(name) << path;
}

void TestGraphs::mergePathsAgree()
{
    // The path gives the same bytes as the merge written out word by word
    // and as every other path: over rows of every width and remainder, at
    // the picture's edges and beyond them, on random words and on the
    // layers of real steps.
    QFETCH(TMergePath, path);
    const QString name = QString::fromUtf8(QTest::currentDataTag());
    if (!HasMergePath(path))
        QSKIP(qPrintable(QStringLiteral("no %1 merge in this build or on this processor").arg(name)));
    const auto others = OtherMergePaths(path);
    const quint32 wholeWord = 0xFFFFFFFFu; // the same bytes, alpha included

    const auto check = [&](const QImage &picture, const Bitmap &first, const Bitmap &second, const TPixelRects &rects,
                           const QString &what) {
        QImage got = picture.copy();
        ComposeLayers(got, first, second, rects, path);
        QString fault = FirstDifference(got, ReferenceMerge(picture.copy(), first, second, rects), wholeWord);
        if (!fault.isEmpty())
            return QStringLiteral("%1: %2 against the merge word by word: %3").arg(what, name, fault);
        for (const auto &[other, otherName] : others) {
            QImage want = picture.copy();
            ComposeLayers(want, first, second, rects, other);
            fault = FirstDifference(got, want, wholeWord);
            if (!fault.isEmpty())
                return QStringLiteral("%1: %2 against %3: %4").arg(what, name, QLatin1String(otherName), fault);
        }
        return QString();
    };

    // Random words on a picture of odd width, the layers' transparent
    // colours alike and apart.
    QRandomGenerator random(22);
    const int W = 37, H = 6;
    for (const TColor key2 : {clWhite, TColor(0xFFFEFF)}) {
        Bitmap first = CreateLayer(QImage(), {W, H}, 1), second = CreateLayer(QImage(), {W, H}, 1);
        second.TransparentColor = key2;
        QImage picture(W, H, QImage::Format_RGB32);
        for (QImage *image : {&first.Image, &second.Image, &picture})
            for (int y = 0; y < H; ++y) {
                auto *line = reinterpret_cast<quint32 *>(image->scanLine(y));
                for (int x = 0; x < W; ++x)
                    line[x] = MergeWord(random, KeyOf(first), KeyOf(second));
            }
        const QString keys = QStringLiteral("keys %1/%2").arg(KeyOf(first), 6, 16).arg(KeyOf(second), 6, 16);
        for (int width = 0; width <= W; ++width)
            for (const int left : {0, 1, 3, W - width}) {
                const QRect row(left, 1 + width % (H - 2), width, 1 + width % 3); // part of the rows
                const QString fault = check(picture, first, second, {row},
                                            QStringLiteral("%1, %2 wide at %3").arg(keys).arg(width).arg(left));
                QVERIFY2(fault.isEmpty(), qPrintable(fault));
            }
        // Whole, past every edge, and overlapping as a step's bands do.
        const std::pair<const char *, TPixelRects> cases[] = {
            {"whole", {QRect(0, 0, W, H)}},
            {"past the edges", {QRect(-5, -2, W + 9, H + 3)}},
            {"overlapping", {QRect(2, 0, 19, 4), QRect(13, 2, 11, 4), QRect(30, 1, 7, 5)}},
        };
        for (const auto &[what, rects] : cases) {
            const QString fault = check(picture, first, second, rects, keys + ", " + what);
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
        }
    }

    // Real layers, with curves, faded trails and smoothed text, merged over
    // what a step changed and whole, at two densities.
    for (const qreal ratio : {1.0, 1.5}) {
        QImage left, right;
        TGraphs g(left, right, {400, 320}, ratio);
        Paint(g);
        g.PaintStep(-1, 0.75, TGraphs::StepGreen);
        // A picture none of the layers' pixels has, so that a word not
        // merged shows.
        QImage before(left.size(), QImage::Format_RGB32);
        before.fill(0xFF204060u);
        for (const auto &[what, rects] :
             {std::pair("a step's bands", g.LeftChanged()), std::pair("whole", TPixelRects{left.rect()})}) {
            QString fault = check(before, g.CurveLayer(), g.LeftMarkLayer(), rects,
                                  QStringLiteral("left graph at %1, %2").arg(ratio).arg(what));
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
        }
        const QString fault = check(before, g.PointLayer(), g.RightMarkLayer(), g.RightChanged(),
                                    QStringLiteral("right graph at %1, a step's pixels").arg(ratio));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
}

void TestGraphs::namedPathRunsOrFails_data()
{
    QTest::addColumn<TMergePath>("path");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("fits"); // both layers are what the row merge takes
    for (const auto &[path, name] : MergePaths) {
        QTest::addRow("%s over a layer not transparent", name) << path << QString::fromLatin1(name) << false;
        // Only where this build or processor lacks the path.
        if (!HasMergePath(path))
            QTest::addRow("%s, which this machine lacks", name) << path << QString::fromLatin1(name) << true;
    }
    QTest::newRow("a path no build has") << TMergePath(99) << QStringLiteral("path 99") << true;
}

void TestGraphs::namedPathRunsOrFails()
{
    // A merge asked for by its path runs that path or fails, naming it, and
    // leaves the picture as it was: a test or a benchmark of one path never
    // runs another in its place. Without a path the widest runs, and layers
    // the row merge cannot take are drawn one over the other, as ever.
    QFETCH(TMergePath, path);
    QFETCH(QString, name);
    QFETCH(bool, fits);
    const int W = 21, H = 5;
    Bitmap first = CreateLayer(QImage(), {W, H}, 1), second = CreateLayer(QImage(), {W, H}, 1);
    first.Brush.Color = 0x208020;
    first.FillRect(QRect(2, 1, 9, 3));
    second.Brush.Color = 0x202080;
    second.FillRect(QRect(7, 0, 9, 4));
    second.Transparent = fits;
    QImage picture(W, H, QImage::Format_RGB32);
    picture.fill(0xFF204060u);

    QImage widest = picture.copy();
    ComposeLayers(widest, first, second, {widest.rect()});
    QImage whole;
    ComposeLayers(whole, first, second);
    QCOMPARE(widest, whole);

    const QImage before = picture.copy();
    try {
        ComposeLayers(picture, first, second, {picture.rect()}, path);
        QFAIL("the merge ran");
    } catch (const std::invalid_argument &e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains(name), e.what());
    }
    QCOMPARE(picture, before);
}

void TestGraphs::denseLikeStandard_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::newRow("1.25") << qreal(1.25);
    QTest::newRow("1.5") << qreal(1.5);
    QTest::newRow("2") << qreal(2);
}

void TestGraphs::denseLikeStandard()
{
    // Every line, text and point lies where the standard graph, enlarged,
    // has it, within a pixel or two: glyphs of a larger size differ a little
    // in shape, and a dotted line may end on a dot instead of a gap, the
    // pixels of one dot's end at most, while a label left at its standard
    // offset misses with most of its ink.
    QFETCH(qreal, ratio);
    QImage left1, right1, left, right;
    TGraphs standard(left1, right1, {400, 320}, 1);
    TGraphs dense(left, right, {400, 320}, ratio);
    QCOMPARE(dense.PixelSize(), QSize(qRound(400 * ratio), qRound(320 * ratio)));
    QCOMPARE(dense.Plot().Left, qRound(TGraphs::PlotMargin * ratio));
    QCOMPARE(dense.Plot().Bottom, qRound((320 - TGraphs::PlotMargin) * ratio));
    Paint(standard);
    Paint(dense);
    QCOMPARE(left.devicePixelRatio(), ratio);
    const int d = ratio < 2 ? 2 : 3, allowed = 6;
    for (const auto &[name, small, big] : {std::tuple{"left", left1, left}, std::tuple{"right", right1, right}}) {
        const QImage enlarged = small.scaled(big.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
        QString first;
        const int extra = Unmatched(big, enlarged, d, &first);
        QVERIFY2(
            extra <= allowed,
            qPrintable(
                QStringLiteral("%1: %2 pixel(s) not in the standard graph, first %3").arg(name).arg(extra).arg(first)));
        const int missing = Unmatched(enlarged, big, d, &first);
        QVERIFY2(missing <= allowed,
                 qPrintable(QStringLiteral("%1: %2 pixel(s) of the standard graph missing, first %3")
                                .arg(name)
                                .arg(missing)
                                .arg(first)));
    }
}

void TestGraphs::labelsApart_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<bool>("expected");
    for (const qreal r : {1.0, 1.25, 1.5, 2.0}) {
        QTest::addRow("utility %g", r) << r << false;
        QTest::addRow("expected %g", r) << r << true;
    }
}

void TestGraphs::labelsApart()
{
    // The box each label paints white never reaches into another's.
    QFETCH(qreal, ratio);
    QFETCH(bool, expected);
    Bitmap canvas;
    canvas.Scale = ratio;
    canvas.Font.Name = QStringLiteral("Times");
    const QString number = FloatToStr(RoundTo(1.0 / 3, -3));
    for (const int markerX : {21, 140, 200, 379})
        for (const auto &group : Labels(expected, markerX, number)) {
            std::vector<QRect> boxes;
            for (const TFrameLabel &l : group) {
                canvas.Font.Size = l.Size;
                canvas.Font.Style = l.Style;
                const QFontMetrics fm(canvas.CurrentFont());
                boxes.emplace_back(qRound(l.X * ratio), qRound(l.Y * ratio), fm.horizontalAdvance(l.Str), fm.height());
            }
            for (std::size_t i = 0; i < boxes.size(); ++i)
                for (std::size_t j = i + 1; j < boxes.size(); ++j)
                    QVERIFY2(!boxes[i].intersects(boxes[j]),
                             qPrintable(QStringLiteral("\"%1\" and \"%2\" overlap (marker at %3)")
                                            .arg(group[i].Str, group[j].Str)
                                            .arg(markerX)));
        }
}

QTEST_MAIN(TestGraphs)
#include "tst_graphs.moc"
