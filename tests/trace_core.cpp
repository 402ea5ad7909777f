// Writes, one line each, every number and text the core computes over a
// large set of cases: number texts of hard values, every dialogue state
// within twelve answers of the start, long seeded dialogues of answers,
// switches, arrow presses, undos and redos, the sample sets and the points
// of graph steps. Doubles and extended values are written bit for bit, so
// that two builds of the core (long double, the software type, WebAssembly)
// can be compared line by line (compare_core.py).
//   trace_core [--quick]
#include "Dialogue.h"
#include "Graph.h"
#include "Kavlin_Area.h"
#include "NumText.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace Kavlin;

namespace {

std::string Hex(double x)
{
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    char buf[24];
    std::snprintf(buf, sizeof buf, "%016" PRIx64, bits);
    return buf;
}

// Sign, significand and exponent of an extended value: x = ±m · 2^(e − 64).
std::string Hex(const Extended &x)
{
    using std::frexp;
    using std::ldexp;
    if (x == 0)
        return "0";
    int e = 0;
    const Extended m = frexp(x < 0 ? Extended(-x) : x, &e);
#if KAVLIN_SOFT_EXTENDED
    const std::uint64_t significand = ldexp(m, 64).convert_to<std::uint64_t>();
#else
    const auto significand = std::uint64_t(ldexp(m, 64));
#endif
    char buf[48];
    std::snprintf(buf, sizeof buf, "%s%016" PRIx64 "p%d", x < 0 ? "-" : "", significand, e);
    return buf;
}

std::string Text(const QString &s)
{
    QString line = s;
    line.replace(u'\r', u'|');
    return line.toStdString();
}

void Line(const std::string &s)
{
    std::fputs(s.c_str(), stdout);
    std::fputc('\n', stdout);
}

// The graphs of a 400 × 320 picture at a density, as the window has them.
TStepPlaces Places(qreal ratio)
{
    const auto px = [ratio](int v) { return qRound(v * ratio); };
    const int m = TGraphs::PlotMargin;
    return TStepPlaces({px(m), px(m), px(400 - m), px(320 - m)}, ratio);
}

// One step of a at the sure point p: the point, both markers, every vertex of
// the curve, and the value's text.
void Step(const TStepPlaces &places, double a, double p, QChar separator)
{
    const double u = Utility(p, a);
    const TStepPlaces::TBox b = places.PointBox(u);
    std::string s = "  step a=" + Hex(a) + " p=" + Hex(p) + " u=" + Hex(u)
        + " value=" + Text(FloatToStr(RoundTo(p, -3), separator)) + " point=" + std::to_string(b.X1) + ','
        + std::to_string(b.Y1) + ',' + std::to_string(b.X2) + ',' + std::to_string(b.Y2);
    for (const TStepPlaces::TMarker &k : {places.Marker(u, u), places.Marker(p, Utility(p, a))})
        s += " marker=" + std::to_string(k.X) + ',' + std::to_string(k.Y) + ',' + std::to_string(k.Foot) + ','
            + std::to_string(k.End) + ',' + std::to_string(k.PX) + ',' + std::to_string(k.PY) + ','
            + std::to_string(k.ValueY);
    Line(s);
    std::vector<QPoint> curve;
    places.Curve(a, curve);
    s = "  curve";
    for (const QPoint &v : curve)
        s += ' ' + std::to_string(v.x()) + ',' + std::to_string(v.y());
    Line(s);
}

long States = 0;

// A state as it shows: interval, precision, question and what it prepares.
void State(const std::string &where, const TDialogue &d)
{
    ++States;
    const TInterval &i = d.Interval();
    const TQuestion &q = d.Question();
    std::string s = "S " + where + " [" + Text(i.FromText()) + ';' + Text(i.ToText()) + "] " + Hex(i.From()) + ' '
        + Hex(i.To()) + " rho=" + Text(i.PrecisionText()) + " q=" + std::to_string(d.QuestionNo())
        + " sure=" + Hex(q.SurePoint) + " halves=" + Hex(q.WalkFrom) + ',' + Hex(q.WalkTo) + ',' + Hex(q.BusFrom) + ','
        + Hex(q.BusTo);
    Line(s);
    Line("  descr " + Text(q.Descr));
    Line("  quest " + Text(q.Quest));
    s = "  runs";
    for (const auto *runs : {&q.DescrEmphasis, &q.QuestEmphasis})
        for (const TEmphasis &e : *runs)
            s += ' ' + std::to_string(e.Run.Start) + '+' + std::to_string(e.Run.Length);
    Line(s);
}

// The sample set of the state's interval, seeded, and one step of it.
void SampleAndStep(const TDialogue &d, std::uint64_t seed, const TStepPlaces &places)
{
    TArea area;
    area.Generate(double(d.Interval().From()), double(d.Interval().To()), seed);
    std::string s = "  area " + std::to_string(area.Count);
    for (std::uint16_t k = 1; k <= area.Count; ++k)
        s += ' ' + Hex(area.Item(k).A);
    Line(s);
    area.Shuffle();
    s = "  shuffled";
    for (std::uint16_t k = 1; k <= area.Count; ++k)
        s += ' ' + Hex(area.Item(k).A);
    Line(s);
    Step(places, area.Item(std::uint16_t(1 + seed % area.Count)).A, d.Question().SurePoint, d.Interval().Separator());
}

void NumberTexts(bool quick)
{
    const double hard[] = {0,
                           0.5,
                           -1,
                           1e-5,
                           5e-5,
                           1e-4,
                           0.015625,
                           0.0625 / 4,
                           0.00004 / 4,
                           0.00002 / 4,
                           -0.984375,
                           0.328125,
                           0.3333250000000001,
                           41.458980337503156,
                           38.786796564403573,
                           1.0 / 3,
                           2.0 / 3,
                           0.0004,
                           62.5,
                           37.5,
                           0.1 + 0.2,
                           1000000000000005.0, // ties at the 15th digit
                           1000000000000015.0,
                           999999999999999.5,
                           999999999999999.0,
                           123456789012345.6,
                           9.999999999999995e14,
                           1e15,
                           1.5e-7,
                           -2.5e-9,
                           1e100,
                           1e-300,
                           4.9406564584124654e-324,
                           1.7976931348623157e308};
    for (const QChar sep : {QChar(u','), QChar(u'.')}) {
        for (const double x : hard) {
            std::string s = "N " + Hex(x) + ' ' + Text(FloatToStr(x, sep));
            // Rounding to an integer is defined while the integer fits.
            if (std::fabs(x) < 1e13)
                for (const int digit : {-1, -3, -4, -5, 2})
                    s += ' ' + Text(FloatToStr(RoundTo(x, digit), sep));
            if (std::fabs(x) < 9e18)
                s += " round=" + std::to_string(Round(Extended(x))) + " trunc=" + std::to_string(Trunc(Extended(x)));
            s += " back=" + Hex(StrToFloat(FloatToStr(x, sep), sep));
            Line(s);
        }
        // Texts at the edges of what five decimals and the grid give, drawn
        // straight from the engine: the standard distributions differ from one
        // C++ library to another (libstdc++, WebAssembly's libc++), and every
        // build must trace the same numbers.
        std::mt19937_64 random(17);
        const auto unit = [&random] { return double(random() >> 11) * 0x1.0p-52 - 1; }; // in [-1, 1)
        for (int k = 0; k < (quick ? 2000 : 20000); ++k) {
            const double five = RoundTo(unit(), -1 - k % 5);
            const double scale = std::pow(10.0, int(random() % 61) - 30);
            const double any = unit() * scale;
            const QString a = FloatToStr(five, sep), b = FloatToStr(any, sep);
            Line("N " + Hex(five) + ' ' + Text(a) + ' ' + Hex(StrToFloat(a, sep)) + ' ' + Hex(any) + ' ' + Text(b) + ' '
                 + Hex(StrToFloat(b, sep)) + ' ' + Hex(Extended(any) * 0.25 - five));
        }
    }
}

// Every state within `depth` answers of d, in both variants of the question.
void Answers(const TDialogue &d, const std::string &path, int depth, const TStepPlaces &places)
{
    State(path, d);
    SampleAndStep(d, States, places);
    TDialogue other = d;
    other.SwitchQuestion();
    State(path + 'q', other);
    SampleAndStep(other, States, places);
    if (depth == 0)
        return;
    TDialogue walk = d, bus = d;
    walk.Walk();
    bus.Bus();
    Answers(walk, path + 'w', depth - 1, places);
    Answers(bus, path + 'b', depth - 1, places);
}

void Dialogues(int runs, int length)
{
    const char kinds[] = "wbqfFtTzy";
    for (int run = 0; run < runs; ++run) {
        std::mt19937 random{std::uint32_t(run)};
        TDialogue d(run % 2 ? QChar(u',') : QChar(u'.'));
        std::string path;
        for (int k = 0; k < length; ++k) {
            const char c = kinds[random() % 9];
            switch (c) {
            case 'w':
                d.Walk();
                break;
            case 'b':
                d.Bus();
                break;
            case 'q':
                d.SwitchQuestion();
                break;
            case 'f':
            case 'F':
                d.Press(TInterval::TBound::From, c == 'f' ? TInterval::TArrow::Up : TInterval::TArrow::Down);
                break;
            case 't':
            case 'T':
                d.Press(TInterval::TBound::To, c == 't' ? TInterval::TArrow::Up : TInterval::TArrow::Down);
                break;
            case 'z':
                d.Undo();
                break;
            default:
                d.Redo();
            }
            path += c;
            State(std::to_string(run) + ':' + std::to_string(k) + c, d);
        }
    }
}

} // namespace

int main(int argc, char *argv[])
{
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    Line(std::string("trace of the core, ") + (quick ? "quick" : "full"));
    NumberTexts(quick);

    // Steps at the densities of common screens, for every value of the full
    // grid at the sure points of both questions at the start.
    for (const qreal ratio : {1.0, 1.25, 1.5, 1.75, 2.0, 3.0}) {
        const TStepPlaces places = Places(ratio);
        TArea area;
        area.Generate(-1, 1, 1);
        for (const double p : {0.5, TDialogue(TInterval(0, 1), 2).Question().SurePoint, 1.0 / 3})
            for (std::uint16_t k = 1; k <= area.Count; ++k)
                Step(places, area.Item(k).A, p, u',');
    }

    Answers(TDialogue(QChar(u',')), "", quick ? 6 : 12, Places(1));
    Dialogues(quick ? 20 : 100, quick ? 100 : 300);
    Line("states " + std::to_string(States));
    return std::fflush(stdout) == 0 ? 0 : 1;
}
