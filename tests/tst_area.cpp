// The sample set: grid sizes, the shuffle and the sure point.
#include "Kavlin_Area.h"

#include <QTest>
#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

using namespace Kavlin;

// Qt Test runs generate and shuffleKeepsPairs once for each row that the slot of the same name
// ending in _data adds.
class TestArea : public QObject
{
    Q_OBJECT
private slots:
    void generate_data();
    void generate();
    void shuffleKeepsPairs_data();
    void shuffleKeepsPairs();
    void clearAndRegenerate();
    void reseedsEveryTime();
};

void TestArea::generate_data()
{
    QTest::addColumn<double>("lower");
    QTest::addColumn<double>("upper");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("endsAtUpper");
    // The grid step is 1/32 and both ends count: a width of 2 gives 64 steps, so 65 values.
    QTest::newRow("[-1, 1]") << -1.0 << 1.0 << 65 << true;
    QTest::newRow("[0, 1]") << 0.0 << 1.0 << 33 << true;
    QTest::newRow("[-1, 0]") << -1.0 << 0.0 << 33 << true;
    QTest::newRow("[0.25, 0.5]") << 0.25 << 0.5 << 9 << true;
    // 1.95 · 32 = 62.4 leaves 62 whole steps, so 63 values; the last is -1 + 62/32 = 0.9375, short
    // of the upper bound.
    QTest::newRow("[-1, 0.95] truncates 62.4") << -1.0 << 0.95 << 63 << false;
    // 0.35 - 0.1 is slightly below 0.25 in binary, so 7.99... truncates to 7
    QTest::newRow("[0.1, 0.35]") << 0.1 << 0.35 << 8 << false;
    QTest::newRow("[0.15, 0.4]") << 0.15 << 0.4 << 9 << true;
    QTest::newRow("zero width") << 0.5 << 0.5 << 1 << true;
    // 0.03 · 32 = 0.96 truncates to no step at all, which leaves the lower bound alone.
    QTest::newRow("narrower than a step") << 0.3 << 0.33 << 1 << false;
}

void TestArea::generate()
{
    QFETCH(double, lower);
    QFETCH(double, upper);
    QFETCH(int, count);
    QFETCH(bool, endsAtUpper);

    TArea area;
    area.Generate(lower, upper);
    QCOMPARE(int(area.Count), count);
    // Ascending by repeated addition of 1/32, starting at the lower bound.
    double x = lower;
    for (int k = 1; k <= count; ++k) {
        QCOMPARE(area.Item(k).A, x);
        QVERIFY(area.Item(k).Key >= 0.0 && area.Item(k).Key < 1.0);
        x = x + 0.03125;
    }
    QVERIFY(area.Item(count).A <= upper);
    // The inner == is exact, while QCOMPARE of two doubles allows a small relative difference; so
    // the flag tells whether the last value hits the bound to the bit.
    QCOMPARE(area.Item(count).A == upper, endsAtUpper);
}

void TestArea::shuffleKeepsPairs_data()
{
    QTest::addColumn<double>("lower");
    QTest::addColumn<double>("upper");
    QTest::newRow("65 elements") << -1.0 << 1.0;
    QTest::newRow("9 elements") << 0.25 << 0.5;
    // 0.04 · 32 = 1.28 gives one step: the values 0 and 0.03125.
    QTest::newRow("2 elements") << 0.0 << 0.04;
    QTest::newRow("1 element") << 0.5 << 0.5;
}

void TestArea::shuffleKeepsPairs()
{
    QFETCH(double, lower);
    QFETCH(double, upper);
    for (int round = 0; round < 50; ++round) {
        TArea area;
        area.Generate(lower, upper);
        std::vector<std::pair<double, double>> before;
        for (int k = 1; k <= area.Count; ++k)
            before.emplace_back(area.Item(k).A, area.Item(k).Key);
        area.Shuffle();
        std::vector<std::pair<double, double>> after;
        for (int k = 1; k <= area.Count; ++k) {
            after.emplace_back(area.Item(k).A, area.Item(k).Key);
            if (k > 1)
                QVERIFY(area.Item(k - 1).Key <= area.Item(k).Key);
        }
        // Sorting both lists by value, then key, takes the new order out of the comparison: what
        // is left to differ is a pair lost, doubled or split.
        std::sort(before.begin(), before.end());
        std::sort(after.begin(), after.end());
        QVERIFY(before == after);
    }
}

void TestArea::clearAndRegenerate()
{
    TArea area;
    area.Clear(); // on an empty set: nothing to do
    QCOMPARE(int(area.Count), 0);
    QVERIFY(!area.Items);
    area.Generate(-1, 1);
    // Generated over a full set, with no Clear between: the 9 new values must replace the 65, not
    // join them.
    area.Generate(0.25, 0.5);
    QCOMPARE(int(area.Count), 9);
    area.Clear();
    QCOMPARE(int(area.Count), 0);
    QVERIFY(!area.Items);
}

void TestArea::reseedsEveryTime()
{
    // Two builds of the same interval get different keys.
    TArea one, two;
    one.Generate(-1, 1);
    // The pause keeps the two builds apart in time, so the test does not demand different keys
    // within one millisecond.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    two.Generate(-1, 1);
    bool differ = false;
    for (int k = 1; k <= one.Count; ++k)
        differ = differ || one.Item(k).Key != two.Item(k).Key;
    QVERIFY(differ);
}

QTEST_APPLESS_MAIN(TestArea)
#include "tst_area.moc"
