// The main window offscreen: layout, start-up texts, the interval arrows,
// the answers, the question boxes' emphasis and the lamp.
#include "FormLayout.h"
#include "FormProbe.h"
#include "LocaleText.h"
#include "NumText.h"
#include "PictureBox.h"
#include "QtTexts.h"
#include "Question.h"
#include "Readers.h"
#include "RichEdit.h"

#include <QAccessible>
#include <QApplication>
#include <QGlyphRun>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <cmath>

using namespace Kavlin;

class TestForm : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void windowAndClientSize();
    void geometry_data();
    void geometry();
    void scrollBarsOnlyWhenSmaller();
    void tabOrder();
    void readOnlyInterval();
    void keyboardKeepsFocus();
    void keysAsClicks_data();
    void keysAsClicks();
    void readerCommands_data();
    void readerCommands();
    void focusVisible_data();
    void focusVisible();
    void readerTree();
    void boundCharacters_data();
    void boundCharacters();
    void darkPalette();
    void lightPaletteIsQtsOwn();
    void groundsStayLight_data();
    void groundsStayLight();
    void paletteWhileBuilding();
    void qtTextsInRussian_data();
    void qtTextsInRussian();
    void hints_data();
    void hints();
    void startTexts();

    void fortyPressesUp();
    void limits_data();
    void limits();
    void boundMeetsFiveDecimals_data();
    void boundMeetsFiveDecimals();
    void arrowKeys_data();
    void arrowKeys();

    void answers_data();
    void answers();
    void firstAnswerCases();
    void singlePointStays();
    void focusStaysPut_data();
    void focusStaysPut();
    void oneChangePerComposition_data();
    void oneChangePerComposition();
    void answersDescribeTheQuestion_data();
    void answersDescribeTheQuestion();
    void switchByImageOrButton();
    void doubleClickSwitchesOnce_data();
    void doubleClickSwitchesOnce();
    void glyphBesideCaption_data();
    void glyphBesideCaption();

    void undoRedo_data();
    void undoRedo();
    void undoKeysAnywhere_data();
    void undoKeysAnywhere();
    void undoWhileDrawing();

    void emphasisInBoxes_data();
    void emphasisInBoxes();
    void questionPlainAfterClicks_data();
    void questionPlainAfterClicks();
    void questionFitsItsBoxes_data();
    void questionFitsItsBoxes();

    void lampCycle();
    void lampUnaffectedByDialogue();
    void lampTimerTicks();

private:
    void press(UpDown *u, TUDBtnType b) { b == btNext ? u->PressNext() : u->PressPrev(); }
    void answer(const QString &sequence); // 'w' walk, 'b' bus
    // 'w' walk, 'b' bus, 'q' switch the question, 'f'/'F' a₂ от up/down,
    // 't'/'T' a₂ до up/down, 'z' Ctrl+Z, 'y' Ctrl+Y, 'Y' Ctrl+Shift+Z
    static void play(TForm1 &f, const QString &actions);
    static QStringList visibleState(TForm1 &f);
    void activate();
    std::unique_ptr<TForm1> form;
};

void TestForm::initTestCase()
{
    QVERIFY(InstallQtTexts(*qApp)); // as the program does at start
}

void TestForm::init()
{
    form = std::make_unique<TForm1>();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
}

void TestForm::cleanup()
{
    form.reset();
}

void TestForm::answer(const QString &sequence)
{
    for (const QChar c : sequence)
        QTest::mouseClick(c == u'w' ? form->QButton1 : form->QButton2, Qt::LeftButton);
}

void TestForm::activate()
{
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
}

void TestForm::play(TForm1 &f, const QString &actions)
{
    for (const QChar c : actions) {
        QWidget *const focused = QApplication::focusWidget() ? QApplication::focusWidget() : &f;
        switch (c.unicode()) {
        case u'w':
            QTest::mouseClick(f.QButton1, Qt::LeftButton);
            break;
        case u'b':
            QTest::mouseClick(f.QButton2, Qt::LeftButton);
            break;
        case u'q':
            QTest::mouseClick(f.QButton3, Qt::LeftButton);
            break;
        case u'f':
            f.UpDownAfrom->PressNext();
            break;
        case u'F':
            f.UpDownAfrom->PressPrev();
            break;
        case u't':
            f.UpDownAto->PressNext();
            break;
        case u'T':
            f.UpDownAto->PressPrev();
            break;
        case u'z':
            QTest::keyClick(focused, Qt::Key_Z, Qt::ControlModifier);
            break;
        case u'y':
            QTest::keyClick(focused, Qt::Key_Y, Qt::ControlModifier);
            break;
        case u'Y':
            QTest::keyClick(focused, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
            break;
        default:
            QFAIL("unknown action");
        }
    }
}

// Everything the user sees of the dialogue, emphasis included, and the
// halves the next answer would keep.
QStringList TestForm::visibleState(TForm1 &f)
{
    FormProbe probe(f);
    return {f.Afrom->text(),
            f.Ato->text(),
            f.Label_Precision->text(),
            f.QDescr->document()->toHtml(),
            f.QQuest->document()->toHtml(),
            f.StartStopButton->text(),
            QString::number(probe.QuestionNo()),
            QString::number(probe.Question().WalkTo, 'g', 17) + u';'
                + QString::number(probe.Question().BusFrom, 'g', 17),
            QString::number(probe.Question().SurePoint, 'g', 17)};
}

void TestForm::windowAndClientSize()
{
    QCOMPARE(form->windowTitle(), QStringLiteral("Kavlin double"));
    QCOMPARE(form->size(), QSize(FormLayout::ClientWidth, FormLayout::ClientHeight));
}

void TestForm::geometry_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("bounds");
    QTest::addColumn<bool>("sizesItself");
    for (const FormLayout::TPlace &p : FormLayout::Places)
        QTest::newRow(p.Name) << QString::fromLatin1(p.Name) << QString::fromLatin1(p.Parent)
                              << QRect(p.Left, p.Top, p.Width, p.Height) << p.SizesItself;
}

void TestForm::geometry()
{
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QRect, bounds);
    QFETCH(bool, sizesItself);
    auto *w = form->findChild<QWidget *>(name);
    QVERIFY(w);
    if (!parent.isEmpty())
        QCOMPARE(w->parentWidget()->objectName(), parent);
    if (sizesItself) {
        QCOMPARE(w->pos(), bounds.topLeft());
        QCOMPARE(w->size(), w->sizeHint());
    } else {
        QCOMPARE(w->geometry(), bounds);
    }
}

void TestForm::scrollBarsOnlyWhenSmaller()
{
    // Not even in the first frame: a window just shown, before any event
    // reaches it, has none to hide.
    TForm1 fresh;
    fresh.show();
    QScrollArea *first = FormProbe(fresh).Scroller();
    QVERIFY(!first->horizontalScrollBar()->isVisible());
    QVERIFY(!first->verticalScrollBar()->isVisible());

    QScrollArea *scroller = FormProbe(*form).Scroller();
    QVERIFY(!scroller->horizontalScrollBar()->isVisible());
    QVERIFY(!scroller->verticalScrollBar()->isVisible());
    form->resize(600, 400);
    QTRY_VERIFY(scroller->horizontalScrollBar()->isVisible());
    QVERIFY(scroller->verticalScrollBar()->isVisible());
    form->resize(1000, 700);
    QTRY_VERIFY(!scroller->horizontalScrollBar()->isVisible());
    QVERIFY(!scroller->verticalScrollBar()->isVisible());
    QCOMPARE(scroller->widget()->pos(), QPoint(0, 0)); // extra space stays right and below
}

void TestForm::tabOrder()
{
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    form->Afrom->setFocus();
    const QList<QWidget *> expected{form->Ato, form->QButton1, form->QButton2, form->StartStopButton, form->Afrom};
    for (QWidget *next : expected) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }
}

void TestForm::readOnlyInterval()
{
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    form->Afrom->setFocus();
    form->Afrom->selectAll();
    QTest::keyClicks(form->Afrom, "123");
    QTest::keyClick(form->Afrom, Qt::Key_Backspace);
    QCOMPARE(form->Afrom->text(), QStringLiteral("-1"));
    QCOMPARE(form->Afrom->selectedText(), QStringLiteral("-1"));
}

void TestForm::keyboardKeepsFocus()
{
    // A button disabled while its own handler runs gets the focus back, so a
    // second press of the space bar answers again instead of moving on.
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    form->QButton2->setFocus();
    QTest::keyClick(form->QButton2, Qt::Key_Space);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCOMPARE(QApplication::focusWidget(), form->QButton2);
    QCOMPARE(form->Afrom->text() + u';' + form->Ato->text(), loc("0,5;1"));

    form->StartStopButton->setFocus();
    QTest::keyClick(form->StartStopButton, Qt::Key_Space);
    QCOMPARE(QApplication::focusWidget(), form->StartStopButton);
    QTest::keyClick(form->StartStopButton, Qt::Key_Space);
    QCOMPARE(form->StartStopButton->text(), QStringLiteral("Рисовать"));
    QCOMPARE(QApplication::focusWidget(), form->StartStopButton);
}

void TestForm::keysAsClicks_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("clicked"); // the control whose click does the same; none: nothing happens
    QTest::addColumn<bool>("drawing");
    const int none = Qt::NoModifier, keypad = Qt::KeypadModifier, ctrl = Qt::ControlModifier;
    QTest::newRow("Enter on walk") << "QButton1" << int(Qt::Key_Return) << none << "QButton1" << false;
    // The keypad's Enter is Orca's "Where am I".
    QTest::newRow("keypad Enter on walk presses nothing") << "QButton1" << int(Qt::Key_Enter) << keypad << "" << false;
    QTest::newRow("Enter on bus") << "QButton2" << int(Qt::Key_Return) << none << "QButton2" << false;
    QTest::newRow("space on bus") << "QButton2" << int(Qt::Key_Space) << none << "QButton2" << false;
    QTest::newRow("keypad Enter on bus while drawing presses nothing")
        << "QButton2" << int(Qt::Key_Enter) << keypad << "" << true;
    QTest::newRow("Enter on Рисовать") << "StartStopButton" << int(Qt::Key_Return) << none << "StartStopButton"
                                       << false;
    QTest::newRow("keypad Enter on Остановить presses nothing")
        << "StartStopButton" << int(Qt::Key_Enter) << keypad << "" << true;
    QTest::newRow("Ctrl+D in a₂ от") << "Afrom" << int(Qt::Key_D) << ctrl << "QButton3" << false;
    QTest::newRow("Ctrl+D on walk") << "QButton1" << int(Qt::Key_D) << ctrl << "QButton3" << false;
    QTest::newRow("Ctrl+D in the description") << "QDescr" << int(Qt::Key_D) << ctrl << "QButton3" << false;
    QTest::newRow("Ctrl+D while drawing") << "StartStopButton" << int(Qt::Key_D) << ctrl << "QButton3" << true;
    QTest::newRow("Enter in a₂ до presses nothing") << "Ato" << int(Qt::Key_Return) << none << "" << false;
}

void TestForm::keysAsClicks()
{
    // A key on the focused control does what a click does, down to the undo
    // history and the animation's restart.
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, clicked);
    QFETCH(bool, drawing);
    auto clickedForm = std::make_unique<TForm1>();
    clickedForm->show();
    for (TForm1 *f : {form.get(), clickedForm.get()}) {
        QTest::mouseClick(f->QButton2, Qt::LeftButton); // [0; 1]: the two questions differ
        if (drawing)
            f->StartStopButtonClick();
    }
    const QStringList before = visibleState(*form);
    activate();
    auto *w = form->findChild<QWidget *>(focus);
    w->setFocus();
    QTest::keyClick(w, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    if (!clicked.isEmpty())
        QTest::mouseClick(clickedForm->findChild<QWidget *>(clicked), Qt::LeftButton);
    QCOMPARE(visibleState(*form) != before, !clicked.isEmpty());
    FormProbe keyed(*form), reference(*clickedForm);
    for (int step = 0; step < 2; ++step) {
        QCOMPARE(visibleState(*form), visibleState(*clickedForm));
        QCOMPARE(keyed.Drawing(), reference.Drawing());
        QCOMPARE(keyed.AreaDirty(), reference.AreaDirty());
        QCOMPARE(keyed.Area().Count, reference.Area().Count);
        keyed.Undo();
        reference.Undo();
    }
}

void TestForm::readerCommands_data()
{
    QTest::addColumn<int>("held"); // pressed first: a screen reader's modifier
    QTest::addColumn<bool>("letGo"); // and released before the key
    QTest::addColumn<int>("key"); // on the walk button
    QTest::addColumn<bool>("presses");
    const int caps = Qt::Key_CapsLock, insert = Qt::Key_Insert, enter = Qt::Key_Return, space = Qt::Key_Space;
    QTest::newRow("Caps Lock+Enter: Orca's laptop Where am I") << caps << false << enter << false;
    QTest::newRow("Caps Lock+space") << caps << false << space << false;
    QTest::newRow("Insert+space: Orca's preferences") << insert << false << space << false;
    QTest::newRow("Enter after Caps Lock") << caps << true << enter << true;
    QTest::newRow("space after Insert") << insert << true << space << true;
}

void TestForm::readerCommands()
{
    // A key pressed while a screen reader's modifier is held is the
    // reader's, also where the reader answers late and Qt's accessibility
    // bridge hands the keys to the window once the modifier is up again.
    QFETCH(int, held);
    QFETCH(bool, letGo);
    QFETCH(int, key);
    QFETCH(bool, presses);
    struct LateBridge : QObject // holds back every key, as Qt's bridge does, and hands on copies
    {
        QList<std::pair<QPointer<QObject>, QKeyEvent *>> Held;
        bool eventFilter(QObject *o, QEvent *e) override
        {
            if ((e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease) || !e->spontaneous())
                return false;
            const auto *k = static_cast<QKeyEvent *>(e);
            Held.append({o,
                         new QKeyEvent(k->type(), k->key(), k->modifiers(), k->nativeScanCode(), k->nativeVirtualKey(),
                                       k->nativeModifiers(), k->text(), k->isAutoRepeat())});
            return true;
        }
    } bridge;
    struct Program : QObject // the program shows every event to its readers' keys first
    {
        TReaderKeys Keys;
        bool eventFilter(QObject *, QEvent *e) override
        {
            Keys.Note(e);
            return false;
        }
    } program;
    qApp->installEventFilter(&bridge);
    qApp->installEventFilter(&program); // the later, the earlier it runs
    activate();
    form->QButton1->setFocus();
    const QStringList before = visibleState(*form);
    QTest::keyPress(form->QButton1, Qt::Key(held));
    if (letGo)
        QTest::keyRelease(form->QButton1, Qt::Key(held));
    QTest::keyClick(form->QButton1, Qt::Key(key));
    if (!letGo)
        QTest::keyRelease(form->QButton1, Qt::Key(held));
    qApp->removeEventFilter(&program);
    qApp->removeEventFilter(&bridge);
    QCOMPARE(bridge.Held.size(), 4);
    for (const auto &[receiver, event] : std::as_const(bridge.Held))
        QCoreApplication::postEvent(receiver, event);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(visibleState(*form) != before, presses);
    QCOMPARE(QApplication::focusWidget(), form->QButton1);
}

void TestForm::focusVisible_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("key"); // what the keyboard user then does there
    // Windows: a style whose frames look the same with and without the focus
    for (const char *style : {"Fusion", "Windows"}) {
        const auto row = [style](const char *control, Qt::Key key) {
            QTest::addRow("%s, %s", style, control) << style << control << int(key);
        };
        row("Afrom", Qt::Key_Up);
        row("Ato", Qt::Key_Down);
        row("QButton1", Qt::Key_Return);
        row("QButton2", Qt::Key_Space);
        row("StartStopButton", Qt::Key_Space);
        row("QDescr", Qt::Key_Right);
        row("QQuest", Qt::Key_End);
    }
}

void TestForm::focusVisible()
{
    // Every control that takes the focus shows that it has it, also after
    // its key did its work.
    QFETCH(QString, style);
    QFETCH(QString, control);
    QFETCH(int, key);
    const QString oldStyle = QApplication::style()->name();
    const int flashTime = QApplication::cursorFlashTime();
    const auto restore = qScopeGuard([&] {
        QApplication::setStyle(oldStyle);
        QApplication::setCursorFlashTime(flashTime);
    });
    QApplication::setStyle(style);
    QApplication::setCursorFlashTime(0); // a text cursor that does not blink away
    form = std::make_unique<TForm1>();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    activate();

    // Reached as a keyboard user reaches it: by Tab, or the text boxes,
    // which are no tab stops, by a click.
    auto *w = form->findChild<QWidget *>(control);
    if (w->focusPolicy() & Qt::TabFocus) {
        w->setFocus();
        QTest::keyClick(w, Qt::Key_Backtab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    } else {
        QTest::mouseClick(static_cast<RichEdit *>(w)->viewport(), Qt::LeftButton, {}, QPoint(30, 8));
    }
    QCOMPARE(QApplication::focusWidget(), w);
    QTest::keyClick(w, Qt::Key(key));
    QCOMPARE(QApplication::focusWidget(), w);
    const QRect area(w->mapTo(form.get(), QPoint()), w->size());
    const QImage focused = form->grab(area).toImage();
    form->setFocus();
    QVERIFY(!w->hasFocus());
    QVERIFY(form->grab(area).toImage() != focused);
}

void TestForm::readerTree()
{
    // What a screen reader meets, depth first, in the window's reading order
    // (row by row, each row from the left): the named controls in their
    // groups, and nothing else (no pieces of composed captions, no frames,
    // no scroll parts, no lamp). The bounds and the question boxes are
    // read-only text.
    const auto roleName = [](QAccessible::Role role) {
        return QString::fromLatin1(QMetaEnum::fromType<QAccessible::Role>().valueToKey(role));
    };
    QStringList seen;
    const auto walk = [&](QAccessibleInterface *node, int depth, const auto &self) -> void {
        seen << QString(2 * depth, u' ') + roleName(node->role()) + u' ' + node->text(QAccessible::Name);
        if (node->role() == QAccessible::EditableText) {
            QVERIFY2(node->state().readOnly && !node->state().editable, qPrintable(seen.last()));
            QVERIFY(node->textInterface());
            QVERIFY(!node->editableTextInterface());
        }
        for (int i = 0; i < node->childCount(); ++i) {
            QAccessibleInterface *child = node->child(i);
            QVERIFY(child);
            QCOMPARE(child->parent(), node);
            QCOMPARE(node->indexOfChild(child), i);
            self(child, depth + 1, self);
        }
    };
    QAccessibleInterface *window = QAccessible::queryAccessibleInterface(form.get());
    QCOMPARE(window->parent(), QAccessible::queryAccessibleInterface(qApp));
    walk(window, 0, walk);
    const QStringList expected{
        "Window Kavlin double",
        "  Grouping Вид функции",
        "    StaticText U(ω) = a₂ω² + (1 − a₂)ω",
        "  Grouping Точность",
        "    StaticText ρ=",
        "    StaticText " + loc("0,5"),
        "  Grouping Множество a",
        "    EditableText a₂ от",
        "    Button a₂ от: больше",
        "    Button a₂ от: меньше",
        "    EditableText a₂ до",
        "    Button a₂ до: больше",
        "    Button a₂ до: меньше",
        "  Graphic График функции полезности",
        "  Graphic График функции ожидаемой полезности",
        "  EditableText Описание",
        "  EditableText Вопрос",
        "  Button Рисовать",
        "  Button Я сразу пойду пешком",
        "  Button Понадеюсь на автобус",
        "  Button Изменить вопрос",
    };
    QCOMPARE(seen, expected);

    // The question boxes read as their text, emphasis included.
    QAccessibleTextInterface *quest = QAccessible::queryAccessibleInterface(form->QQuest)->textInterface();
    QCOMPARE(quest->text(0, quest->characterCount()), form->QQuest->Text());
    int start = 0, end = 0;
    QVERIFY(quest->attributes(QuestTitleRun.Start, &start, &end).contains(QStringLiteral("font-weight:bold")));
    QCOMPARE(start, QuestTitleRun.Start);
    QCOMPARE(end, QuestTitleRun.Start + QuestTitleRun.Length);
}

void TestForm::boundCharacters_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<QString>("actions"); // played first
    QTest::addColumn<QString>("bound");
    QTest::addColumn<QList<QRect>>("cells"); // each character's, in the edit
    // The text two pixels inside the edit, as QLineEdit sets it in every
    // style (Fusion's frame is one pixel wide, the Windows style's two), its
    // line centred in the edit's height. A comma and a full stop are alike
    // wide in this face.
    for (const char *style : {"Fusion", "Windows"}) {
        QTest::addRow("%s, -1", style) << style << ""
                                       << "Afrom" << QList<QRect>{QRect(2, 3, 4, 12), QRect(6, 3, 6, 12)};
        QTest::addRow("%s, 1", style) << style << ""
                                      << "Ato" << QList<QRect>{QRect(2, 3, 6, 12)};
        QTest::addRow("%s, -0,95", style) << style << "f"
                                          << "Afrom"
                                          << QList<QRect>{QRect(2, 3, 4, 12), QRect(6, 3, 6, 12), QRect(12, 3, 3, 12),
                                                          QRect(15, 3, 6, 12), QRect(21, 3, 6, 12)};
    }
}

void TestForm::boundCharacters()
{
    // Where a reader (a magnifier, Orca's flat review) finds each character
    // of a bound, and no character before the first or after the last: an
    // empty rectangle there, as Qt's own line edit gives.
    QFETCH(QString, style);
    QFETCH(QString, actions);
    QFETCH(QString, bound);
    QFETCH(QList<QRect>, cells);
    const QString oldStyle = QApplication::style()->name();
    const auto restore = qScopeGuard([&] { QApplication::setStyle(oldStyle); });
    QApplication::setStyle(style);
    form = std::make_unique<TForm1>();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    play(*form, actions);
    auto *edit = form->findChild<QLineEdit *>(bound);
    QAccessibleTextInterface *text = QAccessible::queryAccessibleInterface(edit)->textInterface();
    QCOMPARE(text->characterCount(), cells.size());
    for (int k = 0; k < cells.size(); ++k)
        QCOMPARE(text->characterRect(k), QRect(edit->mapToGlobal(cells[k].topLeft()), cells[k].size()));
    for (const int outside : {-1, int(cells.size()), int(cells.size()) + 1})
        QCOMPARE(text->characterRect(outside), QRect());
}

void TestForm::darkPalette()
{
    // A dark desktop sets the face colour of controls apart from the
    // window colour: the captions and the labels over them must lie on the
    // face colour of their boxes, as everything around them does.
    const QPalette old = QApplication::palette();
    const auto restore = qScopeGuard([&] { QApplication::setPalette(old); });
    const QColor face(0x35, 0x35, 0x35), window(0x50, 0x30, 0x60), ink(0xe0, 0xe0, 0xe0);
    QPalette dark = old;
    dark.setColor(QPalette::Button, face);
    dark.setColor(QPalette::Window, window);
    dark.setColor(QPalette::WindowText, ink);
    dark.setColor(QPalette::ButtonText, ink);
    QApplication::setPalette(dark);
    form = std::make_unique<TForm1>();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    const QImage shot = form->grab().toImage();

    const auto noWindowColour = [&](const QRect &area, const QString &what) {
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                QVERIFY2(shot.pixelColor(x, y) != window,
                         qPrintable(QStringLiteral("%1 at %2, %3").arg(what).arg(x).arg(y)));
    };
    for (QGroupBox *box : {static_cast<QGroupBox *>(form->GroupBoxU), static_cast<QGroupBox *>(form->GroupBoxA),
                           static_cast<QGroupBox *>(form->GroupBoxR)}) {
        const QFontMetrics fm(box->font());
        const QRect caption(box->mapTo(form.get(), QPoint(8, 0)),
                            QSize(fm.horizontalAdvance(box->title()), fm.height()));
        noWindowColour(caption, box->objectName());
        // the caption's leading blank, over the frame line
        QCOMPARE(shot.pixelColor(caption.left() + 1, caption.center().y()), face);
    }
    for (QWidget *label : {static_cast<QWidget *>(form->LabelA), static_cast<QWidget *>(form->Label_FunctionType),
                           static_cast<QWidget *>(form->Label_Afrom2), static_cast<QWidget *>(form->Label_Ato2)})
        noWindowColour(QRect(label->mapTo(form.get(), QPoint()), label->size()) & form->rect(), label->objectName());
}

void TestForm::lightPaletteIsQtsOwn()
{
    // The light window's colours, typed once, are those Qt gives a window
    // where no desktop sets any (as here, offscreen), in every colour the
    // question's ground and the graphs' frames are drawn with.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        for (const QPalette::ColorRole role :
             {QPalette::Window, QPalette::WindowText, QPalette::Button, QPalette::Light, QPalette::Midlight,
              QPalette::Mid, QPalette::Dark, QPalette::Shadow, QPalette::Base, QPalette::Text, QPalette::Highlight,
              QPalette::HighlightedText})
            QCOMPARE(LightPalette().color(group, role), QApplication::palette().color(group, role));
}

namespace {

// A desktop's scheme: light, midlight, dark and mid derived from the button
// colour, as a platform theme does, unless the scheme sets its own midlight
// (for the window active, and inactive).
QPalette Scheme(QColor window, QColor ink, QColor base, QColor button, QColor midlight = {},
                QColor inactiveMidlight = {})
{
    QPalette p(button, window);
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(role, ink);
    p.setColor(QPalette::Base, base);
    if (midlight.isValid())
        p.setColor(QPalette::Midlight, midlight);
    if (inactiveMidlight.isValid())
        p.setColor(QPalette::Inactive, QPalette::Midlight, inactiveMidlight);
    return p;
}

// A style whose standard palette is the dark one given: Qt's GTK3 theme on
// GNOME's dark mode makes even the Fusion style's standard palette dark.
class DarkStandard : public QProxyStyle
{
public:
    explicit DarkStandard(const QPalette &dark)
        : QProxyStyle(QStringLiteral("Fusion"))
        , Dark(dark)
    {}
    QPalette standardPalette() const override { return Dark; }

private:
    QPalette Dark;
};

} // namespace

void TestForm::groundsStayLight_data()
{
    QTest::addColumn<QPalette>("palette");
    QTest::addColumn<QString>("when"); // the palette comes: "start", "run time", "each control" (as qt6ct hands it)
    QTest::addColumn<bool>("own"); // the question reads on the palette's own ground, which it keeps
    const QPalette breezeDark =
        Scheme(QColor(32, 35, 38), QColor(252, 252, 252), QColor(20, 22, 24), QColor(41, 44, 48));
    // GNOME's dark mode through Qt's GTK3 theme, as measured; the style's
    // standard palette is the same (the style is set for this row below).
    const QPalette gtkDark = Scheme(QColor(0x32, 0x32, 0x32), QColor(0xf0, 0xf0, 0xf0), QColor(0x24, 0x24, 0x24),
                                    QColor(0x32, 0x32, 0x32), QColor(0x2a, 0x2a, 0x2a));
    // qt6ct's light schemes "airy" and "sand", whose midlight is dark;
    // "ia_ora", whose midlight is light.
    const QPalette airy = Scheme(Qt::white, Qt::black, QColor(0xc8, 0xc8, 0xc8), QColor(0xdc, 0xdc, 0xdc),
                                 QColor(0x5e, 0x5c, 0x5b), QColor(0x5e, 0x5c, 0x5b));
    const QPalette sand = Scheme(QColor(0xff, 0xff, 0xdc), Qt::black, QColor(0xff, 0xff, 0xdc),
                                 QColor(0xff, 0xff, 0xdc), QColor(0x5e, 0x5c, 0x5b));
    const QPalette iaOra = Scheme(QColor(0xef, 0xf3, 0xf7), Qt::black, QColor(0xef, 0xf3, 0xf7),
                                  QColor(0xef, 0xf3, 0xf7), QColor(0xe9, 0xe7, 0xe3));
    const QPalette inactiveDark =
        Scheme(QColor(239, 239, 239), Qt::black, Qt::white, QColor(239, 239, 239), Qt::white, QColor(0x5e, 0x5c, 0x5b));
    QTest::newRow("Fusion dark") << Scheme(QColor(53, 53, 53), Qt::white, QColor(42, 42, 42), QColor(53, 53, 53))
                                 << "start" << false;
    QTest::newRow("Breeze Dark") << breezeDark << "start" << false;
    QTest::newRow("white on black") << Scheme(Qt::black, Qt::white, Qt::black, Qt::black) << "start" << false;
    QTest::newRow("GTK3 dark, standard palette dark too") << gtkDark << "start" << false;
    QTest::newRow("airy") << airy << "start" << false;
    QTest::newRow("sand") << sand << "start" << false;
    QTest::newRow("light, dark midlight only when inactive") << inactiveDark << "start" << false;
    QTest::newRow("ia_ora, its own ground") << iaOra << "start" << true;
    QTest::newRow("Breeze Dark at run time") << breezeDark << "run time" << false;
    QTest::newRow("Breeze Dark to each control") << breezeDark << "each control" << false;
    QTest::newRow("airy to each control") << airy << "each control" << false;
    QTest::newRow("ia_ora to each control") << iaOra << "each control" << true;
}

void TestForm::groundsStayLight()
{
    // Where the question's fixed colours would not read on the ground the
    // desktop's palette gives it, the question keeps the light window's
    // ground, and the graphs not yet drawn look as on a light desktop; the
    // rest of the window follows the palette. Where they read, the
    // desktop's ground stays. So at start and at run time, also where a
    // desktop's theme hands every control the palette itself.
    QFETCH(QPalette, palette);
    QFETCH(QString, when);
    QFETCH(bool, own);
    const QPalette old = QApplication::palette();
    const QString oldStyle = QApplication::style()->name();
    const auto restore = qScopeGuard([&] {
        QApplication::setPalette(old);
        QApplication::setStyle(oldStyle);
    });
    // The question panel's ground and everything on it but the buttons,
    // and the two graphs' frames.
    const auto grounds = [](TForm1 &f) {
        QTest::mouseMove(&f, QPoint(1, 1));
        // as the window shows them, each on whatever lies under it
        const auto shown = [&f](QWidget *w, const QRect &r) {
            return f.grab(QRect(w->mapTo(&f, r.topLeft()), r.size())).toImage();
        };
        return QList<QImage>{shown(f.QPanel, QRect(2, 2, 810, 126)), shown(f.UtilLeft, f.UtilLeft->rect()),
                             shown(f.UtilRight, f.UtilRight->rect())};
    };
    play(*form, "bq"); // the time question at [0; 1]: numbers in both boxes
    const QList<QImage> light = grounds(*form);

    if (QTest::currentDataTag() == QLatin1String("GTK3 dark, standard palette dark too"))
        QApplication::setStyle(new DarkStandard(palette));
    if (when == u"start")
        QApplication::setPalette(palette);
    auto dark = std::make_unique<TForm1>();
    dark->show();
    QVERIFY(QTest::qWaitForWindowExposed(dark.get()));
    play(*dark, "bq");
    if (when != u"start")
        QApplication::setPalette(palette);
    if (when == u"each control") { // the window first, then its controls
        dark->setPalette(palette);
        for (QWidget *w : dark->findChildren<QWidget *>())
            w->setPalette(palette);
    }
    const QColor ground = own ? palette.color(QPalette::Midlight) : LightPalette().color(QPalette::Midlight);
    const QPoint beside = dark->QDescr->mapTo(dark.get(), QPoint(dark->QDescr->width() - 2, 2));
    QTRY_COMPARE(dark->grab(QRect(beside, QSize(1, 1))).toImage().pixelColor(0, 0).name(), ground.name());
    if (!own) {
        const QList<QImage> got = grounds(*dark);
        const char *what[] = {"question", "left graph", "right graph"};
        for (int k = 0; k < 3; ++k)
            QVERIFY2(got[k] == light[k], what[k]);
    }
    QCOMPARE(dark->grab(QRect(0, 0, 4, 4)).toImage().pixelColor(2, 2), palette.color(QPalette::Button));

    // Every run of the question against its own ground, the window active
    // or not. The heading "Вопрос:" keeps its fixed fuchsia, 1.9:1 even on
    // the light ground.
    for (RichEdit *box : {dark->QDescr, dark->QQuest})
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            const QColor ground = box->viewport()->palette().color(group, QPalette::Base);
            for (QTextBlock b = box->document()->begin(); b.isValid(); b = b.next())
                for (auto it = b.begin(); !it.atEnd(); ++it) {
                    const QTextFragment run = it.fragment();
                    const QTextCharFormat f = run.charFormat();
                    const QColor ink = f.hasProperty(QTextFormat::ForegroundBrush)
                        ? f.foreground().color()
                        : box->palette().color(group, QPalette::Text);
                    const QByteArray where = QStringLiteral("%1 '%2': %3:1")
                                                 .arg(box->objectName(), run.text())
                                                 .arg(ContrastRatio(ink, ground), 0, 'f', 2)
                                                 .toUtf8();
                    const bool heading = box == dark->QQuest && run.position() == QuestTitleRun.Start
                        && run.length() == QuestTitleRun.Length && ink == QuestTitleInk;
                    QVERIFY2(heading || ContrastRatio(ink, ground) >= MinContrast, where);
                }
        }
}

void TestForm::paletteWhileBuilding()
{
    // A change of palette or style can reach the window while it is still
    // being built (a desktop's theme that arrives at start): at any moment
    // of the building it must find the window safe, and once built the
    // window keeps its grounds light as ever.
    struct Nudges : QObject
    {
        int sent = 0;
        bool eventFilter(QObject *o, QEvent *e) override
        {
            // Whenever a control of a window comes into being.
            auto *w = qobject_cast<QWidget *>(o);
            if (e->type() == QEvent::ChildAdded && w && qobject_cast<TForm1 *>(w->window())) {
                for (const QEvent::Type type : {QEvent::PaletteChange, QEvent::StyleChange}) {
                    QEvent change(type);
                    QApplication::sendEvent(w->window(), &change);
                }
                ++sent;
            }
            return false;
        }
    } nudges;
    qApp->installEventFilter(&nudges);
    auto nudged = std::make_unique<TForm1>();
    qApp->removeEventFilter(&nudges);
    QVERIFY2(nudges.sent > 40, qPrintable(QString::number(nudges.sent))); // through the whole building
    nudged->show();
    QVERIFY(QTest::qWaitForWindowExposed(nudged.get()));
    nudged->setFocus(); // no bound shows the focus, as in the window made plainly
    QCOMPARE(nudged->grab().toImage(), form->grab().toImage());

    // Once built, the grounds take a new light palette of the desktop.
    const QPalette old = QApplication::palette();
    const auto restore = qScopeGuard([&] { QApplication::setPalette(old); });
    QPalette cream = old;
    cream.setColor(QPalette::Midlight, QColor(0xff, 0xf4, 0xd0));
    QApplication::setPalette(cream);
    const QPoint ground = nudged->QPanel->mapTo(nudged.get(), QPoint(4, 50)); // beside the description
    QTRY_COMPARE(nudged->grab(QRect(ground, QSize(1, 1))).toImage().pixelColor(0, 0), QColor(0xff, 0xf4, 0xd0));
}

void TestForm::qtTextsInRussian_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("a₂ от") << "Afrom";
    QTest::newRow("a₂ до") << "Ato";
    QTest::newRow("question line") << "QQuest";
    QTest::newRow("description") << "QDescr";
}

void TestForm::qtTextsInRussian()
{
    // The menu a right click opens speaks Russian, as the window does.
    QFETCH(QString, name);
    auto *w = form->findChild<QWidget *>(name);
    auto *line = qobject_cast<QLineEdit *>(w);
    auto *box = qobject_cast<QTextEdit *>(w);
    QVERIFY(line || box);
    const std::unique_ptr<QMenu> menu(line ? line->createStandardContextMenu() : box->createStandardContextMenu());
    QStringList items;
    for (const QAction *a : menu->actions())
        if (!a->isSeparator() && a->isVisible())
            items << a->text().remove(u'&').section(u'\t', 0, 0);
    QVERIFY2(items.contains(QStringLiteral("Копировать")) && items.contains(QStringLiteral("Выделить всё")),
             qPrintable(items.join(u", ")));
}

void TestForm::hints_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("hint");
    QTest::newRow("header formula") << "Label_FunctionType"
                                    << "Вид функции полезности";
    QTest::newRow("precision number") << "Label_Precision"
                                      << "Точность определения функции полезности";
    QTest::newRow("interval edit") << "Afrom"
                                   << "Интервал изменения параметра a";
    QTest::newRow("interval arrows") << "UpDownAto"
                                     << "Интервал изменения параметра a";
    QTest::newRow("left graph") << "UtilLeftImage1"
                                << "График функции полезности";
    // the key that switches the question too
    QTest::newRow("question picture") << "QImage"
                                      << "Изменить форулировку вопроса (Ctrl+D)";
    QTest::newRow("switch button") << "QButton3"
                                   << "Изменить форулировку вопроса (Ctrl+D)";
    QTest::newRow("start button") << "StartStopButton"
                                  << "Включить/выключить анимацию графиков";
    QTest::newRow("lamp") << "ImageLamp1"
                          << "";
    QTest::newRow("description") << "QDescr"
                                 << "";
    QTest::newRow("answer button") << "QButton1"
                                   << "";
}

void TestForm::hints()
{
    QFETCH(QString, name);
    QFETCH(QString, hint);
    auto *w = form->findChild<QWidget *>(name);
    QVERIFY(w);
    QToolTip::hideText();
    const QPoint local(w->width() / 2, w->height() / 2);
    QHelpEvent event(QEvent::ToolTip, local, w->mapToGlobal(local));
    QApplication::sendEvent(w, &event);
    QCOMPARE(QToolTip::isVisible() ? QToolTip::text() : QString(), hint);
}

void TestForm::startTexts()
{
    FormProbe probe(*form);
    QCOMPARE(form->Afrom->text(), QStringLiteral("-1"));
    QCOMPARE(form->Ato->text(), QStringLiteral("1"));
    QCOMPARE(form->Label_Precision->text(), loc("0,5"));
    QCOMPARE(form->StartStopButton->text(), QStringLiteral("Рисовать"));
    QCOMPARE(probe.QuestionNo(), 1);
    QVERIFY(!probe.Drawing());
    QVERIFY(!probe.AreaDirty());
    QVERIFY(!probe.Painter());
    QCOMPARE(int(probe.Area().Count), 65);
    QVERIFY(form->QQuest->Text().endsWith(QStringLiteral("отменяют в 50 случаях из 100?")));
    QVERIFY(!form->UtilLeftImage1->HasPicture());
    QVERIFY(!form->UtilRightImage1->HasPicture());
}

void TestForm::fortyPressesUp()
{
    FormProbe probe(*form);
    QSignalSpy recomposed(form->QQuest, &QTextEdit::textChanged);
    for (int k = 1; k <= 40; ++k) {
        form->UpDownAfrom->PressNext();
        // -0,95, -0,9, ... 0 ... 0,95, 1: exact hundredths, no residue
        const int hundredths = -100 + 5 * k;
        QString expected = QString::number(qAbs(hundredths) / 100);
        if (hundredths % 100 != 0)
            expected +=
                u',' + QString::number(qAbs(hundredths) % 100).rightJustified(2, u'0').remove(QRegularExpression("0$"));
        if (hundredths < 0)
            expected.prepend(u'-');
        QCOMPARE(form->Afrom->text(), loc(expected));
        QVERIFY(probe.AreaDirty());
    }
    QCOMPARE(form->Afrom->text(), QStringLiteral("1"));
    QCOMPARE(form->Label_Precision->text(), QStringLiteral("0"));
    QVERIFY(recomposed.count() > 0);

    // At the top nothing moves any more.
    recomposed.clear();
    form->UpDownAfrom->PressNext();
    QCOMPARE(form->Afrom->text(), QStringLiteral("1"));
    QCOMPARE(recomposed.count(), 0);
}

void TestForm::limits_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("lowerArrows"); // which up-down
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("expectFrom");
    QTest::addColumn<QString>("expectTo");
    QTest::addColumn<bool>("changes");
    QTest::newRow("from -1 down") << "-1"
                                  << "1" << true << int(btPrev) << "-1"
                                  << "1" << false;
    QTest::newRow("to 1 up") << "-1"
                             << "1" << false << int(btNext) << "-1"
                             << "1" << false;
    QTest::newRow("from up at [1, 1]") << "1"
                                       << "1" << true << int(btNext) << "1"
                                       << "1" << false;
    QTest::newRow("to down at [-1, -1]") << "-1"
                                         << "-1" << false << int(btPrev) << "-1"
                                         << "-1" << false;
    QTest::newRow("from one step up") << "-1"
                                      << "1" << true << int(btNext) << "-0,95"
                                      << "1" << true;
    QTest::newRow("from up stops at to") << "0,3"
                                         << "0,32" << true << int(btNext) << "0,32"
                                         << "0,32" << true;
    QTest::newRow("to down stops at from") << "0,3"
                                           << "0,32" << false << int(btPrev) << "0,3"
                                           << "0,3" << true;
    QTest::newRow("to up stops at 1") << "0"
                                      << "0,98" << false << int(btNext) << "0"
                                      << "1" << true;
    QTest::newRow("from down stops at -1") << "-0,98"
                                           << "0" << true << int(btPrev) << "-1"
                                           << "0" << true;
    // A bound stopped by the other takes the other's text, unrounded, and a
    // press that leaves the text as it is does nothing.
    QTest::newRow("to down at a 5-decimal point") << "0,98437"
                                                  << "0,98437" << false << int(btPrev) << "0,98437"
                                                  << "0,98437" << false;
    QTest::newRow("from up meets 5-decimal to") << "0,33332"
                                                << "0,33333" << true << int(btNext) << "0,33333"
                                                << "0,33333" << true;
    QTest::newRow("to down meets 5-decimal from") << "0,33332"
                                                  << "0,33333" << false << int(btPrev) << "0,33332"
                                                  << "0,33332" << true;
    QTest::newRow("from up at a decimal point") << "0,3"
                                                << "0,3" << true << int(btNext) << "0,3"
                                                << "0,3" << false;
    QTest::newRow("to down at a decimal point") << "0,3"
                                                << "0,3" << false << int(btPrev) << "0,3"
                                                << "0,3" << false;
    QTest::newRow("rounding would pass to") << "0,93437"
                                            << "0,98437" << true << int(btNext) << "0,98437"
                                            << "0,98437" << true;
}

void TestForm::limits()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, lowerArrows);
    QFETCH(int, button);
    QFETCH(QString, expectFrom);
    QFETCH(QString, expectTo);
    QFETCH(bool, changes);

    FormProbe probe(*form);
    probe.SetInterval(loc(from), loc(to));
    QSignalSpy recomposed(form->QQuest, &QTextEdit::textChanged);
    press(lowerArrows ? form->UpDownAfrom : form->UpDownAto, TUDBtnType(button));
    QCOMPARE(form->Afrom->text(), loc(expectFrom));
    QCOMPARE(form->Ato->text(), loc(expectTo));
    QCOMPARE(probe.AreaDirty(), changes);
    QCOMPARE(recomposed.count() > 0, changes);
}

void TestForm::boundMeetsFiveDecimals_data()
{
    QTest::addColumn<QString>("answers");
    QTest::addColumn<bool>("lowerArrows");
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("interval");
    QTest::addColumn<QString>("after");
    QTest::newRow("from meets 0,98437") << "bbbbbbw" << true << int(btNext) << "0,96875;0,98437"
                                        << "0,98437;0,98437";
    QTest::newRow("to meets 0,32812") << "bwbwbwb" << false << int(btPrev) << "0,32812;0,34375"
                                      << "0,32812;0,32812";
    QTest::newRow("from meets 0,33333, not 0,3333") << "bwbwbwbwbwbwbwbwb" << true << int(btNext) << "0,33332;0,33333"
                                                    << "0,33333;0,33333";
}

void TestForm::boundMeetsFiveDecimals()
{
    QFETCH(QString, answers);
    QFETCH(bool, lowerArrows);
    QFETCH(int, button);
    QFETCH(QString, interval);
    QFETCH(QString, after);
    answer(answers);
    QCOMPARE(form->Afrom->text() + u';' + form->Ato->text(), loc(interval));
    press(lowerArrows ? form->UpDownAfrom : form->UpDownAto, TUDBtnType(button));
    QCOMPARE(form->Afrom->text() + u';' + form->Ato->text(), loc(after));
    QCOMPARE(form->Label_Precision->text(), QStringLiteral("0"));
}

void TestForm::arrowKeys_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("presses");
    QTest::addColumn<QString>("interval");
    QTest::newRow("Up in a₂ от") << "Afrom" << int(Qt::Key_Up) << 3 << "-0,85;1";
    QTest::newRow("Down in a₂ от at -1") << "Afrom" << int(Qt::Key_Down) << 1 << "-1;1";
    QTest::newRow("Down in a₂ до") << "Ato" << int(Qt::Key_Down) << 2 << "-1;0,9";
    QTest::newRow("Up in a₂ до at 1") << "Ato" << int(Qt::Key_Up) << 1 << "-1;1";
}

void TestForm::arrowKeys()
{
    QFETCH(QString, edit);
    QFETCH(int, key);
    QFETCH(int, presses);
    QFETCH(QString, interval);
    activate();
    auto *e = form->findChild<QLineEdit *>(edit);
    UpDown *arrows = e == form->Afrom ? form->UpDownAfrom : form->UpDownAto;
    e->setFocus();
    QSignalSpy clicks(arrows, &UpDown::Click);
    for (int k = 0; k < presses; ++k)
        QTest::keyClick(e, Qt::Key(key));
    QCOMPARE(form->Afrom->text() + u';' + form->Ato->text(), loc(interval));
    // Through the arrows themselves, as a click.
    QCOMPARE(clicks.count(), presses);
    QCOMPARE(QApplication::focusWidget(), e);

    // A click on the arrow gives what the key gave; the keys do nothing
    // while the arrows are disabled by the animation.
    auto clicked = std::make_unique<TForm1>();
    clicked->show();
    UpDown *clickedArrows = arrows == form->UpDownAfrom ? clicked->UpDownAfrom : clicked->UpDownAto;
    QToolButton *arrow = key == Qt::Key_Up ? clickedArrows->NextButton() : clickedArrows->PrevButton();
    for (int k = 0; k < presses; ++k)
        QTest::mouseClick(arrow, Qt::LeftButton);
    QCOMPARE(visibleState(*clicked), visibleState(*form));
    form->StartStopButtonClick();
    const QStringList running = visibleState(*form);
    QTest::keyClick(e, Qt::Key_Up);
    QTest::keyClick(e, Qt::Key_Down);
    QCOMPARE(visibleState(*form), running);
    form->StartStopButtonClick();
}

void TestForm::answers_data()
{
    QTest::addColumn<QString>("answers");
    QTest::addColumn<QStringList>("intervals"); // "from;to;precision" after each answer
    QTest::newRow("seven walks") << "wwwwwww"
                                 << QStringList{"-1;0;0,25",          "-1;-0,5;0,125",      "-1;-0,75;0,0625",
                                                "-1;-0,875;0,03125",  "-1;-0,9375;0,01562", "-1;-0,96875;0,00781",
                                                "-1;-0,98437;0,00391"};
    QTest::newRow("bus and walk alternating") << "bwbwbwb"
                                              << QStringList{"0;1;0,25",
                                                             "0;0,5;0,125",
                                                             "0,25;0,5;0,0625",
                                                             "0,25;0,375;0,03125",
                                                             "0,3125;0,375;0,01562",
                                                             "0,3125;0,34375;0,00781",
                                                             "0,32812;0,34375;0,00391"};
}

void TestForm::answers()
{
    QFETCH(QString, answers);
    QFETCH(QStringList, intervals);
    FormProbe probe(*form);
    for (int k = 0; k < answers.size(); ++k) {
        answer(answers.mid(k, 1));
        QCOMPARE(form->Afrom->text() + u';' + form->Ato->text() + u';' + form->Label_Precision->text(),
                 loc(intervals[k]));
        QVERIFY(probe.AreaDirty());
        QCOMPARE(form->StartStopButton->text(), QStringLiteral("Рисовать"));
        // The question always belongs to the interval shown.
        QCOMPARE(probe.Question().WalkFrom, double(StrToFloat(form->Afrom->text())));
        QCOMPARE(probe.Question().BusTo, double(StrToFloat(form->Ato->text())));
    }
}

void TestForm::firstAnswerCases()
{
    answer("w");
    QVERIFY(form->QQuest->Text().endsWith(QStringLiteral("отменяют в 38 случаях из 100?")));
    form.reset();
    init();
    answer("b");
    QCOMPARE(form->Afrom->text() + u';' + form->Ato->text(), QStringLiteral("0;1"));
    QVERIFY(form->QQuest->Text().endsWith(QStringLiteral("отменяют в 62 случаях из 100?")));
}

void TestForm::singlePointStays()
{
    FormProbe(*form).SetInterval(loc("0,25"), loc("0,25"));
    form->QButton3->click(); // recompose for the new interval
    for (const char *a : {"w", "b"}) {
        answer(a);
        QCOMPARE(form->Afrom->text() + u';' + form->Ato->text(), loc("0,25;0,25"));
        QCOMPARE(form->Label_Precision->text(), QStringLiteral("0"));
    }
}

void TestForm::focusStaysPut_data()
{
    QTest::addColumn<QString>("focus");
    // keys on the focused control: 'w'/'b'/'s' space on the answer's or
    // the animation's button, 'q' Ctrl+D, 'z' Ctrl+Z, 'y' Ctrl+Y
    QTest::addColumn<QString>("actions");
    QTest::addColumn<bool>("drawing");
    QTest::addColumn<bool>("changes"); // whether the dialogue ends elsewhere
    QTest::newRow("walk on walk") << "QButton1"
                                  << "w" << false << true;
    QTest::newRow("bus on bus while drawing") << "QButton2"
                                              << "b" << true << true;
    QTest::newRow("switch on walk") << "QButton1"
                                    << "q" << false << true;
    QTest::newRow("undo and redo on bus") << "QButton2"
                                          << "zy" << false << false;
    QTest::newRow("undo and redo on bus while drawing") << "QButton2"
                                                        << "zy" << true << false;
    QTest::newRow("start and stop on Рисовать") << "StartStopButton"
                                                << "ss" << false << false;
    QTest::newRow("switch, undo and redo in a₂ от") << "Afrom"
                                                    << "qzy" << false << true;
}

void TestForm::focusStaysPut()
{
    // An answer, a switch, undo, redo or the animation's button leave the
    // focus where it is, without a single focus event: a screen reader
    // says nothing of the buttons and stays on the one pressed.
    QFETCH(QString, focus);
    QFETCH(QString, actions);
    QFETCH(bool, drawing);
    QFETCH(bool, changes);
    activate();
    QTest::mouseClick(form->QButton2, Qt::LeftButton); // something to undo
    if (drawing)
        form->StartStopButtonClick();
    auto *w = form->findChild<QWidget *>(focus);
    w->setFocus();
    QCOMPARE(QApplication::focusWidget(), w);

    struct FocusEvents : QObject
    {
        QStringList seen;
        bool eventFilter(QObject *o, QEvent *e) override
        {
            if (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut)
                seen << o->objectName() + (e->type() == QEvent::FocusIn ? u'+' : u'-');
            return false;
        }
    } events;
    qApp->installEventFilter(&events);
    const auto remove = qScopeGuard([&] { qApp->removeEventFilter(&events); });
    const QStringList before = visibleState(*form);
    for (const QChar c : actions) {
        if (c == u'q')
            QTest::keyClick(w, Qt::Key_D, Qt::ControlModifier);
        else if (c == u'z' || c == u'y')
            play(*form, c);
        else
            QTest::keyClick(w, Qt::Key_Space);
        QCOMPARE(QApplication::focusWidget(), w);
    }
    QCOMPARE(events.seen, QStringList());
    // The keys did what they do.
    QCOMPARE(visibleState(*form) != before, changes);
    QCOMPARE(FormProbe(*form).Drawing(), drawing);
}

void TestForm::oneChangePerComposition_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QChar>("action");
    QTest::newRow("walk") << "" << QChar(u'w');
    QTest::newRow("bus at [0; 1]") << "b" << QChar(u'b');
    QTest::newRow("switch") << "b" << QChar(u'q');
    QTest::newRow("arrow") << "" << QChar(u'f');
    QTest::newRow("undo") << "bw" << QChar(u'z');
    QTest::newRow("redo") << "bwz" << QChar(u'y');
}

void TestForm::oneChangePerComposition()
{
    // A new question replaces each box's text in one change of its document
    // (each change is one text event for a screen reader), and the answer
    // buttons describe the new question to a reader.
    QFETCH(QString, before);
    QFETCH(QChar, action);
    activate();
    play(*form, before);
    QSignalSpy descr(form->QDescr->document(), &QTextDocument::contentsChange);
    QSignalSpy quest(form->QQuest->document(), &QTextDocument::contentsChange);
    play(*form, QString(action));
    for (const auto &[spy, box] : {std::pair(&descr, form->QDescr), std::pair(&quest, form->QQuest)}) {
        QCOMPARE(spy->count(), 1);
        // the whole text, from its start
        QCOMPARE(spy->first().at(0).toInt(), 0);
        QCOMPARE(spy->first().at(2).toInt(), box->document()->characterCount());
    }
    const QString question = form->QDescr->Text().replace(u'\r', u' ') + u'\n' + form->QQuest->Text();
    for (QPushButton *answer : {form->QButton1, form->QButton2})
        QCOMPARE(QAccessible::queryAccessibleInterface(answer)->text(QAccessible::Description), question);
}

void TestForm::answersDescribeTheQuestion_data()
{
    QTest::addColumn<QString>("actions");
    QTest::addColumn<QString>("ru"); // in a comma locale
    QTest::addColumn<QString>("en"); // in a full-stop one
    // The description's lines run on with a blank where each breaks; the
    // question line follows on a line of its own.
    // No number of the start's question has a fraction: both locales read alike.
    const QString start = QStringLiteral(
        " Описание:   Вам необходимо попасть из пункта А в пункт Б как можно быстрее.  Можно пойти пешком - "
        "- это займёт 45 минут, а можно добраться на автобусе. Время в пути на автобусе составит 15 минут. "
        "Атобус должен отправиться через 15 минут, но иногда рейс автобуса отменяют, и тогда всё равно "
        "придётся идти пешком.   Таким образом, возможны 3 исхода: пойти пешком - 45 минут; подождать автобус, "
        "если он будет, то Вы доберётесь за 15 + 15 = 30 минут, а если его отменят, то за 15 + 45 = 1 час.\n"
        " Вопрос: Что Вы выберите, если известно, что автобус отменяют в 50 случаях из 100?");
    QTest::newRow("start") << "" << start << start;
    QTest::newRow("the time question at [0; 1]")
        << "bq"
        << QStringLiteral(
               " Описание:   Вам необходимо попасть из пункта А в пункт Б как можно быстрее.  Можно пойти пешком - "
               "- это займёт 41,5 минут, а можно добраться на автобусе. Время в пути на автобусе составит 11,5 минут. "
               "Атобус должен отправиться через 18,5 минут, но иногда рейс автобуса отменяют, и тогда всё равно "
               "придётся идти пешком.   Таким образом, возможны 3 исхода: пойти пешком - 41,5 минут; подождать "
               "автобус, если он будет, то Вы доберётесь за 18,5 + 11,5 = 30 минут, а если его отменят, то за "
               "18,5 + 41,5 = 1 час.\n"
               " Вопрос: Что Вы выберите, если известно, что автобус отменяют в 50 случаях из 100?")
        << QStringLiteral(
               " Описание:   Вам необходимо попасть из пункта А в пункт Б как можно быстрее.  Можно пойти пешком - "
               "- это займёт 41.5 минут, а можно добраться на автобусе. Время в пути на автобусе составит 11.5 минут. "
               "Атобус должен отправиться через 18.5 минут, но иногда рейс автобуса отменяют, и тогда всё равно "
               "придётся идти пешком.   Таким образом, возможны 3 исхода: пойти пешком - 41.5 минут; подождать "
               "автобус, если он будет, то Вы доберётесь за 18.5 + 11.5 = 30 минут, а если его отменят, то за "
               "18.5 + 41.5 = 1 час.\n"
               " Вопрос: Что Вы выберите, если известно, что автобус отменяют в 50 случаях из 100?");
}

void TestForm::answersDescribeTheQuestion()
{
    // What a reader on an answer button hears as its description, word for
    // word.
    QFETCH(QString, actions);
    QFETCH(QString, ru);
    QFETCH(QString, en);
    play(*form, actions);
    const QString expected = loc(QStringLiteral(",")) == u"," ? ru : en; // the run's locale, as LC_ALL gives it
    for (QPushButton *answer : {form->QButton1, form->QButton2})
        QCOMPARE(QAccessible::queryAccessibleInterface(answer)->text(QAccessible::Description), expected);
}

void TestForm::switchByImageOrButton()
{
    FormProbe probe(*form);
    answer("b"); // [0; 1]: the variants differ
    const QString descr1 = form->QDescr->Text();
    const double bounds[4] = {probe.Question().WalkFrom, probe.Question().WalkTo, probe.Question().BusFrom,
                              probe.Question().BusTo};
    const QString precision = form->Label_Precision->text();

    const std::function<void()> clicks[2] = {[&] { QTest::mouseClick(form->QImage, Qt::LeftButton); },
                                             [&] { QTest::mouseClick(form->QButton3, Qt::LeftButton); }};
    for (const auto &click : clicks) {
        click();
        QCOMPARE(probe.QuestionNo(), 2);
        QVERIFY(qAbs(probe.Question().SurePoint - 0.618034) < 5e-7);
        QVERIFY(form->QDescr->Text().contains(loc("займёт 41,5 минут")));
        click();
        QCOMPARE(probe.QuestionNo(), 1);
        QCOMPARE(probe.Question().SurePoint, 0.5);
        QCOMPARE(form->QDescr->Text(), descr1);
        QVERIFY(probe.AreaDirty());
        const double now[4] = {probe.Question().WalkFrom, probe.Question().WalkTo, probe.Question().BusFrom,
                               probe.Question().BusTo};
        QVERIFY(std::equal(now, now + 4, bounds));
        QCOMPARE(form->Afrom->text() + u';' + form->Ato->text(), QStringLiteral("0;1"));
        QCOMPARE(form->Label_Precision->text(), precision);
    }
}

void TestForm::undoRedo_data()
{
    QTest::addColumn<QString>("actions");
    QTest::addColumn<QString>("without"); // the same state reached without the undone steps
    QTest::newRow("an answer taken back") << "wz"
                                          << "";
    QTest::newRow("every kind of step back to the start") << "bqfTzzzz"
                                                          << "";
    QTest::newRow("more undos than steps") << "wzzz"
                                           << "";
    QTest::newRow("a slip in the middle") << "bbwzb"
                                          << "bbb";
    QTest::newRow("redo with Ctrl+Y") << "wbqzzzyyy"
                                      << "wbq";
    QTest::newRow("redo with Ctrl+Shift+Z") << "wbqzzYY"
                                            << "wbq";
    QTest::newRow("more redos than undos") << "wbzyyy"
                                           << "wb";
    QTest::newRow("undo and redo in turn") << "bwzyzyz"
                                           << "b";
    QTest::newRow("a new step drops the redo") << "wbzqy"
                                               << "wq";
    QTest::newRow("an arrow after undo drops the redo") << "fffzzTY"
                                                        << "fT";
    QTest::newRow("an arrow that moves nothing is no step") << "wFz"
                                                            << "";
    QTest::newRow("an answer that keeps a point is no step") << "bbbbbbwfwz"
                                                             << "bbbbbbw";
    // The arrows keep no count of their own that undo would have to reset.
    QTest::newRow("1020 presses up, each taken back, then one more")
        << (QString(20, u'f') + QString(20, u'z')).repeated(51) + u'f' << "f";
}

void TestForm::undoRedo()
{
    QFETCH(QString, actions);
    QFETCH(QString, without);
    activate();
    play(*form, actions);
    const QStringList got = visibleState(*form);
    QVERIFY(FormProbe(*form).AreaDirty() || actions.isEmpty());

    form.reset();
    init();
    play(*form, without);
    QCOMPARE(got, visibleState(*form));
}

void TestForm::undoKeysAnywhere_data()
{
    QTest::addColumn<QString>("focus");
    QTest::newRow("a₂ от") << "Afrom";
    QTest::newRow("a₂ до") << "Ato";
    QTest::newRow("walk") << "QButton1";
    QTest::newRow("bus") << "QButton2";
    QTest::newRow("start button") << "StartStopButton";
    QTest::newRow("switch question") << "QButton3";
    // read-only rich text boxes take the focus on a click and have undo keys of their own
    QTest::newRow("description") << "QDescr";
    QTest::newRow("question line") << "QQuest";
}

void TestForm::undoKeysAnywhere()
{
    QFETCH(QString, focus);
    activate();
    answer("b");
    auto *w = form->findChild<QWidget *>(focus);
    w->setFocus();
    QCOMPARE(QApplication::focusWidget(), w);
    QTest::keyClick(w, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(form->Afrom->text() + u';' + form->Ato->text() + u';' + form->Label_Precision->text(), loc("-1;1;0,5"));
    QTest::keyClick(w, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(form->Afrom->text() + u';' + form->Ato->text() + u';' + form->Label_Precision->text(), loc("0;1;0,25"));
    QCOMPARE(QApplication::focusWidget(), w);
}

void TestForm::undoWhileDrawing()
{
    // An arrow press made at rest, taken back while the graphs run: they
    // pause and go on with a sample set rebuilt for the interval restored.
    FormProbe probe(*form);
    activate();
    form->UpDownAfrom->PressNext();
    form->StartStopButtonClick();
    QCOMPARE(int(probe.Area().Count), 63);
    play(*form, "z");
    QCOMPARE(form->Afrom->text(), QStringLiteral("-1"));
    QVERIFY(probe.Drawing());
    QVERIFY(!probe.AreaDirty());
    QCOMPARE(int(probe.Area().Count), 65);
    QCOMPARE(form->StartStopButton->text(), QStringLiteral("Остановить"));
    QVERIFY(!form->UpDownAfrom->isEnabled());
    play(*form, "y");
    QCOMPARE(form->Afrom->text(), loc("-0,95"));
    QCOMPARE(int(probe.Area().Count), 63);
    QVERIFY(probe.Drawing());
    form->StartStopButtonClick();
}

void TestForm::doubleClickSwitchesOnce_data()
{
    QTest::addColumn<QString>("name");
    // As the window system delivers it, or as the widget's own events: press,
    // release, double-click, release.
    QTest::addColumn<bool>("throughWindow");
    for (const char *name : {"QImage", "QButton3"}) {
        QTest::newRow(QByteArray(name).append(" through the window").constData()) << name << true;
        QTest::newRow(QByteArray(name).append(" to the widget").constData()) << name << false;
    }
}

void TestForm::doubleClickSwitchesOnce()
{
    QFETCH(QString, name);
    QFETCH(bool, throughWindow);
    FormProbe probe(*form);
    auto *target = form->findChild<QWidget *>(name);
    QVERIFY(target);
    answer("b"); // [0; 1]: the variants differ
    QSignalSpy recomposed(form->QQuest, &QTextEdit::textChanged);
    for (const int expected : {2, 1}) {
        const QPoint centre = target->rect().center();
        if (throughWindow)
            QTest::mouseDClick(form->windowHandle(), Qt::LeftButton, {}, target->mapTo(form.get(), centre));
        else {
            QTest::mouseClick(target, Qt::LeftButton, {}, centre);
            QTest::mouseDClick(target, Qt::LeftButton, {}, centre);
            QTest::mouseRelease(target, Qt::LeftButton, {}, centre);
        }
        QTest::qWait(0);
        QCOMPARE(probe.QuestionNo(), expected);
        QVERIFY(form->QDescr->Text().contains(loc(expected == 2 ? "займёт 41,5 минут" : "займёт 45 минут")));
        // the next double-click must not count as a triple click
        QTest::qWait(QApplication::doubleClickInterval() + 50);
    }
    QVERIFY(recomposed.count() > 0);
}

void TestForm::glyphBesideCaption_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("drawing");
    QTest::addColumn<int>("spacing");
    QTest::newRow("Изменить вопрос") << "QButton3" << false << 10;
    QTest::newRow("Рисовать") << "StartStopButton" << false << 0;
    QTest::newRow("Остановить") << "StartStopButton" << true << 0;
}

namespace {
// Columns of an image that hold a saturated colour (glyph) or dark grey ink
// (caption), inside the given rows and columns.
QPair<int, int> InkColumns(const QImage &img, const QRect &area, bool glyph)
{
    int first = -1, last = -1;
    for (int x = area.left(); x <= area.right(); ++x)
        for (int y = area.top(); y <= area.bottom(); ++y) {
            const QColor c = img.pixelColor(x, y);
            const bool ink =
                glyph ? c.hsvSaturationF() > 0.4 && c.valueF() > 0.25 : c.hsvSaturationF() < 0.2 && c.valueF() < 0.45;
            if (ink) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
        }
    return {first, last};
}
} // namespace

void TestForm::glyphBesideCaption()
{
    // The glyph left of the caption with the given gap between them, the
    // pair centred in the button.
    QFETCH(QString, name);
    QFETCH(bool, drawing);
    QFETCH(int, spacing);
    auto *button = form->findChild<QAbstractButton *>(name);
    QVERIFY(button);
    if (drawing)
        form->StartStopButton->click();
    QCOMPARE(button->text(), QString::fromUtf8(QTest::currentDataTag()));
    QTest::mouseMove(form.get(), QPoint(1, 1)); // no hover look
    const QImage shot = button->grab().toImage().scaled(button->size());

    // Where the glyph's own ink lies within its box.
    const QSize box = button->iconSize();
    QImage alone(box, QImage::Format_RGB32);
    alone.fill(Qt::white);
    {
        QPainter p(&alone);
        button->icon().paint(&p, alone.rect());
    }
    const auto [glyphInkLeft, glyphInkRight] = InkColumns(alone, alone.rect(), true);
    QVERIFY(glyphInkLeft >= 0);

    const QRect inside = button->rect().adjusted(3, 3, -3, -3);
    const auto [shotGlyphLeft, shotGlyphRight] = InkColumns(shot, inside, true);
    QVERIFY(shotGlyphLeft >= 0);
    const int glyphLeft = shotGlyphLeft - glyphInkLeft;
    const int glyphRight = glyphLeft + box.width() - 1;
    QCOMPARE(shotGlyphRight - glyphLeft, glyphInkRight); // the glyph drawn whole, unscaled
    const auto [captionLeft, captionRight] =
        InkColumns(shot, inside.adjusted(glyphRight + 1 - inside.left(), 0, 0, 0), false);
    QVERIFY(captionLeft > glyphRight);

    // a letter's side bearing adds a pixel or two to the gap
    const int gap = captionLeft - glyphRight - 1;
    QVERIFY2(gap >= spacing && gap <= spacing + 2, QByteArray::number(gap));
    const double centre = (glyphLeft + captionRight + 1) / 2.0;
    QVERIFY2(qAbs(centre - button->width() / 2.0) <= 2, QByteArray::number(centre));
}

namespace {
struct Attrs
{
    QColor color; // invalid: the box's own colour
    bool bold, italic, underline;
};
Attrs attrsAt(RichEdit *box, int position)
{
    QTextCursor c(box->document());
    c.setPosition(position + 1);
    const QTextCharFormat f = c.charFormat();
    const QColor color = f.foreground().style() == Qt::NoBrush ? QColor() : f.foreground().color();
    return {color, f.fontWeight() >= QFont::Bold, f.fontItalic(), f.fontUnderline() || f.fontStrikeOut()};
}
} // namespace

void TestForm::emphasisInBoxes_data()
{
    QTest::addColumn<bool>("timeVariant");
    QTest::addColumn<QString>("answers");
    QTest::newRow("variant 1 at start") << false << "";
    QTest::newRow("variant 2 at [0; 1]") << true << "b";
    QTest::newRow("variant 1 after five walks") << false << "wwwww";
}

void TestForm::emphasisInBoxes()
{
    QFETCH(bool, timeVariant);
    QFETCH(QString, answers);
    answer(answers);
    if (timeVariant)
        form->QButton3->click();

    for (RichEdit *box : {form->QDescr, form->QQuest}) {
        const QString text = box->Text();
        QCOMPARE(box->document()->characterCount() - 1, text.size()); // a line break is one character
        QList<Attrs> expected(text.size(), Attrs{QColor(), false, false, false});
        const bool descr = box == form->QDescr;
        const TextRun title = descr ? DescrTitleRun : QuestTitleRun;
        for (int p = title.Start; p < title.Start + title.Length; ++p)
            expected[p] = {descr ? QColor(Qt::blue) : QColor(Qt::magenta), true, true, false};
        if (descr)
            for (int p = DescrPhraseRun.Start; p < DescrPhraseRun.Start + DescrPhraseRun.Length; ++p)
                expected[p] = {QColor(), false, true, true};
        // Digit runs, found independently of the program's own scan.
        for (int p = 0; p < text.size(); ++p) {
            const bool digit = text[p].isDigit();
            const bool joins = p > 0 && text[p] == u'.' && expected[p - 1].bold && text[p - 1].isDigit();
            if (digit || joins)
                expected[p] = {QColor(), true, false, false};
        }
        for (int p = 0; p < text.size(); ++p) {
            const Attrs got = attrsAt(box, p);
            const Attrs want = expected[p];
            const QByteArray where =
                QStringLiteral("%1 at %2 '%3'").arg(box->objectName()).arg(p).arg(text[p]).toUtf8();
            QVERIFY2(got.color == want.color, where);
            QVERIFY2(got.bold == want.bold, where);
            QVERIFY2(got.italic == want.italic, where);
            QVERIFY2(got.underline == want.underline, where);
        }
    }
    // The boxes' own font and colours.
    QCOMPARE(form->QDescr->palette().color(QPalette::Text), QColor(0, 0, 128));
    QCOMPARE(form->QQuest->palette().color(QPalette::Text), QColor(128, 0, 128));
    QCOMPARE(form->QDescr->font().pixelSize(), 15);
}

namespace {
// A point in a character, right of its middle: a click there leaves the
// box's cursor after it, on its format.
QPoint charPoint(RichEdit *box, int position)
{
    QTextCursor c(box->document());
    c.setPosition(position);
    const QRect left = box->cursorRect(c);
    c.setPosition(position + 1);
    const QRect right = box->cursorRect(c);
    return {left.x() + 3 * (right.x() - left.x()) / 4, left.center().y()};
}

// The format of every character, a line break's included, in order.
QList<QTextCharFormat> charFormats(RichEdit *box)
{
    QList<QTextCharFormat> formats;
    for (QTextBlock b = box->document()->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it)
            formats.append(QList<QTextCharFormat>(it.fragment().length(), it.fragment().charFormat()));
        formats << b.charFormat();
    }
    return formats;
}
} // namespace

void TestForm::questionPlainAfterClicks_data()
{
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<QString>("before"); // played before the gesture
    QTest::addColumn<QString>("after"); // played after it: recomposes the question
    QTest::addColumn<QString>("same"); // the same state reached without keys or gestures
    const char *gestures[] = {"click on the heading",
                              "click on a bold number",
                              "click on the underlined phrase",
                              "click on the question line's heading",
                              "click on the question line's number",
                              "double-click on the heading",
                              "drag over the heading and the phrase",
                              "drag from the description into the question line",
                              "Ctrl+A in the question line",
                              "keys in the description"};
    const struct
    {
        const char *name, *before, *after, *same;
    } recompositions[] = {
        {"answer", "", "w", "w"}, {"switch", "b", "q", "bq"}, {"arrow", "", "f", "f"}, {"undo", "b", "z", ""}};
    for (const char *gesture : gestures)
        for (const auto &r : recompositions)
            QTest::addRow("%s, then %s", gesture, r.name) << gesture << r.before << r.after << r.same;
}

void TestForm::questionPlainAfterClicks()
{
    // Whatever the user clicked, selected or dragged in the question boxes,
    // the next question is composed from plain text: its emphasis is the
    // same as in a window that saw no such gesture.
    QFETCH(QString, gesture);
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QString, same);
    activate();
    play(*form, before);
    RichEdit *descr = form->QDescr, *quest = form->QQuest;
    const int number = DigitRuns(descr->Text()).first().Start;
    RichEdit *box = gesture.contains(u"question line") ? quest : descr;
    if (gesture.startsWith(u"click")) {
        const int position = gesture.contains(u"heading") ? 4
            : gesture.contains(u"phrase")                 ? DescrPhraseRun.Start + 3
            : box == quest                                ? DigitRuns(quest->Text()).first().Start
                                                          : number;
        QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, charPoint(box, position));
    } else if (gesture.startsWith(u"double-click")) {
        QTest::mouseDClick(box->viewport(), Qt::LeftButton, {}, charPoint(box, 4));
    } else if (gesture.startsWith(u"drag")) {
        const QPoint end = gesture.contains(u"phrase")
            ? charPoint(descr, DescrPhraseRun.Start + 5)
            : descr->viewport()->mapFrom(form.get(), quest->mapTo(form.get(), quest->rect().center()));
        QTest::mousePress(descr->viewport(), Qt::LeftButton, {}, charPoint(descr, 3));
        QTest::mouseMove(descr->viewport(), end);
        QTest::mouseRelease(descr->viewport(), Qt::LeftButton, {}, end);
        box = descr;
    } else if (gesture.startsWith(u"Ctrl+A")) {
        QTest::mouseClick(quest->viewport(), Qt::LeftButton, {}, charPoint(quest, 2));
        QTest::keyClick(quest, Qt::Key_A, Qt::ControlModifier);
    } else {
        QTest::mouseClick(descr->viewport(), Qt::LeftButton, {}, charPoint(descr, 0));
        QTest::keyClick(descr, Qt::Key_Right);
        QTest::keyClick(descr, Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClick(descr, Qt::Key_Right, Qt::ShiftModifier);
    }
    // The gesture left the box's cursor on emphasis, or a selection.
    QVERIFY(box->textCursor().hasSelection() || box->textCursor().charFormat().fontWeight() == QFont::Bold
            || box->textCursor().charFormat().fontItalic());
    play(*form, after);

    auto fresh = std::make_unique<TForm1>();
    fresh->show();
    play(*fresh, same);
    for (const auto &[got, want] : {std::pair{descr, fresh->QDescr}, std::pair{quest, fresh->QQuest}}) {
        QCOMPARE(got->Text(), want->Text());
        const QList<QTextCharFormat> gotFormats = charFormats(got), wantFormats = charFormats(want);
        QCOMPARE(gotFormats.size(), wantFormats.size());
        for (int p = 0; p < gotFormats.size(); ++p)
            QVERIFY2(
                gotFormats[p] == wantFormats[p],
                qPrintable(QStringLiteral("%1 at %2 '%3'").arg(got->objectName()).arg(p).arg(got->Text().mid(p, 1))));
    }
}

void TestForm::questionFitsItsBoxes_data()
{
    QTest::addColumn<QString>("answers");
    QTest::addColumn<bool>("timeVariant");
    // 'w' walk, 'b' bus, 'f' a₂ от ▲, 't' a₂ до ▼
    QStringList sequences{"", QString(40, u'f'), QString(40, u't'), QString(39, u'f'), "b" + QString(19, u't')};
    for (int k = 1; k <= 20; ++k) {
        sequences << QString(k, u'w') << QString(k, u'b');
        // the narrowest intervals, around the middle of the range
        sequences << QStringLiteral("bw").repeated(10).left(k) << QStringLiteral("wb").repeated(10).left(k);
    }
    sequences.removeDuplicates();
    for (const QString &seq : sequences)
        for (const bool time : {false, true}) {
            const QString name = (seq.isEmpty() ? QStringLiteral("start") : seq) + (time ? " variant 2" : " variant 1");
            QTest::newRow(name.toUtf8().constData()) << seq << time;
        }
}

void TestForm::questionFitsItsBoxes()
{
    // Every line of the question is readable whole: no line wraps and the
    // text stays inside its box, its lines evenly spaced. A line is set
    // closer only where it would wrap otherwise, and only by a few percent.
    QFETCH(QString, answers);
    QFETCH(bool, timeVariant);
    for (const QChar c : answers) {
        if (c == u'f')
            form->UpDownAfrom->PressNext();
        else if (c == u't')
            form->UpDownAto->PressPrev();
        else
            answer(c);
    }
    if (timeVariant)
        QTest::mouseClick(form->QButton3, Qt::LeftButton);

    for (RichEdit *box : {form->QDescr, form->QQuest}) {
        QTextDocument *doc = box->document();
        const QSize view = box->viewport()->size();
        QCOMPARE(view, box->size());
        QCOMPARE(doc->blockCount(), box == form->QDescr ? 5 : 1); // the text's own line breaks
        QVERIFY2(doc->size().width() <= view.width(), box->objectName().toUtf8());
        QVERIFY2(doc->size().height() <= view.height(), box->objectName().toUtf8());

        // The same text and emphasis at normal letter spacing.
        std::unique_ptr<QTextDocument> plain(doc->clone());
        for (QTextBlock b = plain->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                QTextCursor c(plain.get());
                c.setPosition(it.fragment().position());
                c.setPosition(it.fragment().position() + it.fragment().length(), QTextCursor::KeepAnchor);
                QTextCharFormat f = it.fragment().charFormat();
                f.clearProperty(QTextFormat::FontLetterSpacing);
                f.clearProperty(QTextFormat::FontLetterSpacingType);
                c.setCharFormat(f);
            }
        plain->setTextWidth(view.width());
        plain->size(); // lay it all out

        QTextBlock p = plain->begin();
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next(), p = p.next()) {
            const QByteArray where =
                QStringLiteral("%1 line %2: %3").arg(box->objectName()).arg(b.blockNumber()).arg(b.text()).toUtf8();
            QCOMPARE(p.text(), b.text());
            QVERIFY2(b.layout()->lineCount() == 1, where);
            // Line under line at the layout table's pitch, where the box
            // shows them, every run of glyphs standing the font's ascent
            // below its line's top.
            const int top = box->cursorRect(QTextCursor(b)).top();
            QCOMPARE(top, b.blockNumber() * FormLayout::QuestionLinePitch);
            for (const QGlyphRun &run : b.layout()->lineAt(0).glyphRuns())
                QCOMPARE(b.layout()->position().y() + run.positions().first().y(),
                         top + QFontMetricsF(box->font()).ascent());
            const bool wrapsPlain = p.layout()->lineCount() > 1;
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat f = it.fragment().charFormat();
                if (!wrapsPlain) {
                    QVERIFY2(!f.hasProperty(QTextFormat::FontLetterSpacing), where);
                } else {
                    QCOMPARE(f.fontLetterSpacingType(), QFont::PercentageSpacing);
                    QVERIFY2(f.fontLetterSpacing() >= 97 && f.fontLetterSpacing() < 100, where);
                }
            }
            // The loosest setting that fits: one step looser wraps.
            if (wrapsPlain) {
                const qreal spacing = b.begin().fragment().charFormat().fontLetterSpacing();
                std::unique_ptr<QTextDocument> looser(doc->clone());
                QTextCursor line(looser->findBlockByNumber(b.blockNumber()));
                line.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
                QTextCharFormat f;
                f.setFontLetterSpacingType(QFont::PercentageSpacing);
                f.setFontLetterSpacing(spacing + RichEdit::SpacingStep);
                line.mergeCharFormat(f);
                looser->setTextWidth(view.width());
                looser->size();
                QVERIFY2(looser->findBlockByNumber(b.blockNumber()).layout()->lineCount() > 1, where);
            }
        }
    }
}

void TestForm::lampCycle()
{
    FormProbe probe(*form);
    TLamp *lamp = form->ImageLamp;
    PictureBox *frames[5] = {lamp->ImageLamp1, lamp->ImageLamp2, lamp->ImageLamp3, lamp->ImageLamp4, lamp->ImageLamp5};
    const auto visible = [&] {
        QList<int> shown;
        for (int k = 0; k < 5; ++k)
            if (frames[k]->isVisible())
                shown << k + 1;
        return shown;
    };
    QCOMPARE(visible(), QList<int>{1});
    QCOMPARE(probe.LampState(), 1);
    QCOMPARE(lamp->TimerLamp->interval(), 2000);
    QVERIFY(lamp->TimerLamp->isActive());

    const int frameAfter[8] = {2, 3, 4, 5, 4, 3, 2, 1};
    const int nominalAfter[8] = {200, 20, 5, 2, 5, 20, 200, 2000};
    // Each frame stays up for at least one refresh of a 60 Hz screen.
    const int intervalAfter[8] = {200, 20, 16, 16, 16, 20, 200, 2000};
    for (int tick = 0; tick < 8; ++tick) {
        QCOMPARE(TLamp::Steps[tick].Interval, nominalAfter[tick]);
        lamp->TimerLampTimer();
        QCOMPARE(visible(), QList<int>{frameAfter[tick]});
        QCOMPARE(lamp->TimerLamp->interval(), intervalAfter[tick]);
        QVERIFY(lamp->TimerLamp->isActive());
    }
    // A whole cycle leads back to the state at start.
    QCOMPARE(probe.LampState(), 1);
    QCOMPARE(visible(), QList<int>{1});
    QCOMPARE(lamp->TimerLamp->interval(), 2000);
}

void TestForm::lampUnaffectedByDialogue()
{
    FormProbe probe(*form);
    TLamp *lamp = form->ImageLamp;
    lamp->TimerLamp->stop(); // ticks by hand only
    lamp->TimerLampTimer();
    lamp->TimerLampTimer();
    answer("wb");
    form->QButton3->click();
    form->UpDownAfrom->PressNext();
    QCOMPARE(probe.LampState(), 3);
    QVERIFY(lamp->ImageLamp3->isVisible());
    QCOMPARE(lamp->TimerLamp->interval(), 20);
}

void TestForm::lampTimerTicks()
{
    // The timer itself drives the lamp on the main thread: the first tick
    // comes after the 2000 ms rest and the flash follows on its own.
    FormProbe probe(*form);
    TLamp *lamp = form->ImageLamp;
    QSignalSpy ticks(lamp->TimerLamp, &QTimer::timeout);
    QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 4, 5000);
    QCOMPARE(probe.LampState(), ticks.count() % 8 + 1);
    int shown = 0;
    for (PictureBox *frame : {lamp->ImageLamp1, lamp->ImageLamp2, lamp->ImageLamp3, lamp->ImageLamp4, lamp->ImageLamp5})
        shown += frame->isVisible();
    QCOMPARE(shown, 1);
}

QTEST_MAIN(TestForm)
#include "tst_form.moc"
