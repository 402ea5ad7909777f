// The question texts, the sure outcome and the split of the interval.
#include "Question.h"

#include <QTest>

using namespace Kavlin;

// QtTest finds the private slots through the meta-object and runs them in the order of
// declaration. A slot whose name ends in _data is not a test: it fills the table for the slot of
// the same name without the suffix, which then runs once per row.
class TestQuestion : public QObject
{
    Q_OBJECT
private slots:
    void intervals_data();
    void intervals();
    void startTextsExact();
    void variantsAgreeAtStart();
    void boldRuns_data();
    void boldRuns();
    void digitRunsOfComposedTexts();
    void degenerateInterval();
    void contrast_data();
    void contrast();
};

// QCOMPARE takes doubles as equal within a few units in the last place.
static QString exactly(double x)
{
    // Seventeen significant digits tell any two different finite doubles apart, so comparing these
    // strings compares the values with no tolerance.
    return QString::number(x, 'g', 17);
}

// Cuts the runs out of the text by their Start and Length, so a failed comparison shows the words
// found rather than offsets. A run with a wrong position or length shows up as a wrong piece of
// text.
static QStringList runTexts(const QString &text)
{
    QStringList out;
    for (const TextRun &r : DigitRuns(text))
        out << text.mid(r.Start, r.Length);
    return out;
}

// The expected values follow from the midpoint m of the interval and the sure point s. The case
// count is 50 + 25m rounded to a whole number, the wait is 30s, the ride 30 - 30s and the walk 60
// - 30s, each to one decimal. For [0, 1], m = 0.5 gives 62.5, so 62 cases, and s = 0.618034 gives
// a wait of 18.54, a ride of 11.46 and a walk of 41.46 minutes, shown as 18,5, 11,5 and 41,5.
void TestQuestion::intervals_data()
{
    QTest::addColumn<double>("aFrom");
    QTest::addColumn<double>("aTo");
    QTest::addColumn<int>("cases");
    QTest::addColumn<double>("sure");
    QTest::addColumn<QString>("walk"); // T, R, Wt of the time variant
    QTest::addColumn<QString>("ride");
    QTest::addColumn<QString>("wait");
    QTest::addColumn<double>("split");
    QTest::newRow("[-1, 1]") << -1.0 << 1.0 << 50 << 0.5 << "45"
                             << "15"
                             << "15" << 0.0;
    // This row and the next fix how halves are rounded: 62.5 goes down to 62 and 37.5 up to 38, so
    // rounding halves upwards would fail here and pass there.
    QTest::newRow("[0, 1] 62.5 to even") << 0.0 << 1.0 << 62 << 0.618034 << "41,5"
                                         << "11,5"
                                         << "18,5" << 0.5;
    QTest::newRow("[-1, 0] 37.5 to even") << -1.0 << 0.0 << 38 << 0.381966 << "48,5"
                                          << "18,5"
                                          << "11,5" << -0.5;
    QTest::newRow("[0.5, 1]") << 0.5 << 1.0 << 69 << 2.0 / 3 << "40"
                              << "10"
                              << "20" << 0.75;
    QTest::newRow("[-1, -0.5]") << -1.0 << -0.5 << 31 << 1.0 / 3 << "50"
                                << "20"
                                << "10" << -0.75;
    QTest::newRow("[1, 1]") << 1.0 << 1.0 << 75 << 0.707107 << "38,8"
                            << "8,8"
                            << "21,2" << 1.0;
    QTest::newRow("[-1, -1]") << -1.0 << -1.0 << 25 << 0.292893 << "51,2"
                              << "21,2"
                              << "8,8" << -1.0;
    // Bounds that are no binary fractions: the split, through the utility of
    // the walk, lies one unit in the last place above (a + b) / 2.
    QTest::newRow("[0,33332; 0,33333]") << 0.33332 << 0.33333 << 58 << 0.581137 << "42,6"
                                        << "12,6"
                                        << "17,4" << 0.3333250000000001;
}

// The two variants carry the midpoint in different places. The risk question moves the number of
// cancelled buses and keeps the sure point at 0.5; the time question keeps 50 cases in 100 and
// moves the minutes and the sure point.
void TestQuestion::intervals()
{
    QFETCH(double, aFrom);
    QFETCH(double, aTo);
    QFETCH(int, cases);
    QFETCH(double, sure);
    QFETCH(QString, walk);
    QFETCH(QString, ride);
    QFETCH(QString, wait);
    QFETCH(double, split);

    for (const QChar sep : {QChar(u','), QChar(u'.')}) {
        // The table writes its decimals with a comma, and this turns them into the separator under
        // test. The argument is taken by value, so the fetched strings stay as they are for the
        // second round.
        const auto num = [sep](QString s) { return s.replace(u',', sep); };
        const QuestionTexts risk = ComposeRiskQuestion(aFrom, aTo, sep);
        QVERIFY(risk.Quest.contains(QStringLiteral("отменяют в %1 случаях из 100?").arg(cases)));
        QCOMPARE(risk.SurePoint, 0.5);

        const QuestionTexts time = ComposeTimeQuestion(aFrom, aTo, sep);
        // The irrational sure points are given to six decimals in the table, so half a unit of the
        // sixth is the tolerance.
        QVERIFY(qAbs(time.SurePoint - sure) < 5e-7);
        QVERIFY2(time.Descr.contains(QStringLiteral("- это займёт ") + num(walk) + QStringLiteral(" минут, ")),
                 qPrintable(time.Descr));
        QVERIFY(time.Descr.contains(QStringLiteral("составит ") + num(ride) + QStringLiteral(" минут.")));
        QVERIFY(time.Descr.contains(QStringLiteral("через ") + num(wait) + QStringLiteral(" минут, ")));
        // Wait and ride must add up to the 30 minutes written in the text, also after each is
        // rounded: 18,5 + 11,5. The sentence checked next does the same for wait and walk, 18,5 +
        // 41,5, which make the hour.
        QVERIFY(time.Descr.contains(QStringLiteral("за ") + num(wait) + QStringLiteral(" + ") + num(ride)
                                    + QStringLiteral(" = 30 минут, ")));
        QVERIFY(time.Descr.endsWith(QStringLiteral("за ") + num(wait) + QStringLiteral(" + ") + num(walk)
                                    + QStringLiteral(" = 1 час.")));
        QVERIFY(time.Quest.contains(QStringLiteral("отменяют в 50 случаях из 100?")));

        // Both variants split at the exact midpoint, to the last bit.
        for (const QuestionTexts &q : {risk, time}) {
            // The walk's part ends exactly where the bus's part begins, so the two cover the asked
            // interval with neither gap nor overlap.
            QCOMPARE(exactly(q.WalkFrom), exactly(aFrom));
            QCOMPARE(exactly(q.WalkTo), exactly(split));
            QCOMPARE(exactly(q.BusFrom), exactly(split));
            QCOMPARE(exactly(q.BusTo), exactly(aTo));
        }
    }
}

void TestQuestion::startTextsExact()
{
    const QChar CR = u'\r';
    QCOMPARE(DescrBase(),
             QStringLiteral(" Описание:   Вам необходимо попасть из пункта А в пункт Б как можно быстрее.  "));
    // The leading, trailing and doubled spaces belong to the text. The title and phrase runs
    // checked below are fixed offsets into these strings, so one space more or less would shift
    // what they mark.
    QCOMPARE(DescrBase().size(), 78);
    QCOMPARE(QuestBase(), QStringLiteral(" Вопрос: "));
    QCOMPARE(DescrBase().mid(DescrTitleRun.Start, DescrTitleRun.Length), QStringLiteral("Описание:"));
    QCOMPARE(DescrBase().mid(DescrPhraseRun.Start, DescrPhraseRun.Length), QStringLiteral("как можно быстрее"));
    QCOMPARE(QuestBase().mid(QuestTitleRun.Start, QuestTitleRun.Length), QStringLiteral("Вопрос:"));

    const QuestionTexts q = ComposeRiskQuestion(-1, 1, u',');
    // Lines are joined by a single carriage return with no line feed. The three spaces in the
    // middle of the fourth line are compared as well.
    const QString expected =
        QStringLiteral("Можно пойти пешком -") + CR
        + QStringLiteral(
            "- это займёт 45 минут, а можно добраться на автобусе. Время в пути на автобусе составит 15 минут.")
        + CR
        + QStringLiteral(
            "Атобус должен отправиться через 15 минут, но иногда рейс автобуса отменяют, и тогда всё равно")
        + CR
        + QStringLiteral(
            "придётся идти пешком.   Таким образом, возможны 3 исхода: пойти пешком - 45 минут; подождать автобус,")
        + CR
        + QStringLiteral(
            "если он будет, то Вы доберётесь за 15 + 15 = 30 минут, а если его отменят, то за 15 + 45 = 1 час.");
    QCOMPARE(q.Descr, expected);
    QCOMPARE(q.Quest, QStringLiteral("Что Вы выберите, если известно, что автобус отменяют в 50 случаях из 100?"));
}

// All three intervals are centred on 0, where the sure point is 0.5 and the cancellations are 50
// in 100 in both variants. Their widths differ, so this also shows that the wording depends on the
// midpoint and not on the bounds.
void TestQuestion::variantsAgreeAtStart()
{
    // Walking 45 minutes: both variants tell the same story.
    for (const auto &[from, to] : {std::pair{-1.0, 1.0}, std::pair{-0.5, 0.5}, std::pair{0.0, 0.0}}) {
        const QuestionTexts risk = ComposeRiskQuestion(from, to, u',');
        const QuestionTexts time = ComposeTimeQuestion(from, to, u',');
        QCOMPARE(time.Descr, risk.Descr);
        QCOMPARE(time.Quest, risk.Quest);
        QCOMPARE(time.SurePoint, 0.5);
    }
}

// A full stop counts as part of a run and a comma does not. Hence "41,5" gives two runs and "41.5"
// one, and a stop that ends a sentence right after a number is taken along, as in "30.".
void TestQuestion::boldRuns_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("runs");
    QTest::newRow("comma splits a number") << "за 41,5 минут" << QStringList{"41", "5"};
    QTest::newRow("full stop joins it") << "за 41.5 минут" << QStringList{"41.5"};
    QTest::newRow("letters are no digits") << "a2b 3" << QStringList{"2", "3"};
    QTest::newRow("run at the very start") << "15 + 15 = 30." << QStringList{"15", "15", "30."};
    // No character follows the last digit here, so the run has to be closed by the end of the
    // text.
    QTest::newRow("run open at the end") << "из 100" << QStringList{"100"};
    QTest::newRow("no digits") << "Вопрос: " << QStringList{};
}

void TestQuestion::boldRuns()
{
    QFETCH(QString, text);
    QFETCH(QStringList, runs);
    QCOMPARE(runTexts(text), runs);
}

void TestQuestion::digitRunsOfComposedTexts()
{
    const QuestionTexts q = ComposeRiskQuestion(-1, 1, u',');
    // In reading order: walk 45, ride 15, wait 15, the 3 outcomes, walk 45 again, then the sums 15
    // + 15 = 30 and 15 + 45 = 1 hour.
    QCOMPARE(runTexts(DescrBase() + q.Descr),
             (QStringList{"45", "15", "15", "3", "45", "15", "15", "30", "15", "45", "1"}));
    QCOMPARE(runTexts(QuestBase() + q.Quest), (QStringList{"50", "100"}));
    // Positions count the line breaks as one character each.
    const QString text = DescrBase() + q.Descr;
    const TextRun first = DigitRuns(text).front();
    // The phrase before the first number is 13 characters long, and the character in front of it
    // must be the break that ends the first line.
    QCOMPARE(text.mid(first.Start - 13, 13), QStringLiteral("- это займёт "));
    QCOMPARE(text.at(first.Start - 14), LineBreak);

    // With a full stop as separator each decimal stays one run, so there are as many runs here as
    // in the text of whole minutes above.
    const QuestionTexts t = ComposeTimeQuestion(0, 1, u'.');
    QCOMPARE(runTexts(DescrBase() + t.Descr),
             (QStringList{"41.5", "11.5", "18.5", "3", "41.5", "18.5", "11.5", "30", "18.5", "41.5", "1"}));
}

// With both bounds equal, each part of the split shrinks to a point. The texts must still be
// complete to their last words, and the sure point must stay strictly between 0 and 1, also at the
// ends -1 and 1.
void TestQuestion::degenerateInterval()
{
    for (const double x : {-1.0, 0.32812, 1.0}) {
        for (const QuestionTexts &q : {ComposeRiskQuestion(x, x, u','), ComposeTimeQuestion(x, x, u',')}) {
            QVERIFY(q.Descr.endsWith(QStringLiteral("= 1 час.")));
            QVERIFY(q.Quest.endsWith(QStringLiteral("случаях из 100?")));
            QCOMPARE(q.WalkFrom, x);
            QCOMPARE(q.BusTo, x);
            // The split is computed through the walk's utility and may miss x by a rounding step,
            // so it is held to a small tolerance. Both parts must still share the same value.
            QVERIFY(qAbs(q.WalkTo - x) < 1e-15);
            QCOMPARE(q.BusFrom, q.WalkTo);
            QVERIFY(q.SurePoint > 0 && q.SurePoint < 1);
        }
    }
}

// This main creates no application object, which is enough as the slots open no window and need no
// event loop. The contrast slots defined below run too, since the class already declares them.
QTEST_APPLESS_MAIN(TestQuestion)
void TestQuestion::contrast_data()
{
    QTest::addColumn<QColor>("ink");
    QTest::addColumn<QColor>("ground");
    QTest::addColumn<double>("ratio");
    // WCAG 2's own end points, and the question's colours on the light
    // window's ground as the screen shows it (#cacaca), where only
    // "Вопрос:" falls short.
    const QColor ground(LightPalette().color(QPalette::Midlight).rgb());
    // The ratio is (L1 + 0.05) / (L2 + 0.05) with the lighter luminance on top: 1.05 / 0.05 = 21
    // for white and black. Grey 118 has a luminance of about 0.181, so on white it gives 1.05 /
    // 0.231 = 4.54.
    QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
    QTest::newRow("white on black") << QColor(Qt::white) << QColor(Qt::black) << 21.0;
    QTest::newRow("a colour on itself") << DescrInk << DescrInk << 1.0;
    QTest::newRow("grey 118 on white, WCAG's 4.5") << QColor(118, 118, 118) << QColor(Qt::white) << 4.54;
    QTest::newRow("navy") << DescrInk << ground << 9.77;
    QTest::newRow("purple") << QuestInk << ground << 5.75;
    QTest::newRow("blue") << DescrTitleInk << ground << 5.24;
    QTest::newRow("fuchsia") << QuestTitleInk << ground << 1.91;
}

void TestQuestion::contrast()
{
    QFETCH(QColor, ink);
    QFETCH(QColor, ground);
    QFETCH(double, ratio);
    // The expected ratios are rounded to two decimals, hence a tolerance of half a unit of the
    // second.
    QVERIFY2(qAbs(ContrastRatio(ink, ground) - ratio) < 0.005, qPrintable(QString::number(ContrastRatio(ink, ground))));
    // Swapping ink and ground must change nothing, as the lighter colour is the numerator
    // whichever argument it comes in.
    QCOMPARE(ContrastRatio(ink, ground), ContrastRatio(ground, ink));
}

#include "tst_question.moc"
