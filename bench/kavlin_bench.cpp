// How long one step of the graph animation takes, next to the least it
// could take: copying the bytes of the four 400×320 layers once. The step
// runs here, on the bench's thread, through a painter whose own thread was
// stopped at once, just as the main thread runs it in the program.
//
//   QT_QPA_PLATFORM=offscreen ./kavlin_bench [iterations]

#include "Bitmap.h"
#include "Kavlin_Area.h"
#include "Kavlin_Painter.h"
#include "NumText.h"
#include "PictureBox.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Keeps the optimiser from dropping work whose result nobody reads.
inline void Clobber(const void *p)
{
#if defined(__GNUC__)
    asm volatile("" : : "g"(p) : "memory");
#else
    static const void *volatile sink;
    sink = p;
#endif
}

struct Stats
{
    double Median = 0, P10 = 0, P90 = 0; // microseconds
};

Stats Summary(std::vector<double> t)
{
    std::sort(t.begin(), t.end());
    const auto at = [&](double q) { return t[std::size_t(q * double(t.size() - 1) + 0.5)]; };
    return {at(0.5), at(0.1), at(0.9)};
}

// A piece of work timed run by run.
struct Series
{
    std::function<void(int)> Run;
    std::vector<double> Samples; // microseconds
    int Done = 0;

    void Go(int times)
    {
        for (int k = 0; k < times; ++k, ++Done) {
            const auto t0 = Clock::now();
            Run(Done);
            const auto t1 = Clock::now();
            Samples.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        }
    }
};

// Runs each piece warmup times untimed, then n times timed, taking turns in
// short blocks, so that a change in the machine's load while the bench runs
// weighs on all of them alike and their ratios hold.
void Interleave(std::vector<Series *> all, int warmup, int n)
{
    for (Series *s : all) {
        s->Go(warmup);
        s->Samples.clear();
    }
    const int block = 20;
    for (int done = 0; done < n; done += block)
        for (Series *s : all)
            s->Go(std::min(block, n - done));
}

// The ratio of the p10 figures as well: on a machine whose speed wanders,
// the quick runs of each are the likeliest to have met the same conditions.
void Row(const char *what, const Stats &s, const Stats &floor)
{
    std::printf("  %-44s %9.1f %9.1f %9.1f %8.2f %8.2f\n", what, s.Median, s.P10, s.P90, s.Median / floor.Median,
                s.P10 / floor.P10);
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int n = argc > 1 ? std::max(200, std::atoi(argv[1])) : 1000;
    const int warmup = 50;

    PictureBox left, right;
    left.resize(400, 320);
    right.resize(400, 320);
    TArea area;
    area.Generate(-1, 1); // the widest interval: 65 values of a
    TPainterThread painter(&left, &right, &area, TRect{21, 21, left.PixelWidth() - 21, left.PixelHeight() - 21});
    painter.Terminate();
    Bitmap *layers[] = {painter.CurveLayer.get(), painter.LeftMarkLayer.get(), painter.PointLayer.get(),
                        painter.RightMarkLayer.get()};

    // The floor: the four layers' bytes copied once.
    std::vector<std::vector<unsigned char>> copies;
    std::size_t bytes = 0;
    for (const Bitmap *b : layers) {
        copies.emplace_back(std::size_t(b->Image.sizeInBytes()));
        bytes += std::size_t(b->Image.sizeInBytes());
    }
    Series floorRuns{[&](int) {
        for (int k = 0; k < 4; ++k) {
            std::memcpy(copies[k].data(), layers[k]->Image.constBits(), copies[k].size());
            Clobber(copies[k].data());
        }
    }};
    // Whole steps, a running over the sample set as in the animation.
    painter.PenColor = 0x00CF0000;
    Series stepRuns{[&](int i) {
        painter.CurA = area.Item(std::uint16_t(1 + i % area.Count)).A;
        painter.CurP = 0.5;
        painter.PenColor ^= 0x00CFCF00;
        painter.PaintStep();
    }};
    Series composeRuns{[&](int) { ComposeLayers(left, *painter.CurveLayer, *painter.LeftMarkLayer); }};
    Series fadeRuns{[&](int) { FadeLayer(*painter.CurveLayer); }};
    // The parts a step is made of, each alone on a scratch layer of the
    // same kind, to show where the time goes.
    std::unique_ptr<Bitmap> scratch;
    CreateLayer(scratch, left);
    DrawAxes(*scratch, true);
    Bitmap &s = *scratch;
    const QString number = FloatToStr(RoundTo(0.5, -3));
    Series wipeRuns{[&](int) {
        s.Brush.Color = clWhite;
        s.FillRect(s.ClipRect());
    }};
    Series markerLineRuns{[&](int) {
        s.Pen.Style = psDot;
        s.MoveTo(200, 304);
        s.LineTo(200, 160);
        s.LineTo(16, 160);
        s.Pen.Style = psSolid;
    }};
    Series textPRuns{[&](int) {
        s.Font.Size = 12;
        s.Font.Style = fsBold;
        s.TextOut(190, 300, QStringLiteral("P"));
    }};
    Series textNumberRuns{[&](int) {
        s.Font.Size = 8;
        s.Font.Style = 0;
        s.TextOut(200, 307, number);
    }};
    Series ellipseRuns{[&](int) {
        s.Pen.Color = s.Brush.Color = 0x00CF0000;
        s.Ellipse(198, 163, 203, 158);
    }};
    // The curve as a step draws it: 358 segments from w = 0 to just past 1.
    Series curveRuns{[&](int i) {
        const double a = area.Item(std::uint16_t(1 + i % area.Count)).A;
        const double stepW = double(1.0L / 358);
        s.Pen.Color = 0x00CF0000;
        s.MoveTo(21, 299);
        double w = 0;
        do {
            w = double(static_cast<long double>(w) + stepW);
            s.LineTo(int(Round(21 + static_cast<long double>(w) * 358)),
                     int(Round(299 - static_cast<long double>(Utility(w, a)) * 278)));
        } while (!(w > 1));
    }};
    Series numberTextRuns{[](int i) {
        const QString t = FloatToStr(RoundTo(0.5 + i * 1e-9, -3));
        Clobber(&t);
    }};

    Interleave({&floorRuns, &stepRuns, &composeRuns, &fadeRuns, &wipeRuns, &markerLineRuns, &textPRuns, &textNumberRuns,
                &ellipseRuns, &curveRuns, &numberTextRuns},
               warmup, n);
    const Stats floor = Summary(floorRuns.Samples), step = Summary(stepRuns.Samples);
    const Stats compose = Summary(composeRuns.Samples), fade = Summary(fadeRuns.Samples);
    const Stats wipe = Summary(wipeRuns.Samples), markerLines = Summary(markerLineRuns.Samples);
    const Stats textP = Summary(textPRuns.Samples), textNumber = Summary(textNumberRuns.Samples);
    const Stats ellipse = Summary(ellipseRuns.Samples), curve = Summary(curveRuns.Samples);
    const Stats numberText = Summary(numberTextRuns.Samples);

    const double fl = floor.Median;
    std::printf("kavlin_bench: 400x320 layers, %d timed runs of each, in turns, after %d untimed (microseconds)\n\n", n, warmup);
    std::printf("  %-44s %9s %9s %9s %8s %8s\n", "", "median", "p10", "p90", "x floor", "p10 x");
    Row("floor: memcpy of the 4 layers once", floor, floor);
    std::printf("  %-44s (%zu bytes, %.2f GB/s)\n", "", bytes, double(bytes) / (fl * 1e3));
    Row("PaintStep, both compositions included", step, floor);
    Row("ComposeLayers alone", compose, floor);
    Row("FadeLayer alone", fade, floor);

    std::printf("\n  Parts of one step (count x median):\n");
    struct Part
    {
        const char *What;
        int Count;
        Stats S;
    };
    const Part parts[] = {
        {"ComposeLayers", 2, compose},
        {"marker layer wipe: FillRect of the layer", 2, wipe},
        {"marker dotted lines (2 LineTo)", 2, markerLines},
        {"TextOut \"P\" bold 12pt", 2, textP},
        {"TextOut number 8pt", 2, textNumber},
        {"Ellipse (QPainter)", 1, ellipse},
        {"curve: 358 LineTo with Utility", 1, curve},
        {"FloatToStr(RoundTo(p, -3))", 1, numberText},
    };
    double sum = 0;
    for (const Part &p : parts) {
        const double total = p.Count * p.S.Median;
        sum += total;
        std::printf("  %-44s %d x %7.1f = %8.1f  (%4.1f%% of the step)\n", p.What, p.Count, p.S.Median, total, 100 * total / step.Median);
    }
    std::printf("  %-44s %18.1f  (measured step %.1f)\n", "sum of the parts", sum, step.Median);

    const double stepsPerSecond = 1e6 / (25000 + step.Median);
    std::printf("\n  Animation: 25 ms pause + %.3f ms step = %.3f ms a step -> %.2f steps/s (aim 40: %.1f%% of it)\n",
                step.Median / 1000, 25 + step.Median / 1000, stepsPerSecond, 100 * stepsPerSecond / 40);
    std::printf("  PaintStep within 3x the floor: %s (%.2fx)\n", step.Median <= 3 * fl ? "yes" : "NO", step.Median / fl);

    // The animation as it runs: a live painter handing its steps to this
    // thread's event loop, counted over a few seconds.
    const int seconds = qEnvironmentVariableIsSet("KAVLIN_BENCH_SECONDS") ? qEnvironmentVariableIntValue("KAVLIN_BENCH_SECONDS") : 10;
    PictureBox liveLeft, liveRight;
    liveLeft.resize(400, 320);
    liveRight.resize(400, 320);
    TArea liveArea;
    liveArea.Generate(-1, 1);
    liveArea.Shuffle();
    liveArea.SurePoint = 0.5;
    int painted = 0;
    TPainterThread live(&liveLeft, &liveRight, &liveArea, TRect{21, 21, 379, 299});
    QObject::connect(&live, &TPainterThread::Painted, [&painted] { ++painted; });
    QEventLoop loop;
    QTimer::singleShot(500, &loop, [&] { painted = 0; }); // past the start
    QTimer::singleShot(500 + seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    const double achieved = painted / double(seconds);
    std::printf("  Live animation over %d s: %.2f steps/s, %.1f%% of the %.2f that 25 ms plus the step allow (goal: within 5%%)\n",
                seconds, achieved, 100 * achieved / stepsPerSecond, stepsPerSecond);
    live.Terminate();
    return 0;
}
