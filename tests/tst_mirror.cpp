// The window as the web page's mirror shows it to screen readers, offscreen:
// what each element says and where it lies, what is said after each action,
// and the page's clicks and focus handed back to the window.
#include "Dialogue.h"
#include "FormProbe.h"
#include "LocaleText.h"
#include "PictureBox.h"
#include "QtTexts.h"
#include "ReaderMirror.h"
#include "RichEdit.h"
#include "UpDown.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QtGui/private/qguiapplication_p.h>
#include <functional>
#include <memory>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

using namespace Kavlin;

class TestMirror : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void view();
    void valuesFollow();
    void said_data();
    void said();
    void pressAsClick_data();
    void pressAsClick();
    void pressesWhileDrawing();
    void staleInterface();
    void onlyWhatThePageShows();
    void focusBothWays();

private:
    TMirrorView Latest() const;
    TMirrorNode Node(const QString &name) const;
    QAccessible::Id Id(QWidget *control) const;
    void Act(const QString &action);

    std::unique_ptr<TForm1> form;
    TReaderMirror *mirror = nullptr;
    std::unique_ptr<QSignalSpy> updates;
};

void TestMirror::initTestCase()
{
    QVERIFY(InstallQtTexts(*qApp));
    // As the web build does: no platform bridge turns readers' events on.
    QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(true);
    QVERIFY(QAccessible::isActive());
}

void TestMirror::init()
{
    form = std::make_unique<TForm1>();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    mirror = new TReaderMirror(form.get());
    updates = std::make_unique<QSignalSpy>(mirror, &TReaderMirror::Updated);
    QTRY_COMPARE(updates->count(), 1);
}

void TestMirror::cleanup()
{
    updates.reset();
    form.reset();
}

TMirrorView TestMirror::Latest() const
{
    return updates->last().at(0).value<TMirrorView>();
}

TMirrorNode TestMirror::Node(const QString &name) const
{
    for (const TMirrorNode &n : Latest().Nodes) {
        if (n.Name == name)
            return n;
    }
    return {};
}

QAccessible::Id TestMirror::Id(QWidget *control) const
{
    return QAccessible::uniqueId(QAccessible::queryAccessibleInterface(control));
}

void TestMirror::view()
{
    // Every control a reader meets, in reading order, each over its
    // control's rectangle; the texts and descriptions are those the
    // desktop's readers get.
    const TMirrorView view = Latest();
    QCOMPARE(view.Window.size(), form->size());
    QStringList seen;
    for (const TMirrorNode &n : view.Nodes) {
        auto *control = qobject_cast<QWidget *>(QAccessible::accessibleInterface(n.Id)->object());
        QVERIFY(control);
        QString line = n.Parent ? QStringLiteral("  ") : QString();
        line += QStringLiteral("%1 %2 \"%3\"").arg(control->objectName(), n.Role, n.Name);
        if (!n.ValueText.isEmpty())
            line += QStringLiteral(" %1 (%2 in %3…%4)").arg(n.ValueText).arg(n.Value).arg(n.Lowest).arg(n.Highest);
        if (!n.Text.isEmpty() && n.Role.isEmpty() && !qobject_cast<RichEdit *>(control))
            line += u' ' + n.Text;
        seen << line;
        QCOMPARE(n.Place, QRect(control->mapTo(form.get(), QPoint()), control->size()));
        QCOMPARE(n.Focusable, bool(control->focusPolicy() & Qt::TabFocus));
        QVERIFY(!n.Disabled);
        QAccessibleInterface *desktop = QAccessible::queryAccessibleInterface(control);
        const QString description = desktop->text(QAccessible::Description);
        QCOMPARE(n.Description, description == n.Name ? QString() : description);
        if (auto *box = qobject_cast<RichEdit *>(control))
            QCOMPARE(n.Text, box->document()->toPlainText());
    }
    const QStringList expected{
        "GroupBoxU group \"Вид функции\"",
        "  Label_FunctionType  \"\" U(ω) = a₂ω² + (1 − a₂)ω",
        "GroupBoxR group \"Точность\"",
        "  LabelRho  \"\" ρ=",
        "  Label_Precision  \"\" " + loc("0,5"),
        "GroupBoxA group \"Множество a\"",
        "  Afrom spinbutton \"a₂ от\" -1 (-1 in -1…1)",
        "  Ato spinbutton \"a₂ до\" 1 (1 in -1…1)",
        "UtilLeftImage1 img \"График функции полезности\"",
        "UtilRightImage1 img \"График функции ожидаемой полезности\"",
        "QDescr  \"Описание\"",
        "QQuest  \"Вопрос\"",
        "StartStopButton button \"Рисовать\"",
        "QButton1 button \"Я сразу пойду пешком\"",
        "QButton2 button \"Понадеюсь на автобус\"",
        "QButton3 button \"Изменить вопрос\"",
    };
    QCOMPARE(seen, expected);
    QCOMPARE(Node(QStringLiteral("Я сразу пойду пешком")).Description,
             form->QDescr->Text().replace(u'\r', u' ') + u'\n' + form->QQuest->Text());
    QCOMPARE(Node(QStringLiteral("Изменить вопрос")).Description,
             QStringLiteral("Изменить форулировку вопроса (Ctrl+D)"));
}

void TestMirror::valuesFollow()
{
    // An arrow moves the spin button's value; while the graphs are drawn
    // the button that stops them is named so.
    QTest::mouseClick(form->UpDownAfrom->NextButton(), Qt::LeftButton);
    QTRY_COMPARE(Node(QStringLiteral("a₂ от")).ValueText, loc("-0,95"));
    QCOMPARE(Node(QStringLiteral("a₂ от")).Value, -0.95);
    QTest::mouseClick(form->StartStopButton, Qt::LeftButton);
    QTRY_COMPARE(Node(QStringLiteral("Остановить")).Role, QStringLiteral("button"));
}

void TestMirror::Act(const QString &action)
{
    // Each as a person does it, on the window itself or through the page.
    if (action == u"walk")
        QTest::mouseClick(form->QButton1, Qt::LeftButton);
    else if (action == u"bus")
        QTest::mouseClick(form->QButton2, Qt::LeftButton);
    else if (action == u"switch")
        QTest::mouseClick(form->QButton3, Qt::LeftButton);
    else if (action == u"Ctrl+D")
        QTest::keyClick(form->QButton1, Qt::Key_D, Qt::ControlModifier);
    else if (action == u"Ctrl+Z")
        QTest::keyClick(form->QButton1, Qt::Key_Z, Qt::ControlModifier);
    else if (action == u"Ctrl+Y")
        QTest::keyClick(form->QButton1, Qt::Key_Y, Qt::ControlModifier);
    else if (action == u"arrow")
        QTest::mouseClick(form->UpDownAto->PrevButton(), Qt::LeftButton);
    else if (action == u"Up")
        QTest::keyClick(form->Afrom, Qt::Key_Up);
    else if (action == u"mirror walk")
        mirror->Press(Id(form->QButton1));
    else if (action == u"mirror switch")
        mirror->Press(Id(form->QButton3));
    else
        QFAIL(qPrintable(action));
}

void TestMirror::said_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("said");
    QTest::newRow("walk") << QStringList() << "walk" << true;
    QTest::newRow("bus") << QStringList() << "bus" << true;
    // At [0; 1] the two questions differ (at the start they read alike).
    QTest::newRow("switch") << QStringList{"bus"} << "switch" << true;
    QTest::newRow("Ctrl+D") << QStringList{"bus"} << "Ctrl+D" << true;
    QTest::newRow("undo") << QStringList{"walk"} << "Ctrl+Z" << true;
    QTest::newRow("redo") << QStringList{"walk", "Ctrl+Z"} << "Ctrl+Y" << true;
    QTest::newRow("undo of an arrow") << QStringList{"arrow"} << "Ctrl+Z" << true;
    QTest::newRow("arrow") << QStringList() << "arrow" << false;
    QTest::newRow("Up key") << QStringList() << "Up" << false;
    QTest::newRow("mirror walk") << QStringList() << "mirror walk" << true;
    QTest::newRow("mirror switch") << QStringList{"bus"} << "mirror switch" << true;
}

void TestMirror::said()
{
    // The new question is said once, after an answer, an undo, a redo or a
    // switch; after an arrow the bound's value changes and nothing is said.
    QFETCH(QStringList, before);
    QFETCH(QString, action);
    QFETCH(bool, said);
    form->Afrom->setFocus();
    for (const QString &a : before)
        Act(a);
    QCoreApplication::processEvents(); // the batch they made shown
    const QString question = Node(QStringLiteral("Я сразу пойду пешком")).Description;
    const QString bound = Node(QStringLiteral("a₂ от")).ValueText + Node(QStringLiteral("a₂ до")).ValueText;
    updates->clear();
    Act(action);
    QTRY_COMPARE(updates->count(), 1);
    QCoreApplication::processEvents();
    QCOMPARE(updates->count(), 1);
    const TMirrorView view = Latest();
    const QString now = Node(QStringLiteral("Я сразу пойду пешком")).Description;
    QCOMPARE(view.Said, said ? now : QString());
    if (said)
        QVERIFY(now != question);
    else
        QVERIFY(Node(QStringLiteral("a₂ от")).ValueText + Node(QStringLiteral("a₂ до")).ValueText != bound);
}

void TestMirror::pressAsClick_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("drawing");
    for (const char *b : {"QButton1", "QButton2", "QButton3", "StartStopButton"}) {
        QTest::newRow(b) << b << false;
        QTest::newRow((b + std::string(" while drawing")).c_str()) << b << true;
    }
}

void TestMirror::pressAsClick()
{
    // A press through the mirror does what a click does: the same texts,
    // the same focus, the same animation and the same step to undo.
    QFETCH(QString, button);
    QFETCH(bool, drawing);
    auto clicked = std::make_unique<TForm1>();
    clicked->show();
    QVERIFY(QTest::qWaitForWindowExposed(clicked.get()));
    for (TForm1 *f : {form.get(), clicked.get()}) {
        QTest::mouseClick(f->QButton2, Qt::LeftButton);
        f->Afrom->setFocus();
        if (drawing)
            f->StartStopButtonClick();
    }
    QCoreApplication::processEvents();
    mirror->Press(Id(form->findChild<QWidget *>(button)));
    QTest::mouseClick(clicked->findChild<QWidget *>(button), Qt::LeftButton);
    FormProbe pressed(*form), reference(*clicked);
    const auto state = [](TForm1 &f) {
        return QStringList{f.Afrom->text(),           f.Ato->text(),
                           f.Label_Precision->text(), f.QQuest->Text(),
                           f.StartStopButton->text(), f.focusWidget()->objectName()};
    };
    for (int step = 0; step < 3; ++step) {
        QCOMPARE(state(*form), state(*clicked));
        QCOMPARE(pressed.Drawing(), reference.Drawing());
        QCOMPARE(pressed.AreaDirty(), reference.AreaDirty());
        pressed.Undo();
        reference.Undo();
    }
}

void TestMirror::pressesWhileDrawing()
{
    // Presses through the mirror in a row, none waiting for the last to be
    // painted, among clicks, with the graphs drawn: each is one step of
    // the dialogue, none lost or doubled, and each can be undone.
    form->StartStopButtonClick();
    QVERIFY(FormProbe(*form).Drawing());
    TDialogue reference;
    const auto walk = [&] {
        mirror->Press(Id(form->QButton1));
        reference.Walk();
    };
    const auto bus = [&] {
        QTest::mouseClick(form->QButton2, Qt::LeftButton);
        reference.Bus();
    };
    const auto swap = [&] {
        mirror->Press(Id(form->QButton3));
        reference.SwitchQuestion();
    };
    const std::vector<std::function<void()>> steps{walk, walk, bus, swap, walk, bus, bus, walk};
    for (const auto &step : steps)
        step();
    FormProbe probe(*form);
    QCOMPARE(probe.Dialogue().Interval().FromText(), reference.Interval().FromText());
    QCOMPARE(probe.Dialogue().Interval().ToText(), reference.Interval().ToText());
    QCOMPARE(probe.QuestionNo(), reference.QuestionNo());
    QVERIFY(probe.Drawing());
    for (int i = 0; i < 8; ++i)
        probe.Undo();
    QCOMPARE(probe.Dialogue().Interval().FromText(), loc("-1"));
    QCOMPARE(probe.Dialogue().Interval().ToText(), loc("1"));
    QCOMPARE(probe.QuestionNo(), 1);
}

namespace {

// An interface that says it is no longer valid.
class TStale : public QAccessibleWidget
{
public:
    using QAccessibleWidget::QAccessibleWidget;
    bool isValid() const override { return false; }
};

// The control to leave so at the next event.
QPointer<QWidget> StaleNext;

} // namespace

void TestMirror::staleInterface()
{
    // A listener before the mirror (a platform bridge's) may leave a
    // control's interface invalid for a moment, while the mirror gets an
    // event: the page is shown the window once the control is live again,
    // never without it, and the new question said once.
    updates.reset();
    delete mirror;
    const QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler([](QAccessibleEvent *) {
        QWidget *control = StaleNext;
        if (!control)
            return;
        StaleNext = nullptr;
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(QAccessible::queryAccessibleInterface(control)));
        const QAccessible::Id stale = QAccessible::registerAccessibleInterface(new TStale(control));
        QTimer::singleShot(0, [stale] { QAccessible::deleteAccessibleInterface(stale); });
    });
    mirror = new TReaderMirror(form.get());
    updates = std::make_unique<QSignalSpy>(mirror, &TReaderMirror::Updated);
    QTRY_COMPARE(updates->count(), 1);
    const QString before = Node(QStringLiteral("Я сразу пойду пешком")).Description;
    updates->clear();
    StaleNext = form->QButton1;
    Act(QStringLiteral("walk"));
    QVERIFY(!StaleNext);
    const QString question = QAccessible::queryAccessibleInterface(form->QButton1)->text(QAccessible::Description);
    QVERIFY(question != before);
    QTRY_COMPARE(updates->count(), 1);
    QCOMPARE(Latest().Said, question);
    QCOMPARE(Node(QStringLiteral("Я сразу пойду пешком")).Description, question);
    QCoreApplication::processEvents();
    QCOMPARE(updates->count(), 1);
    delete mirror;
    QAccessible::installUpdateHandler(previous);
}

void TestMirror::onlyWhatThePageShows()
{
    // The page hands back ids; one the page was not shown (a control
    // hidden from readers, the arrows, a stale or a made-up one) moves
    // nothing.
    const QString before = form->QQuest->Text() + form->Afrom->text();
    QWidget *focus = QApplication::focusWidget();
    for (QWidget *hidden :
         {static_cast<QWidget *>(form->QImage), static_cast<QWidget *>(form->UpDownAfrom->NextButton())}) {
        mirror->Press(Id(hidden));
        mirror->Focus(Id(hidden));
    }
    mirror->Press(0);
    mirror->Press(Id(form->QButton1) + 100000);
    QCOMPARE(form->QQuest->Text() + form->Afrom->text(), before);
    QCOMPARE(QApplication::focusWidget(), focus);
}

void TestMirror::focusBothWays()
{
    // The page's focus to an element moves Qt's to its control, with the
    // frame of keyboard focus; Tab in the window moves the view's focus on.
    mirror->Focus(Id(form->Ato));
    QCOMPARE(QApplication::focusWidget(), form->Ato);
    QVERIFY(form->testAttribute(Qt::WA_KeyboardFocusChange));
    QTRY_COMPARE(Latest().Focus, Id(form->Ato));
    QTest::keyClick(form->Ato, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form->QButton1);
    QTRY_COMPARE(Latest().Focus, Id(form->QButton1));
    // A control that takes no focus keeps it where it is.
    mirror->Focus(Id(form->QButton3));
    QCOMPARE(QApplication::focusWidget(), form->QButton1);
    // The page's focus coming back to where Qt's already is changes nothing.
    updates->clear();
    mirror->Focus(Id(form->QButton1));
    QCoreApplication::processEvents();
    QCOMPARE(updates->count(), 0);
}

QTEST_MAIN(TestMirror)
#include "tst_mirror.moc"
