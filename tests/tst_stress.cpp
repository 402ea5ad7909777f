// Thousands of random user actions against the running animation (clicks,
// the arrow keys, undo and redo), bursts faster than a step included, then
// closing at a random moment. After every action the interval must be valid
// and readable. A watchdog ends the process if the window stops responding.
//
// KAVLIN_STRESS_ACTIONS sets the number of actions (a long soak: 200000),
// KAVLIN_STRESS_SEED repeats a run.
#include "FormProbe.h"
#include "NumText.h"
#include "PictureBox.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>

using namespace Kavlin;

class Watchdog
{
public:
    explicit Watchdog(std::chrono::seconds limit)
        : thread([this, limit] {
            auto last = progress.load();
            auto since = std::chrono::steady_clock::now();
            while (!stop) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                if (progress != last) {
                    last = progress;
                    since = std::chrono::steady_clock::now();
                } else if (std::chrono::steady_clock::now() - since > limit) {
                    std::fprintf(stderr, "watchdog: no progress after action %d, the program hangs\n", int(last));
                    std::abort();
                }
            }
        })
    {}
    ~Watchdog()
    {
        stop = true;
        thread.join();
    }
    std::atomic<int> progress = 0;

private:
    std::atomic<bool> stop = false;
    std::thread thread;
};

class TestStress : public QObject
{
    Q_OBJECT
private slots:
    void randomActions();
};

void TestStress::randomActions()
{
    const int count = qEnvironmentVariableIsSet("KAVLIN_STRESS_ACTIONS")
        ? qEnvironmentVariableIntValue("KAVLIN_STRESS_ACTIONS")
        : 1500;
    const auto seed = qEnvironmentVariableIsSet("KAVLIN_STRESS_SEED")
        ? quint64(qEnvironmentVariable("KAVLIN_STRESS_SEED").toULongLong())
        : quint64(std::chrono::steady_clock::now().time_since_epoch().count());
    qInfo("%d actions, KAVLIN_STRESS_SEED=%llu", count, seed);
    std::mt19937_64 random(seed);
    const auto below = [&random](int n) { return int(random() % unsigned(n)); };
    const int closeAt = count / 2 + below(count / 2 + 1);

    auto form = std::make_unique<TForm1>();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    form->activateWindow(); // the undo keys act in the active window
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    FormProbe probe(*form);
    Watchdog watchdog(std::chrono::seconds(60));

    QWidget *targets[] = {form->QButton1,
                          form->QButton2,
                          form->QButton3,
                          form->QImage,
                          form->UpDownAfrom->NextButton(),
                          form->UpDownAfrom->PrevButton(),
                          form->UpDownAto->NextButton(),
                          form->UpDownAto->PrevButton(),
                          form->StartStopButton};
    struct Key
    {
        QWidget *target;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    const Key keys[] = {
        {form.get(), Qt::Key_Z, Qt::ControlModifier}, {form.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier},
        {form.get(), Qt::Key_Y, Qt::ControlModifier}, {form->Afrom, Qt::Key_Up, Qt::NoModifier},
        {form->Afrom, Qt::Key_Down, Qt::NoModifier},  {form->Ato, Qt::Key_Up, Qt::NoModifier},
        {form->Ato, Qt::Key_Down, Qt::NoModifier}};
    form->StartStopButtonClick();

    for (int k = 0; k < closeAt; ++k) {
        const int action = below(int(std::size(targets) + std::size(keys)));
        if (action < int(std::size(targets))) {
            QWidget *target = targets[action];
            // Clicks go through the widgets, so a disabled control ignores
            // them just as it would for a user.
            QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center(), 0);
        } else {
            const Key &key = keys[action - int(std::size(targets))];
            QTest::keyClick(key.target, key.key, key.modifiers);
        }
        switch (below(4)) {
        case 0:
            break; // a burst: the next action follows at once
        case 1:
            QCoreApplication::processEvents();
            break;
        default:
            QTest::qWait(below(30));
        }

        bool ok = true;
        const auto parsed = [&ok](QLineEdit *edit) {
            try {
                const double v = double(StrToFloat(edit->text()));
                ok = ok && FloatToStr(v) == edit->text();
                return v;
            } catch (const EConvertError &) {
                ok = false;
                return 0.0;
            }
        };
        const double from = parsed(form->Afrom), to = parsed(form->Ato);
        QVERIFY2(ok,
                 qPrintable(QStringLiteral("unreadable interval after action %1: %2; %3")
                                .arg(k)
                                .arg(form->Afrom->text(), form->Ato->text())));
        QVERIFY2(-1 <= from && from <= to && to <= 1,
                 qPrintable(QStringLiteral("interval [%1; %2] after action %3").arg(from).arg(to).arg(k)));
        QCOMPARE(form->StartStopButton->text(),
                 probe.Drawing() ? QStringLiteral("Остановить") : QStringLiteral("Рисовать"));
        QCOMPARE(form->UpDownAfrom->isEnabled(), !probe.Drawing());
        QVERIFY(form->QButton1->isEnabled() && form->StartStopButton->isEnabled());
        ++watchdog.progress;
    }
    form->close();
    form.reset(); // closes at a random moment of the animation
    ++watchdog.progress;
}

QTEST_MAIN(TestStress)
#include "tst_stress.moc"
