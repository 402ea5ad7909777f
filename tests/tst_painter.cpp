// The painter thread with the start button: the order and colours of the
// steps, the set in the order of its keys after every rebuild, pause and
// resume, rebuilds, and closing in every state.
#include "FormProbe.h"
#include "PictureBox.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace Kavlin;

namespace {

constexpr TColor Blue = TGraphs::StepBlue;
constexpr TColor Green = TGraphs::StepGreen;

// The element number of a painted value in the current set.
int indexOf(const TArea &area, double a)
{
    for (int k = 1; k <= area.Count; ++k)
        if (area.Item(k).A == a)
            return k;
    return 0;
}

// The set is the grid from the interval's lower bound, in the order of its
// keys.
void verifyGridInKeyOrder(const TArea &area, const TInterval &interval, int count)
{
    QCOMPARE(int(area.Count), count);
    std::vector<double> values;
    for (int k = 1; k <= count; ++k) {
        values.push_back(area.Item(k).A);
        if (k > 1)
            QVERIFY2(area.Item(k - 1).Key <= area.Item(k).Key,
                     qPrintable(QStringLiteral("keys of elements %1 and %2 out of order").arg(k - 1).arg(k)));
    }
    std::sort(values.begin(), values.end());
    double x = double(interval.From());
    for (const double a : values) {
        QCOMPARE(a, x);
        x = x + 0.03125;
    }
}

bool hasFadedCurve(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y) & 0xFFFFFF;
            if (p == 0x90C0CF || p == 0x90CFC0)
                return true;
        }
    return false;
}

// Waits, without running the main thread's events, until the painter has
// handed a step to the main thread.
bool waitForPendingStep(TPainterThread *painter)
{
    for (int k = 0; k < 2000; ++k) {
        if (painter->StepPending())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

} // namespace

class TestPainter : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void firstSteps();
    void stopAndStartContinues();
    void rebuiltSetRestarts_data();
    void rebuiltSetRestarts();
    void answerWhileRunning();
    void switchWhileRunningRebuilds();
    void setInKeyOrder_data();
    void setInKeyOrder();
    void elementsTakeTurns_data();
    void elementsTakeTurns();
    void stopWhileStepWaits();
    void closeWhileStepWaits();
    void close_data();
    void close();
    void graphsAtDeviceResolution();

private:
    void start()
    {
        form->StartStopButtonClick();
        QVERIFY(FormProbe(*form).Painter());
        spy = std::make_unique<QSignalSpy>(FormProbe(*form).Painter(), &TPainterThread::Painted);
    }
    // Stops and lets a step that was already handed over paint.
    void stopAndSettle()
    {
        form->StartStopButtonClick();
        QTest::qWait(100);
    }
    std::unique_ptr<TForm1> form;
    std::unique_ptr<QSignalSpy> spy;
};

void TestPainter::init()
{
    form = std::make_unique<TForm1>();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
}

void TestPainter::cleanup()
{
    spy.reset();
    form.reset();
}

void TestPainter::firstSteps()
{
    FormProbe probe(*form);
    start();
    QVERIFY(probe.Drawing());
    QCOMPARE(form->StartStopButton->text(), QStringLiteral("Остановить"));
    QVERIFY(!form->UpDownAfrom->isEnabled() && !form->UpDownAto->isEnabled());
    QTRY_VERIFY(spy->count() >= 3);
    const TArea &area = probe.Area();
    QCOMPARE(spy->at(0).at(0).toDouble(), area.Item(1).A);
    QCOMPARE(spy->at(0).at(2).value<TColor>(), Blue);
    QCOMPARE(spy->at(1).at(0).toDouble(), area.Item(2).A);
    QCOMPARE(spy->at(1).at(2).value<TColor>(), Green);
    QCOMPARE(spy->at(2).at(0).toDouble(), area.Item(3).A);
    QCOMPARE(spy->at(0).at(1).toDouble(), 0.5); // the sure point of the question
    QVERIFY(form->UtilLeftImage1->HasPicture() && form->UtilRightImage1->HasPicture());
}

void TestPainter::stopAndStartContinues()
{
    FormProbe probe(*form);
    start();
    QTRY_VERIFY(spy->count() >= 3);
    stopAndSettle();
    QVERIFY(!probe.Drawing());
    QCOMPARE(form->StartStopButton->text(), QStringLiteral("Рисовать"));
    QVERIFY(form->UpDownAfrom->isEnabled() && form->UpDownAto->isEnabled());
    const int painted = spy->count();
    QTest::qWait(100);
    QCOMPARE(spy->count(), painted); // paused

    const QList<QVariant> last = spy->last();
    const int lastIndex = indexOf(probe.Area(), last.at(0).toDouble());
    QVERIFY(lastIndex > 0);
    const double firstKey = probe.Area().Item(1).Key;

    form->StartStopButtonClick();
    QTRY_VERIFY(spy->count() > painted);
    QCOMPARE(probe.Area().Item(1).Key, firstKey); // no rebuild
    QCOMPARE(indexOf(probe.Area(), spy->at(painted).at(0).toDouble()), lastIndex % probe.Area().Count + 1);
    QCOMPARE(spy->at(painted).at(2).value<TColor>(), last.at(2).value<TColor>() == Blue ? Green : Blue);
    QVERIFY(!hasFadedCurve(probe.Painter()->Graphs().CurveLayer().Image)); // no fading
}

void TestPainter::rebuiltSetRestarts_data()
{
    QTest::addColumn<int>("stepsBefore");
    QTest::newRow("beyond the smaller set") << 36;
    QTest::newRow("within the smaller set") << 5;
}

void TestPainter::rebuiltSetRestarts()
{
    QFETCH(int, stepsBefore);
    FormProbe probe(*form);
    start();
    QTRY_VERIFY_WITH_TIMEOUT(spy->count() >= stepsBefore, 10000);
    stopAndSettle();
    const int lastIndex = indexOf(probe.Area(), spy->last().at(0).toDouble());
    QVERIFY(lastIndex > 0);

    QTest::mouseClick(form->QButton1, Qt::LeftButton); // [-1; 0]: 33 elements
    QCOMPARE(int(probe.Area().Count), 65); // rebuilt only at the next start
    const int painted = spy->count();
    form->StartStopButtonClick();
    QCOMPARE(int(probe.Area().Count), 33);
    QVERIFY(!probe.AreaDirty());
    QTRY_VERIFY(spy->count() > painted);
    const int expected = lastIndex + 1 > 33 ? 1 : lastIndex + 1;
    QCOMPARE(spy->at(painted).at(0).toDouble(), probe.Area().Item(expected).A);
    QVERIFY(hasFadedCurve(probe.Painter()->Graphs().CurveLayer().Image));
}

void TestPainter::answerWhileRunning()
{
    FormProbe probe(*form);
    start();
    QTRY_VERIFY(spy->count() >= 2);
    QTest::mouseClick(form->QButton1, Qt::LeftButton);
    QVERIFY(probe.Drawing());
    QCOMPARE(form->StartStopButton->text(), QStringLiteral("Остановить"));
    QVERIFY(!probe.AreaDirty());
    QCOMPARE(int(probe.Area().Count), 33);
    QCOMPARE(probe.Area().Item(1).A >= -1 && probe.Area().Item(1).A <= 0, true);
    QVERIFY(!form->UpDownAfrom->isEnabled());
    QVERIFY(hasFadedCurve(probe.Painter()->Graphs().CurveLayer().Image));

    // A step handed over before the answer may still come; the ones after
    // it paint the new set.
    const int painted = spy->count();
    QTRY_VERIFY(spy->count() >= painted + 3);
    const double a = spy->last().at(0).toDouble();
    QVERIFY(a >= -1 && a <= 0);
    QVERIFY(indexOf(probe.Area(), a) > 0);
}

void TestPainter::switchWhileRunningRebuilds()
{
    FormProbe probe(*form);
    start();
    QTRY_VERIFY(spy->count() >= 2);
    const double firstKey = probe.Area().Item(1).Key;
    QTest::mouseClick(form->QImage, Qt::LeftButton);
    QCOMPARE(probe.QuestionNo(), 2);
    QVERIFY(probe.Drawing());
    QCOMPARE(int(probe.Area().Count), 65);
    QVERIFY(probe.Area().Item(1).Key != firstKey);
    QVERIFY(hasFadedCurve(probe.Painter()->Graphs().CurveLayer().Image));
}

void TestPainter::setInKeyOrder_data()
{
    QTest::addColumn<QString>("rebuild");
    QTest::addColumn<int>("count");
    QTest::newRow("start-up") << "start-up" << 65;
    QTest::newRow("arrow, then the first start") << "arrow" << 63; // [-0,95; 1]
    QTest::newRow("answer while running") << "answer" << 33; // [-1; 0]
    QTest::newRow("switch while running") << "switch" << 65;
    QTest::newRow("answer while paused, then start") << "paused answer" << 33; // [0; 1]
}

void TestPainter::setInKeyOrder()
{
    // After every rebuild the set is in the order of its random keys, and
    // the painter walks it in that order. Sets this large are in key order
    // by chance once in 33! or more.
    QFETCH(QString, rebuild);
    QFETCH(int, count);
    FormProbe probe(*form);
    if (rebuild == QLatin1String("arrow")) {
        form->UpDownAfrom->PressNext();
        start();
    } else if (rebuild != QLatin1String("start-up")) {
        start();
        QTRY_VERIFY(spy->count() >= 2);
        if (rebuild == QLatin1String("paused answer")) {
            stopAndSettle();
            QTest::mouseClick(form->QButton2, Qt::LeftButton);
            form->StartStopButtonClick();
        } else {
            QWidget *const button =
                rebuild == QLatin1String("answer") ? static_cast<QWidget *>(form->QButton1) : form->QButton3;
            QTest::mouseClick(button, Qt::LeftButton);
        }
    }
    verifyGridInKeyOrder(probe.Area(), probe.Dialogue().Interval(), count);
    if (QTest::currentTestFailed())
        return;

    if (!probe.Drawing())
        start();
    // Past a step that may have been handed over before the rebuild, two
    // steps in a row paint elements next to each other.
    const int painted = spy->count();
    QTRY_VERIFY(spy->count() >= painted + 3);
    const TArea &area = probe.Area();
    const int before = indexOf(area, spy->at(spy->count() - 2).at(0).toDouble());
    QVERIFY(before > 0);
    QCOMPARE(indexOf(area, spy->last().at(0).toDouble()), before % area.Count + 1);
}

void TestPainter::elementsTakeTurns_data()
{
    // Arrow presses from [-1; 1]: up on "a₂ от", down on "a₂ до", then up
    // on "a₂ до".
    QTest::addColumn<int>("fromUp");
    QTest::addColumn<int>("toDown");
    QTest::addColumn<int>("toUp");
    QTest::addColumn<int>("count");
    QTest::newRow("[0; 0]: one element") << 20 << 20 << 0 << 1;
    QTest::newRow("[0; 0,05]: two elements") << 20 << 20 << 1 << 2;
}

void TestPainter::elementsTakeTurns()
{
    // Steps 1 to 4 paint the elements in turn, the first again after the
    // last, in alternating colours.
    QFETCH(int, fromUp);
    QFETCH(int, toDown);
    QFETCH(int, toUp);
    QFETCH(int, count);
    for (int k = 0; k < fromUp; ++k)
        form->UpDownAfrom->PressNext();
    for (int k = 0; k < toDown; ++k)
        form->UpDownAto->PressPrev();
    for (int k = 0; k < toUp; ++k)
        form->UpDownAto->PressNext();
    start();
    const TArea &area = FormProbe(*form).Area();
    QCOMPARE(int(area.Count), count);
    QTRY_VERIFY(spy->count() >= 4);
    for (int k = 0; k < 4; ++k) {
        QCOMPARE(spy->at(k).at(0).toDouble(), area.Item(k % count + 1).A);
        QCOMPARE(spy->at(k).at(2).value<TColor>(), k % 2 ? Green : Blue);
    }
}

void TestPainter::stopWhileStepWaits()
{
#if !KAVLIN_PAINTER_THREAD
    QSKIP("on the event loop no step waits for the main thread");
#endif
    start();
    TPainterThread *painter = FormProbe(*form).Painter();
    QVERIFY(waitForPendingStep(painter));
    form->StartStopButtonClick(); // must not wait for the painter
    QCOMPARE(form->StartStopButton->text(), QStringLiteral("Рисовать"));
    QCOMPARE(spy->count(), 0);
    QTRY_COMPARE(spy->count(), 1); // the step that waited still paints, once
    QTest::qWait(150);
    QCOMPARE(spy->count(), 1);
}

void TestPainter::closeWhileStepWaits()
{
#if !KAVLIN_PAINTER_THREAD
    QSKIP("on the event loop no step waits for the main thread");
#else
    start();
    TPainterThread *painter = FormProbe(*form).Painter();
    std::atomic<int> finished = 0;
    const auto count = [&finished] { ++finished; };
    connect(painter, &QThread::finished, painter, count, Qt::DirectConnection);
    QVERIFY(waitForPendingStep(painter));
    form.reset(); // joins the painter; the waiting step is dropped
    QCOMPARE(finished.load(), 1);
    QTest::qWait(50); // the queued step must not run on freed layers
    QCOMPARE(spy->count(), 0);
#endif
}

void TestPainter::close_data()
{
    QTest::addColumn<QString>("state");
    QTest::newRow("never started") << "never";
    QTest::newRow("running") << "running";
    QTest::newRow("paused") << "paused";
}

void TestPainter::close()
{
    // Closing ends a painter there is: its thread body has returned and the
    // painter, with its timer on the event loop, is gone with the window.
    QFETCH(QString, state);
    std::atomic<int> finished = 0, destroyed = 0;
    if (state != QLatin1String("never")) {
        start();
        QTRY_VERIFY(spy->count() >= 2);
        TPainterThread *painter = FormProbe(*form).Painter();
        connect(painter, &QObject::destroyed, [&destroyed] { ++destroyed; });
#if KAVLIN_PAINTER_THREAD
        const auto count = [&finished] { ++finished; };
        connect(painter, &QThread::finished, painter, count, Qt::DirectConnection);
#endif
        if (state == QLatin1String("paused"))
            stopAndSettle();
    }
    form->close();
    form.reset();
    const int ended = state == QLatin1String("never") ? 0 : 1;
    QCOMPARE(destroyed.load(), ended);
#if KAVLIN_PAINTER_THREAD
    QCOMPARE(finished.load(), ended);
#endif
    QTest::qWait(50);
}

void TestPainter::graphsAtDeviceResolution()
{
    // KAVLIN_EXPECT_DPR names the density the run was started with, so that
    // a scaled run cannot pass at the standard density by accident.
    const qreal dpr = form->devicePixelRatioF();
    if (qEnvironmentVariableIsSet("KAVLIN_EXPECT_DPR"))
        QCOMPARE(dpr, qEnvironmentVariable("KAVLIN_EXPECT_DPR").toDouble());
    const QSize pixels(qRound(400 * dpr), qRound(320 * dpr));
    QCOMPARE(form->UtilLeftImage1->size(), QSize(400, 320)); // the layout itself is unchanged

    start();
    QTRY_VERIFY(spy->count() >= 2);
    const TGraphs &graphs = FormProbe(*form).Painter()->Graphs();
    QCOMPARE(graphs.CurveLayer().Image.size(), pixels);
    QCOMPARE(graphs.PointLayer().Image.size(), pixels);
    // The plot margin is a layout length: it grows with the density.
    const int margin = qRound(TGraphs::PlotMargin * dpr);
    QCOMPARE(graphs.Plot().Right, pixels.width() - margin);
    QCOMPARE(graphs.Plot().Bottom, pixels.height() - margin);
    for (PictureBox *graph : {form->UtilLeftImage1, form->UtilRightImage1}) {
        QCOMPARE(graph->Picture().size(), pixels);
        QCOMPARE(graph->Picture().devicePixelRatio(), dpr);
        // Drawn one picture pixel to one screen pixel.
        QImage shown(pixels, QImage::Format_RGB32);
        shown.setDevicePixelRatio(dpr);
        shown.fill(Qt::black);
        graph->render(&shown);
        QCOMPARE(shown.convertToFormat(QImage::Format_RGB32), graph->Picture().convertToFormat(QImage::Format_RGB32));
    }
}

QTEST_MAIN(TestPainter)
#include "tst_painter.moc"
