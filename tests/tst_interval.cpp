// The parameter interval as a value: arrow presses, answers' halves and the
// precision figure, in the locale's number texts.
#include "Interval.h"
#include "LocaleText.h"
#include "NumText.h"
#include "Question.h"

#include <QTest>
#include <random>

using namespace Kavlin;

using TBound = TInterval::TBound;
using TArrow = TInterval::TArrow;
// QFETCH and the QTest columns carry values through QVariant, so both enums must be registered as
// metatypes before pressed_data can store them in a row.
Q_DECLARE_METATYPE(TBound)
Q_DECLARE_METATYPE(TArrow)

static TInterval from(const QString &lower, const QString &upper)
{
    // The tables write bounds with a decimal comma, and loc adapts them before StrToFloat parses
    // them. Expected texts go through loc as well, so both sides of a comparison use the same
    // separator.
    return TInterval(double(StrToFloat(loc(lower))), double(StrToFloat(loc(upper))));
}

static QString texts(const TInterval &i)
{
    // A semicolon separates the bounds because a comma may be the decimal separator inside them.
    return i.FromText() + u';' + i.ToText();
}

// QTest runs each slot once per row of the _data slot with the same name, and start, which has
// none, runs once. The table tests check single operations on TInterval, while the last one chains
// random answers and presses and checks rules that must hold after every step.
class TestInterval : public QObject
{
    Q_OBJECT
private slots:
    void start();
    void pressed_data();
    void pressed();
    void half_data();
    void half();
    void precision_data();
    void precision();
    void arrowsNeverMoveTheWrongWay_data();
    void arrowsNeverMoveTheWrongWay();
};

void TestInterval::start()
{
    const TInterval i;
    QCOMPARE(texts(i), QStringLiteral("-1;1"));
    QVERIFY(i.From() == -1);
    QVERIFY(i.To() == 1);
    QCOMPARE(i.PrecisionText(), loc("0,5"));
}

void TestInterval::pressed_data()
{
    QTest::addColumn<QString>("lower");
    QTest::addColumn<QString>("upper");
    QTest::addColumn<TBound>("bound");
    QTest::addColumn<TArrow>("arrow");
    QTest::addColumn<QString>("after"); // "from;to"
    const auto row = [](const char *name, const char *lower, const char *upper, TBound b, TArrow a, const char *after) {
        QTest::newRow(name) << QString::fromUtf8(lower) << QString::fromUtf8(upper) << b << a
                            << QString::fromUtf8(after);
    };
    const TBound F = TBound::From, T = TBound::To;
    const TArrow up = TArrow::Up, down = TArrow::Down;
    // A press moves a bound by 0.05 and rounds it to 4 decimals: 0.12344 + 0.05 = 0.17344 gives
    // 0.1734. It stops at the other bound or at the limits -1 and 1, so 0.98 pressed up gives 1,
    // not 1.03.
    row("from up at start", "-1", "1", F, up, "-0,95;1");
    row("to down at start", "-1", "1", T, down, "-1;0,95");
    row("steps to 4 decimals", "0,12344", "1", F, up, "0,1734;1");
    row("from up stops at to", "0,3", "0,32", F, up, "0,32;0,32");
    row("to down stops at from", "0,3", "0,32", T, down, "0,3;0,3");
    row("to up stops at 1", "0", "0,98", T, up, "0;1");
    row("from down stops at -1", "-0,98", "0", F, down, "-1;0");
    row("from down at -1", "-1", "1", F, down, "-1;1");
    row("to up at 1", "-1", "1", T, up, "-1;1");
    row("from up at [1; 1]", "1", "1", F, up, "1;1");
    row("to down at [-1; -1]", "-1", "-1", T, down, "-1;-1");
    // Stopped by the other bound: its text exactly, never a rounding of it.
    row("from meets 0,98437", "0,96875", "0,98437", F, up, "0,98437;0,98437");
    row("to meets 0,32812", "0,32812", "0,34375", T, down, "0,32812;0,32812");
    row("from meets 0,33333", "0,33332", "0,33333", F, up, "0,33333;0,33333");
    row("to meets -0,33333", "-0,33333", "-0,33332", T, down, "-0,33333;-0,33333");
    // 0.93437 + 0.05 lands exactly on 0.98437, but rounding that to 4 decimals would give 0.9844,
    // above the upper bound.
    row("rounding would pass to", "0,93437", "0,98437", F, up, "0,98437;0,98437");
    row("rounding would pass from", "-0,98437", "-0,93437", T, down, "-0,98437;-0,98437");
    // Short of the other bound, but past it once rounded to 4 decimals.
    row("rounded past to", "0,93436", "0,98437", F, up, "0,98437;0,98437");
    row("rounded past from", "-0,98437", "-0,93436", T, down, "-0,98437;-0,98437");
    row("to down at a 5-decimal point", "0,98437", "0,98437", T, down, "0,98437;0,98437");
    row("from up at a decimal point", "0,3", "0,3", F, up, "0,3;0,3");
    row("far enough to round", "-0,98437", "0", F, up, "-0,9344;0");
}

void TestInterval::pressed()
{
    QFETCH(QString, lower);
    QFETCH(QString, upper);
    QFETCH(TBound, bound);
    QFETCH(TArrow, arrow);
    QFETCH(QString, after);
    const TInterval before = from(lower, upper);
    const TInterval moved = before.Pressed(bound, arrow);
    QCOMPARE(texts(moved), loc(after));
    // Equality of intervals must agree with equality of their texts, so a press that is stopped at
    // once yields an interval equal to the old one.
    QCOMPARE(moved == before, texts(moved) == texts(before));
    // The values are those of the texts shown, to the last bit.
    QCOMPARE(moved.From(), StrToFloat(moved.FromText()));
    QCOMPARE(moved.To(), StrToFloat(moved.ToText()));
}

void TestInterval::half_data()
{
    QTest::addColumn<double>("lower");
    QTest::addColumn<double>("upper");
    QTest::addColumn<QString>("after");
    QTest::newRow("first walk") << -1.0 << 0.0 << "-1;0";
    // -0.984375 lies half-way between two 5-decimal values and goes to the one nearer zero,
    // -0.98437.
    QTest::newRow("midpoint to 5 decimals") << -1.0 << -0.984375 << "-1;-0,98437";
    QTest::newRow("half-way rounds toward zero") << 0.328125 << 0.34375 << "0,32812;0,34375";
    QTest::newRow("a tiny bound in scientific form") << 0.0 << 0.000012 << "0;1E-5";
    // The small negative bound must come out as "0", without a minus sign.
    QTest::newRow("a bound that rounds to zero") << -0.000004 << 0.5 << "0;0,5";
}

void TestInterval::half()
{
    QFETCH(double, lower);
    QFETCH(double, upper);
    QFETCH(QString, after);
    // The starting bounds 0.25 and 0.75 occur in no expected result, so a bound left over from the
    // old interval would show.
    const TInterval half = TInterval(0.25, 0.75).Half(lower, upper);
    QCOMPARE(texts(half), loc(after));
    QCOMPARE(half.From(), StrToFloat(half.FromText()));
    QCOMPARE(half.To(), StrToFloat(half.ToText()));
}

void TestInterval::precision_data()
{
    QTest::addColumn<QString>("lower");
    QTest::addColumn<QString>("upper");
    QTest::addColumn<QString>("rho");
    // The precision figure is a quarter of the width, to 5 decimals: (1 - -1) / 4 = 0.5.
    QTest::newRow("start") << "-1"
                           << "1"
                           << "0,5";
    QTest::newRow("after one answer") << "0"
                                      << "1"
                                      << "0,25";
    // 0.0625 / 4 = 0.015625, a tie that goes down to 0.01562.
    QTest::newRow("just below half-way") << "0"
                                         << "0,0625"
                                         << "0,01562";
    // (-0.98437 + 1) / 4 = 0.0039075, which rounds up to 0.00391.
    QTest::newRow("seven walks") << "-1"
                                 << "-0,98437"
                                 << "0,00391";
    QTest::newRow("scientific") << "0"
                                << "0,00004"
                                << "1E-5";
    // 0.00002 / 4 = 0.000005 is half of the last decimal and gives 0.
    QTest::newRow("below the last decimal") << "0"
                                            << "0,00002"
                                            << "0";
    QTest::newRow("a point") << "0,33333"
                             << "0,33333"
                             << "0";
    QTest::newRow("decimal bounds") << "0,1"
                                    << "0,3"
                                    << "0,05";
}

void TestInterval::precision()
{
    QFETCH(QString, lower);
    QFETCH(QString, upper);
    QFETCH(QString, rho);
    QCOMPARE(from(lower, upper).PrecisionText(), loc(rho));
}

void TestInterval::arrowsNeverMoveTheWrongWay_data()
{
    QTest::addColumn<quint64>("seed");
    for (quint64 seed : {1u, 2u, 3u, 4u})
        QTest::addRow("seed %llu", seed) << seed;
}

void TestInterval::arrowsNeverMoveTheWrongWay()
{
    // A long dialogue of answers and presses, many of them on narrow
    // intervals with five decimals where a rounded press could overshoot.
    QFETCH(quint64, seed);
    // The standard fixes the output of mt19937_64 for a given seed, so a failing step can be
    // reproduced from the seed in the row name.
    std::mt19937_64 random(seed);
    TInterval i;
    for (int step = 0; step < 20000; ++step) {
        // The lambda reads i by reference: in the press checks it reports the interval before the
        // press, because i is replaced only after them.
        const auto where = [&] { return QStringLiteral("step %1: [%2]").arg(step).arg(texts(i)).toUtf8(); };
        // About six steps in ten are answers, which narrow the interval to one of the question's
        // two halves; the others are presses.
        if (random() % 10 < 6) {
            const QuestionTexts q = ComposeRiskQuestion(double(i.From()), double(i.To()), DecimalSeparator());
            i = random() % 2 ? i.Half(q.WalkFrom, q.WalkTo) : i.Half(q.BusFrom, q.BusTo);
        } else {
            const TBound bound = random() % 2 ? TBound::From : TBound::To;
            const TArrow arrow = random() % 2 ? TArrow::Up : TArrow::Down;
            const TInterval moved = i.Pressed(bound, arrow);
            const Extended was = bound == TBound::From ? i.From() : i.To();
            const Extended now = bound == TBound::From ? moved.From() : moved.To();
            const QString &otherWas = bound == TBound::From ? i.ToText() : i.FromText();
            const QString &otherNow = bound == TBound::From ? moved.ToText() : moved.FromText();
            QVERIFY2(arrow == TArrow::Up ? now >= was : now <= was, where());
            // Rounding to 4 decimals can add up to 0.00005 to the 0.05 step, as when 0.12346
            // becomes 0.1735, so the limit is slightly above 0.05.
            QVERIFY2(now - was < 0.0501 && was - now < 0.0501, where());
            QVERIFY2(otherNow == otherWas, where());
            QVERIFY2((moved == i) == (now == was), where());
            i = moved;
        }
        QVERIFY2(-1 <= i.From() && i.From() <= i.To() && i.To() <= 1, where());
        // Each text must survive parsing to double and formatting again, otherwise a bound would
        // change merely by being read back.
        QVERIFY2(FloatToStr(double(StrToFloat(i.FromText()))) == i.FromText(), where());
        QVERIFY2(FloatToStr(double(StrToFloat(i.ToText()))) == i.ToText(), where());
    }
}

// The tests handle only values and texts, so no application object is created.
QTEST_APPLESS_MAIN(TestInterval)
#include "tst_interval.moc"
