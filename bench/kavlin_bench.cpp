// How long one step of the graph animation takes, next to the least it
// could take: copying the bytes of the four 400×320 layers once. The steps
// are painted here by the graphs alone, as the main thread paints them in
// the program; only the live animation at the end runs the painter thread.
//
//   QT_QPA_PLATFORM=offscreen ./kavlin_bench [iterations]

#include "Bitmap.h"
#include "Graph.h"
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
#include <utility>
#include <vector>

using namespace Kavlin;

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
    explicit Series(std::function<void(int)> run)
        : Run(std::move(run))
    {}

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

    TArea area;
    area.Generate(-1, 1); // the widest interval: 65 values of a
    QImage leftPicture, rightPicture;
    TGraphs graphs(leftPicture, rightPicture, {400, 320}, 1);
    const Bitmap *layers[] = {&graphs.CurveLayer(), &graphs.LeftMarkLayer(), &graphs.PointLayer(),
                              &graphs.RightMarkLayer()};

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
    // Whole steps, running over the sample set as in the animation.
    TColor colour = TGraphs::StepBlue;
    const auto aOf = [&](int i) { return area.Item(std::uint16_t(1 + i % area.Count)).A; };
    Series stepRuns{[&](int i) {
        colour ^= TGraphs::StepBlue ^ TGraphs::StepGreen;
        graphs.PaintStep(aOf(i), 0.5, colour);
    }};
    // A whole picture merged, as after fading or at the first step.
    QImage composed;
    Series composeRuns{[&](int) {
        ComposeLayers(composed, graphs.CurveLayer(), graphs.LeftMarkLayer());
        Clobber(composed.constBits());
    }};
    // The same by each merge path this machine has.
    std::vector<std::pair<const char *, std::unique_ptr<Series>>> pathRuns;
    QImage pathComposed(graphs.PixelSize(), QImage::Format_RGB32);
    for (const auto &[path, name] : MergePaths)
        if (HasMergePath(path))
            pathRuns.emplace_back(name, std::make_unique<Series>([&, path = path](int) {
                                      ComposeLayers(pathComposed, graphs.CurveLayer(), graphs.LeftMarkLayer(),
                                                    {pathComposed.rect()}, path);
                                      Clobber(pathComposed.constBits());
                                  }));
    // Fading and the pieces of one step, each on graphs of their own.
    QImage scratchLeft, scratchRight;
    TGraphs scratch(scratchLeft, scratchRight, {400, 320}, 1);
    Series fadeRuns{[&](int) { FadeLayer(scratch.CurveLayer()); }};
    const QString number = FloatToStr(RoundTo(0.5, -3));
    TPixelRects lastMarker, changed;
    Series markerRuns{[&](int i) {
        changed.clear();
        scratch.DrawMarker(scratch.LeftMarkLayer(), lastMarker, 0.5, Utility(0.5, aOf(i)), number, changed);
    }};
    Series pointRuns{[&](int i) {
        changed.clear();
        scratch.DrawPoint(Utility(0.5, aOf(i)), TGraphs::StepBlue, changed);
    }};
    Series curveRuns{[&](int i) {
        changed.clear();
        scratch.DrawCurve(aOf(i), TGraphs::StepBlue, changed);
    }};
    // The merge a step makes: the curve's band and the two markers.
    TPixelRects stepPixels;
    scratch.DrawCurve(aOf(7), TGraphs::StepBlue, stepPixels);
    scratch.DrawMarker(scratch.LeftMarkLayer(), lastMarker, 0.5, Utility(0.5, aOf(7)), number, stepPixels);
    scratch.DrawMarker(scratch.LeftMarkLayer(), lastMarker, 0.5, Utility(0.5, aOf(8)), number, stepPixels);
    QImage stepComposed(400, 320, QImage::Format_RGB32);
    Series stepComposeRuns{[&](int) {
        ComposeLayers(stepComposed, scratch.CurveLayer(), scratch.LeftMarkLayer(), stepPixels);
        Clobber(stepComposed.constBits());
    }};
    Series numberTextRuns{[](int i) {
        const QString t = FloatToStr(RoundTo(0.5 + i * 1e-9, -3));
        Clobber(&t);
    }};

    std::vector<Series *> all = {&floorRuns, &stepRuns,  &composeRuns,     &fadeRuns,      &markerRuns,
                                 &pointRuns, &curveRuns, &stepComposeRuns, &numberTextRuns};
    for (const auto &[name, runs] : pathRuns)
        all.push_back(runs.get());
    Interleave(all, warmup, n);
    const Stats floor = Summary(floorRuns.Samples), step = Summary(stepRuns.Samples);
    const Stats compose = Summary(composeRuns.Samples), fade = Summary(fadeRuns.Samples);
    const Stats marker = Summary(markerRuns.Samples), point = Summary(pointRuns.Samples);
    const Stats curve = Summary(curveRuns.Samples), stepCompose = Summary(stepComposeRuns.Samples);
    const Stats numberText = Summary(numberTextRuns.Samples);

    const double fl = floor.Median;
    std::printf("kavlin_bench: 400x320 layers, %d timed runs of each, in turns, after %d untimed (microseconds)\n\n", n,
                warmup);
    std::printf("  %-44s %9s %9s %9s %8s %8s\n", "", "median", "p10", "p90", "x floor", "p10 x");
    Row("floor: memcpy of the 4 layers once", floor, floor);
    std::printf("  %-44s (%zu bytes, %.2f GB/s)\n", "", bytes, double(bytes) / (fl * 1e3));
    Row("PaintStep, both merges included", step, floor);
    Row("ComposeLayers, a whole picture", compose, floor);
    for (const auto &[name, runs] : pathRuns)
        Row(qPrintable(QStringLiteral("  the same by the %1 path").arg(QLatin1String(name))), Summary(runs->Samples),
            floor);
    Row("FadeLayer alone", fade, floor);

    std::printf("\n  Pieces of one step (count x median):\n");
    struct Piece
    {
        const char *What;
        int Count;
        Stats S;
    };
    std::printf(
        "  (the step merges %lld of the picture's %d pixels on the left, in %zu rectangles)\n",
        [&] {
            long long n = 0;
            for (const QRect &r : stepPixels)
                n += qint64(r.width()) * r.height();
            return n;
        }(),
        400 * 320, stepPixels.size());
    const Piece pieces[] = {
        {"marker: wipe the last, dots, \"P\", number", 2, marker},
        {"point (Ellipse)", 1, point},
        {"curve: 358 segments with Utility", 1, curve},
        {"ComposeLayers over what a step changed", 2, stepCompose},
        {"FloatToStr(RoundTo(p, -3))", 1, numberText},
    };
    double sum = 0;
    for (const Piece &p : pieces) {
        const double total = p.Count * p.S.Median;
        sum += total;
        std::printf("  %-44s %d x %7.1f = %8.1f  (%4.1f%% of the step)\n", p.What, p.Count, p.S.Median, total,
                    100 * total / step.Median);
    }
    std::printf("  %-44s %18.1f  (measured step %.1f)\n", "sum of the pieces", sum, step.Median);

    const double stepsPerSecond = 1e6 / (25000 + step.Median);
    std::printf("\n  Animation: 25 ms pause + %.3f ms step = %.3f ms a step -> %.2f steps/s (aim 40: %.1f%% of it)\n",
                step.Median / 1000, 25 + step.Median / 1000, stepsPerSecond, 100 * stepsPerSecond / 40);
    std::printf("  PaintStep within 2x the floor: %s (%.2fx)\n", step.Median <= 2 * fl ? "yes" : "NO",
                step.Median / fl);
    std::printf("  ComposeLayers within 0.5x the floor: %s (%.2fx)\n", compose.Median <= 0.5 * fl ? "yes" : "NO",
                compose.Median / fl);

    // The animation as it runs: a live painter handing its steps to this
    // thread's event loop, counted over a few seconds.
    const int seconds =
        qEnvironmentVariableIsSet("KAVLIN_BENCH_SECONDS") ? qEnvironmentVariableIntValue("KAVLIN_BENCH_SECONDS") : 10;
    PictureBox liveLeft, liveRight;
    liveLeft.resize(400, 320);
    liveRight.resize(400, 320);
    TArea liveArea;
    liveArea.Generate(-1, 1);
    liveArea.Shuffle();
    TPainterInputs inputs;
    for (std::uint16_t k = 1; k <= liveArea.Count; ++k)
        inputs.Values.push_back(liveArea.Item(k).A);
    inputs.SurePoint = 0.5;
    int painted = 0;
    auto live = std::make_unique<TPainterThread>(&liveLeft, &liveRight, inputs);
    QObject::connect(live.get(), &TPainterThread::Painted, [&painted] { ++painted; });
    QEventLoop loop;
    QTimer::singleShot(500, &loop, [&] { painted = 0; }); // past the start
    QTimer::singleShot(500 + seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    const double achieved = painted / double(seconds);
    std::printf("  Live animation over %d s: %.2f steps/s, %.1f%% of the %.2f that 25 ms plus the step allow (goal: "
                "within 5%%)\n",
                seconds, achieved, 100 * achieved / stepsPerSecond, stepsPerSecond);
    live.reset();
    return 0;
}
