// The dialogue without a window: sequences of the user's actions, what each
// changes, and undo and redo.
#include "Dialogue.h"
#include "LocaleText.h"
#include "NumText.h"

#include <QTest>
#include <random>

using namespace Kavlin;

namespace {

// 'w' walk, 'b' bus, 'q' switch the question, 'f'/'F' a₂ от up/down,
// 't'/'T' a₂ до up/down, 'z' undo, 'y' redo. Returns the last change.
TDialogueChange play(TDialogue &d, const QString &actions)
{
    using B = TInterval::TBound;
    using A = TInterval::TArrow;
    // Stays at its default, no change, for an empty string of actions, which undoRedo plays to get
    // the untouched start.
    TDialogueChange last;
    for (const QChar c : actions) {
        switch (c.unicode()) {
        case u'w':
            last = d.Walk();
            break;
        case u'b':
            last = d.Bus();
            break;
        case u'q':
            last = d.SwitchQuestion();
            break;
        case u'f':
            last = d.Press(B::From, A::Up);
            break;
        case u'F':
            last = d.Press(B::From, A::Down);
            break;
        case u't':
            last = d.Press(B::To, A::Up);
            break;
        case u'T':
            last = d.Press(B::To, A::Down);
            break;
        case u'z':
            last = d.Undo();
            break;
        case u'y':
            last = d.Redo();
            break;
        default:
            // A mistyped letter in a table stops the run, rather than being skipped and leaving a
            // row that tests something else.
            qFatal("unknown action");
        }
    }
    return last;
}

// The bounds and the precision as the texts the user reads, in the form of the "after" column, so
// the rounding to the decimals shown is tested too.
QString interval(const TDialogue &d)
{
    return d.Interval().FromText() + u';' + d.Interval().ToText() + u';' + d.Interval().PrecisionText();
}

// Everything a state shows or prepares, to the last bit.
QStringList state(const TDialogue &d)
{
    const TQuestion &q = d.Question();
    QStringList s{interval(d), QString::number(d.QuestionNo()), q.Descr, q.Quest};
    // 17 significant digits tell any two different doubles apart, so comparing these texts
    // compares the values exactly.
    for (const double x : {q.SurePoint, q.WalkFrom, q.WalkTo, q.BusFrom, q.BusTo})
        s << QString::number(x, 'g', 17);
    for (const auto *runs : {&q.DescrEmphasis, &q.QuestEmphasis})
        for (const TEmphasis &e : *runs)
            s << QStringLiteral("%1+%2 %3 %4").arg(e.Run.Start).arg(e.Run.Length).arg(e.Color.name()).arg(e.Styles);
    return s;
}

TDialogue startingAt(const QString &start)
{
    if (start.isEmpty())
        return TDialogue();
    // loc puts in the separator of the run's locale before the numbers are read. The bounds are
    // split at a semicolon, so a decimal comma cannot be taken for the end of a number.
    const QStringList b = loc(start).split(u';');
    return TDialogue(TInterval(double(StrToFloat(b[0])), double(StrToFloat(b[1]))), 1);
}

} // namespace

class TestDialogue : public QObject
{
    Q_OBJECT
private slots:
    void actions_data();
    void actions();
    void undoRedo_data();
    void undoRedo();
    void undoAllRedoAll();
};

void TestDialogue::actions_data()
{
    QTest::addColumn<QString>("start"); // "from;to", empty for [-1; 1]
    QTest::addColumn<QString>("actions");
    QTest::addColumn<QString>("after"); // "from;to;precision"
    QTest::addColumn<int>("questionNo");
    QTest::addColumn<QString>("change"); // of the last action: "", "press" or "answer"
    const auto row = [](const char *name, const char *start, const char *actions, const char *after, int no,
                        const char *change) {
        QTest::newRow(name) << QString::fromUtf8(start) << QString::fromUtf8(actions) << QString::fromUtf8(after) << no
                            << QString::fromUtf8(change);
    };
    // Walk keeps the lower half of the interval and bus the upper. The precision is a quarter of
    // the width: [-1; 0] gives 0,25.
    row("walk", "", "w", "-1;0;0,25", 1, "answer");
    row("bus", "", "b", "0;1;0,25", 1, "answer");
    row("switch", "", "q", "-1;1;0,5", 2, "answer");
    row("switch back", "", "qq", "-1;1;0,5", 1, "answer");
    // Seven halvings take the width from 2 to 2/128 = 0.015625; the upper bound is then -0.984375
    // and the precision 0.00390625, both shown to five decimals.
    row("seven walks", "", "wwwwwww", "-1;-0,98437;0,00391", 1, "answer");
    // The halves kept are [0; 1], [0; 0.5], [0.25; 0.5], [0.25; 0.375], [0.3125; 0.375], [0.3125;
    // 0.34375] and [0.328125; 0.34375].
    row("bus and walk alternating", "", "bwbwbwb", "0,32812;0,34375;0,00391", 1, "answer");
    row("answers in the second variant", "", "qbw", "0;0,5;0,125", 2, "answer");
    // An arrow moves its bound by 0.05; the width is then 1.95, and a quarter of it 0.4875.
    row("arrow up", "", "f", "-0,95;1;0,4875", 1, "press");
    row("arrow at the end of its range", "", "F", "-1;1;0,5", 1, "");
    row("a₂ до up at 1", "", "t", "-1;1;0,5", 1, "");
    // A full step from 0.3 would reach 0.35, past the other bound, so it ends at 0.32 and leaves a
    // point of precision 0.
    row("arrow stopped by the other bound", "0,3;0,32", "f", "0,32;0,32;0", 1, "press");
    row("arrow at a point", "0,3;0,3", "f", "0,3;0,3;0", 1, "");
    // A point answered stays the point; the graphs start afresh all the same.
    row("walk at a point", "0,25;0,25", "w", "0,25;0,25;0", 1, "answer");
    // The bus answer reports a change but records no step, so the undo after it has nothing to
    // take back.
    row("nothing to take back after a point's answer", "0,25;0,25", "bz", "0,25;0,25;0", 1, "");
    row("undo with nothing done", "", "z", "-1;1;0,5", 1, "");
    row("redo with nothing undone", "", "wy", "-1;0;0,25", 1, "");
    row("undo an answer", "", "wz", "-1;1;0,5", 1, "answer");
    row("redo it", "", "wzy", "-1;0;0,25", 1, "answer");
    row("undo an arrow: an answer for the graphs", "", "fz", "-1;1;0,5", 1, "answer");
    row("undo a switch", "", "bqz", "0;1;0,25", 1, "answer");
}

void TestDialogue::actions()
{
    QFETCH(QString, start);
    QFETCH(QString, actions);
    QFETCH(QString, after);
    QFETCH(int, questionNo);
    QFETCH(QString, change);
    TDialogue d = startingAt(start);
    const TDialogueChange last = play(d, actions);
    QCOMPARE(interval(d), loc(after));
    QCOMPARE(int(d.QuestionNo()), questionNo);
    // An empty text means neither flag is set; "press" means Changed without Answer, and "answer"
    // means both.
    QCOMPARE(last.Changed, !change.isEmpty());
    QCOMPARE(last.Answer, change == QLatin1String("answer"));
}

void TestDialogue::undoRedo_data()
{
    QTest::addColumn<QString>("actions");
    QTest::addColumn<QString>("without"); // the same state reached without the undone steps
    QTest::newRow("every kind of step back to the start") << "bqfTzzzz"
                                                          << "";
    QTest::newRow("more undos than steps") << "wzzz"
                                           << "";
    // The walk is taken back and answered as bus instead, which must leave no trace of the slip.
    QTest::newRow("a slip in the middle") << "bbwzb"
                                          << "bbb";
    QTest::newRow("redo") << "wbqzzzyyy"
                          << "wbq";
    QTest::newRow("more redos than undos") << "wbzyyy"
                                           << "wb";
    QTest::newRow("undo and redo in turn") << "bwzyzyz"
                                           << "b";
    // The switch after the undo is a new step, so the undone bus is forgotten and the final redo
    // does nothing.
    QTest::newRow("a new step drops the redo") << "wbzqy"
                                               << "wq";
    QTest::newRow("an arrow after undo drops the redo") << "fffzzTy"
                                                        << "fT";
    // The lower bound is already at -1, so the arrow records nothing and the undo takes back the
    // walk before it.
    QTest::newRow("an arrow that moves nothing is no step") << "wFz"
                                                            << "";
    // Six buses and a walk give [0.96875; 0.984375]. The arrow stops at the upper bound and makes
    // a point, the second walk keeps that point, and so the undo takes back the arrow.
    QTest::newRow("an answer that keeps a point is no step") << "bbbbbbwfwz"
                                                             << "bbbbbbw";
    QTest::newRow("undone back to a switched question") << "qbbz"
                                                        << "qb";
}

void TestDialogue::undoRedo()
{
    QFETCH(QString, actions);
    QFETCH(QString, without);
    TDialogue d, direct;
    play(d, actions);
    play(direct, without);
    QCOMPARE(state(d), state(direct));
}

void TestDialogue::undoAllRedoAll()
{
    // Long random dialogues: undoing everything passes back through every
    // state that a step left, to the start; redoing everything comes back
    // the same way to the end.
    std::mt19937 random(20261216);
    // The two answers come first, so that random() % 2 below picks one of them. Undo and redo are
    // left out, since the loops further down do them.
    const QString kinds = QStringLiteral("wbqfFtT");
    for (int run = 0; run < 200; ++run) {
        TDialogue d;
        // Holds the start and then one entry for each step that altered the state, so states[k] is
        // what k such steps led to.
        QList<QStringList> states{state(d)};
        const int length = 1 + int(random() % 40);
        for (int k = 0; k < length; ++k) {
            const QStringList before = state(d);
            const bool answer = k % 3 == 0; // an answer that may keep a point
            const TDialogueChange change = play(d, QString(kinds[answer ? random() % 2 : random() % kinds.size()]));
            // Fails only if the state altered while the change was not reported. The reverse is
            // allowed: an answer at a point reports a change and leaves the state as it was.
            QCOMPARE(change.Changed || state(d) != before, change.Changed);
            if (state(d) != before)
                states << state(d);
        }
        // The last entry is the current state, so the first undo must lead to the one before it.
        // The index is signed, so that it can pass below 0 and end the loop.
        for (qsizetype k = states.size() - 2; k >= 0; --k) {
            // An undone arrow press also counts as an answer, unlike the press itself.
            QVERIFY(d.Undo().Answer);
            QCOMPARE(state(d), states[k]);
        }
        // One undo for each recorded step has used up the history; a further one must report no
        // change.
        QCOMPARE(d.Undo(), TDialogueChange());
        for (qsizetype k = 1; k < states.size(); ++k) {
            QVERIFY(d.Redo().Answer);
            QCOMPARE(state(d), states[k]);
        }
        QCOMPARE(d.Redo(), TDialogueChange());
    }
}

QTEST_APPLESS_MAIN(TestDialogue)
#include "tst_dialogue.moc"
