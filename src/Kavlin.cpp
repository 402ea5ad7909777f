/*
 * Builds the main window and runs its dialogue: an interval and a question number are the state,
 * and the texts, the precision and the graphs follow from them. Arrows, answers, undo and redo
 * change that state through SetInterval or ShowQuestion, which refresh the texts at once. The
 * sample set is not rebuilt then but marked by AreaDirty, and StartStopButtonClick rebuilds it at
 * the next start. The painter thread works from the same sample set, so it has to be paused before
 * the set or its sure point changes; Answer wraps a change in that pause and restart.
 */
#include "Kavlin.h"

#include "Controls.h"
#include "Kavlin_Area.h"
#include "Kavlin_Painter.h"
#include "Lamp.h"
#include "NumText.h"
#include "PictureBox.h"
#include "Pictures.h"
#include "Question.h"
#include "RichEdit.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>

namespace {

// Sizes are in pixels, not points, so the text keeps its proportion to the fixed pixel coordinates
// of the controls.
QFont FormFont(const QString &name, int pixelSize, bool bold = false, bool italic = false)
{
    QFont f(FontFamilyFor(name));
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

// The parent goes last to the constructor, after any extra arguments, so W needs a constructor of
// that shape. The parent owns the new widget, and a later sibling is stacked above an earlier one;
// the overlaid captions rely on that.
template <class W, class... Args>
W *Place(QWidget *parent, const char *name, int left, int top, int width, int height, Args &&...args)
{
    auto *w = new W(std::forward<Args>(args)..., parent);
    w->setObjectName(QLatin1String(name));
    w->setGeometry(left, top, width, height);
    return w;
}

// A label that keeps the size it is given and centres its caption at the top.
template <class L = QLabel>
L *FixedLabel(QWidget *parent, const char *name, int left, int top, int width, int height, const QString &caption,
              const QFont &font)
{
    auto *l = Place<L>(parent, name, left, top, width, height, caption);
    l->setFont(font);
    l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return l;
}

// A label that sizes itself to its caption from its top-left corner.
template <class L = QLabel>
L *AutoLabel(QWidget *parent, const char *name, int left, int top, const QString &caption, const QFont &font,
             bool opaque = false)
{
    auto *l = Place<L>(parent, name, left, top, 0, 0, caption);
    l->setFont(font);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // An opaque label wipes what lies beneath its own rectangle, which the small indices laid over
    // other captions need.
    l->setAutoFillBackground(opaque);
    // Comes after setFont, since the label was placed with size 0 × 0 and takes its size from the
    // caption in its final font.
    l->adjustSize();
    return l;
}

// Switches the question, as "Изменить вопрос" does: Ctrl+В on a Russian
// keyboard ("вопрос").
QKeySequence SwitchQuestionKey()
{
    // Both the shortcut and the hint on the switch button take the key from here, so they cannot
    // disagree.
    return QKeySequence(Qt::CTRL | Qt::Key_D);
}

// Enter and the keypad's Enter press a focused push button, as the space
// bar does.
void PressOnEnter(QPushButton *button)
{
    auto *enter = new QShortcut(button);
    enter->setKeys({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    // The shortcut answers only while its own button has the focus, so several buttons can share
    // the same two keys without ambiguity.
    enter->setContext(Qt::WidgetShortcut);
    QObject::connect(enter, &QShortcut::activated, button, &QPushButton::click);
}

QFrame *LoweredPanel(QWidget *parent, const char *name, int left, int top, int width, int height)
{
    auto *p = Place<QFrame>(parent, name, left, top, width, height);
    p->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    p->setLineWidth(1);
    return p;
}

} // namespace

TForm1::TForm1(QWidget *parent)
    : QWidget(parent)
{
    // Keys are bound to controls, and FormCreate writes into them, so the controls come first.
    CreateControls();
    CreateKeys();
    FormCreate();
}

TForm1::~TForm1()
{
    // This runs before the members and the child widgets are destroyed, so the painter ends while
    // the picture boxes it was given still exist.
    FormDestroy();
}

void TForm1::CreateControls()
{
    ShowToReaders(this);
    setWindowTitle(QStringLiteral("Kavlin double"));
    // Set before the controls are made: CreateInterval takes font() for its captions, and children
    // without a font of their own inherit it.
    setFont(FormFont(QStringLiteral("MS Sans Serif"), 11));
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);

    // The order counts. The scroller makes Client, the rows make the boxes and panels on it, and
    // the next five fill those; connecting and the reader view need every control in place.
    CreateScroller();
    CreateRows();
    CreateFormula();
    CreatePrecision();
    CreateInterval();
    CreateGraphs();
    CreateQuestionPanel();
    ConnectControls();
    CreateReaderView();
}

// What a screen reader meets: the named controls in their groups. The frames
// and panels are passed through; the pieces of the composed captions, the
// lamp and the question panel's background are left out, since the named
// controls carry their meaning (and the switch button the picture's).
void TForm1::CreateReaderView()
{
    for (QWidget *w : std::initializer_list<QWidget *>{Scroller, Scroller->viewport(), Client, QPanel, UtilLeft,
                                                       UtilRight, UpDownAfrom, UpDownAto})
        PassThroughForReaders(w);
    for (QWidget *w : std::initializer_list<QWidget *>{Label_FunctionType2, Label_FunctionType3, Label_FunctionType4,
                                                       LabelA, Label_Afrom, Label_Ato, Label_Afrom2, Label_Ato2,
                                                       ImageLamp, QShape, Bevel1, QImage})
        HideFromReaders(w);
    SetReaderRole(UtilLeftImage1, QAccessible::Graphic);
    SetReaderRole(UtilRightImage1, QAccessible::Graphic);
}

void TForm1::CreateScroller()
{
    // Scroll bars appear once the window is smaller than its contents; a
    // larger window leaves the extra space empty.
    Scroller = new QScrollArea(this);
    Scroller->setFrameShape(QFrame::NoFrame);
    Scroller->setFocusPolicy(Qt::NoFocus);
    Scroller->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Scroller->viewport()->setBackgroundRole(QPalette::Button);
    Client = new QWidget;
    Client->setObjectName(QStringLiteral("Client"));
    Client->setFixedSize(ContentWidth, ContentHeight);
    Client->setBackgroundRole(QPalette::Button);
    Client->setAutoFillBackground(true);
    // The scroll area takes ownership of Client, which was made without a parent, and leaves it at
    // its fixed size.
    Scroller->setWidget(Client);
    // The 6 pixels added each way exceed the contents, so the window opens without scroll bars.
    resize(ContentWidth + 6, ContentHeight + 6);
}

void TForm1::CreateRows()
{
    // The window's direct children, in the order they are stacked.
    GroupBoxU = Place<GroupBox>(Client, "GroupBoxU", 6, 0, 379, 40, QStringLiteral(" Вид функции "));
    GroupBoxU->setToolTip(QStringLiteral("Вид функции полезности"));
    GroupBoxA = Place<GroupBox>(Client, "GroupBoxA", 560, 0, 260, 40, QStringLiteral(" Множество     "));
    GroupBoxA->setToolTip(QStringLiteral("Интервал изменения параметра a"));
    GroupBoxR = Place<GroupBox>(Client, "GroupBoxR", 446, 0, 99, 40, QStringLiteral(" Точность  "));
    GroupBoxR->setToolTip(QStringLiteral("Точность определения функции полезности"));
    // The captions carry blanks that place the letters laid over them.
    GroupBoxU->setAccessibleName(QStringLiteral("Вид функции"));
    GroupBoxA->setAccessibleName(QStringLiteral("Множество a"));
    GroupBoxR->setAccessibleName(QStringLiteral("Точность"));

    QPanel = LoweredPanel(Client, "QPanel", 6, 376, 814, 164);
    // Replaces the sunken look LoweredPanel gives with a flat line, drawn in the dark colour set
    // next.
    QPanel->setFrameShadow(QFrame::Plain);
    QPanel->setForegroundRole(QPalette::Dark);

    // The lamp reaches down to y = 48 while the graph panels start at 46. They are made after it,
    // so they cover its lowest two rows where they overlap.
    ImageLamp = Place<TLamp>(Client, "ImageLamp", 390, 0, 48, 48);
    UtilLeft = LoweredPanel(Client, "UtilLeft", 6, 46, 404, 324);
    UtilRight = LoweredPanel(Client, "UtilRight", 416, 46, 404, 324);
}

void TForm1::CreateFormula()
{
    // Four labels centred in one box, the Greek letters and the small
    // indices laid into the gaps of the first.
    // Unhinted, so that advances keep the fractions the overlay relies on.
    QFont formula = FormFont(QStringLiteral("Times New Roman"), 19, false, true);
    formula.setHintingPreference(QFont::PreferNoHinting);
    QFont small = FormFont(QStringLiteral("Times New Roman"), 11, false, true);
    small.setHintingPreference(QFont::PreferNoHinting);
    Label_FunctionType = FixedLabel(GroupBoxU, "Label_FunctionType", 8, 15, 361, 20,
                                    QStringLiteral("U(    ) = a       + ( 1 - a  )      "), formula);
    // This label fills its background, so it has to be the lowest of the four; the overlays made
    // after it stay unfilled and let it show through.
    Label_FunctionType->setAutoFillBackground(true);
    Label_FunctionType2 = FixedLabel<SymbolLabel>(GroupBoxU, "Label_FunctionType2", 8, 12, 361, 20,
                                                  QStringLiteral("   ω           ω                  ω  "), formula);
    Label_FunctionType3 =
        FixedLabel<SymbolLabel>(GroupBoxU, "Label_FunctionType3", 8, 13, 361, 12, QStringLiteral("2"), small);
    Label_FunctionType4 =
        FixedLabel<SymbolLabel>(GroupBoxU, "Label_FunctionType4", 8, 24, 361, 12,
                                QStringLiteral("              2                               2 "), small);
    // Needs all four labels with their fonts and widths set, since it measures them.
    PlaceFormulaGlyphs();
    Label_FunctionType->setAccessibleName(QStringLiteral("U(ω) = a₂ω² + (1 − a₂)ω"));
}

void TForm1::CreatePrecision()
{
    Label_Precision =
        AutoLabel(GroupBoxR, "Label_Precision", 31, 17, QStringLiteral("0"), FormFont(QStringLiteral("Arial"), 16));
    LabelRho = AutoLabel<SymbolLabel>(GroupBoxR, "LabelRho", 8, 12, QStringLiteral("ρ="),
                                      FormFont(QStringLiteral("Symbol"), 19, false, true));
}

void TForm1::CreateInterval()
{
    LabelA =
        AutoLabel(GroupBoxA, "LabelA", 72, -4, QStringLiteral("a"), FormFont(QStringLiteral("Arial"), 16, true), true);
    Label_Afrom = AutoLabel(GroupBoxA, "Label_Afrom", 8, 18, QStringLiteral("a    от"), font());
    Label_Ato = AutoLabel(GroupBoxA, "Label_Ato", 144, 18, QStringLiteral("a    до"), font());
    const QFont index = FormFont(QStringLiteral("MS Sans Serif"), 8);
    // The index sits at x = 15 over the blanks that follow the letter in the caption starting at x
    // = 8; being made later, it lies on top.
    Label_Afrom2 = AutoLabel(GroupBoxA, "Label_Afrom2", 15, 23, QStringLiteral("2"), index, true);
    Label_Ato2 = AutoLabel(GroupBoxA, "Label_Ato2", 151, 23, QStringLiteral("2"), index, true);

    // Each edit ends where its arrows begin: 40 + 56 = 96 and 176 + 56 = 232.
    Afrom = Place<BoundEdit>(GroupBoxA, "Afrom", 40, 16, 56, 18, QStringLiteral("0"));
    Ato = Place<BoundEdit>(GroupBoxA, "Ato", 176, 16, 56, 18, QStringLiteral("0"));
    for (QLineEdit *e : {Afrom, Ato}) {
        e->setReadOnly(true);
        e->setTextMargins(0, 0, 0, 0);
    }
    Afrom->setAccessibleName(QStringLiteral("a₂ от"));
    Ato->setAccessibleName(QStringLiteral("a₂ до"));
    UpDownAto = Place<UpDown>(GroupBoxA, "UpDownAto", 232, 16, 18, 18);
    UpDownAfrom = Place<UpDown>(GroupBoxA, "UpDownAfrom", 96, 16, 18, 18);
    UpDownAto->setAccessibleName(QStringLiteral("a₂ до"));
    UpDownAfrom->setAccessibleName(QStringLiteral("a₂ от"));
    for (UpDown *u : {UpDownAfrom, UpDownAto}) {
        // The button names are built from the pair's own name, so that has to be set beforehand.
        u->NextButton()->setAccessibleName(u->accessibleName() + QStringLiteral(": больше"));
        u->PrevButton()->setAccessibleName(u->accessibleName() + QStringLiteral(": меньше"));
    }
}

void TForm1::CreateGraphs()
{
    // A 400 × 320 picture at (2, 2) in a 404 × 324 panel leaves two pixels on every side, enough
    // for the one-pixel frame.
    UtilLeftImage1 = Place<PictureBox>(UtilLeft, "UtilLeftImage1", 2, 2, 400, 320);
    UtilLeftImage1->setToolTip(QStringLiteral("График функции полезности"));
    UtilLeftImage1->setAccessibleName(UtilLeftImage1->toolTip());
    UtilRightImage1 = Place<PictureBox>(UtilRight, "UtilRightImage1", 2, 2, 400, 320);
    UtilRightImage1->setToolTip(QStringLiteral("График функции ожидаемой полезности"));
    UtilRightImage1->setAccessibleName(UtilRightImage1->toolTip());
}

void TForm1::CreateQuestionPanel()
{
    // "форулировку" (sic): kept on purpose. The hint names the key that
    // switches the question too.
    const QString switchHint =
        QStringLiteral("Изменить форулировку вопроса (%1)").arg(SwitchQuestionKey().toString(QKeySequence::NativeText));
    // Made first so that it lies behind everything else on the panel. The rows below meet without
    // gaps: the description from 8 to 100, the rule to 104, the question to 128, then the buttons.
    QShape = Place<ShapeBox>(QPanel, "QShape", 2, 2, 810, 160);
    QImage = Place<PictureBox>(QPanel, "QImage", 760, 5, 48, 48);
    QImage->SetIcon(Picture(QStringLiteral("kavlin")), QSize(48, 48));
    QImage->setToolTip(switchHint);
    QImage->setAccessibleName(switchHint);
    QButton3 = Place<SpeedButton>(QPanel, "QButton3", 624, 128, 184, 32);
    QButton3->setText(QStringLiteral("Изменить вопрос"));
    QButton3->setToolTip(switchHint);
    QButton3->setIcon(Picture(QStringLiteral("swap")));
    QButton3->setIconSize(QSize(48, 24));
    QButton3->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    QButton3->Spacing = 10;
    QButton3->setFocusPolicy(Qt::NoFocus);
    Bevel1 = Place<BevelLine>(QPanel, "Bevel1", 8, 100, 801, 4);

    const auto richEdit = [this](const char *name, int top, int height, const QColor &color) {
        auto *e = Place<RichEdit>(QPanel, name, 8, top, 752, height);
        e->setFont(FormFont(QStringLiteral("Arial"), 15));
        QPalette pal = e->palette();
        // Each edit gets a palette of its own, so the two text colours stay apart.
        pal.setColor(QPalette::Base, pal.color(QPalette::Midlight));
        pal.setColor(QPalette::Text, color);
        e->setPalette(pal);
        // A placeholder; FormCreate replaces it through ShowQuestion before the constructor ends.
        e->SetText(QStringLiteral("RichEdit1"));
        return e;
    };
    QQuest = richEdit("QQuest", 104, 24, QColor(128, 0, 128));
    QDescr = richEdit("QDescr", 8, 92, QColor(0, 0, 128));
    QQuest->setAccessibleName(QStringLiteral("Вопрос"));
    QDescr->setAccessibleName(QStringLiteral("Описание"));

    QButton1 = Place<QPushButton>(QPanel, "QButton1", 154, 128, 184, 32, QStringLiteral("Я сразу пойду пешком"));
    QButton2 = Place<QPushButton>(QPanel, "QButton2", 350, 128, 184, 32, QStringLiteral("Понадеюсь на автобус"));
    StartStopButton = Place<GlyphButton>(QPanel, "StartStopButton", 6, 128, 92, 32, QStringLiteral("Рисовать"));
    StartStopButton->setIcon(Picture(QStringLiteral("play")));
    StartStopButton->setIconSize(QSize(22, 24));
    StartStopButton->Spacing = 0;
    StartStopButton->setToolTip(QStringLiteral("Включить/выключить анимацию графиков"));
    StartStopButton->setLayoutDirection(Qt::LeftToRight);
}

void TForm1::ConnectControls()
{
    // Keyboard focus visits the interval edits and the three push buttons.
    setTabOrder(Afrom, Ato);
    // Each call starts from the widget the last one ended with, which makes the four one chain; in
    // another order the links would break.
    setTabOrder(Ato, QButton1);
    setTabOrder(QButton1, QButton2);
    setTabOrder(QButton2, StartStopButton);

    connect(UpDownAfrom, &UpDown::Click, this, &TForm1::UpDownAfromClick);
    connect(UpDownAto, &UpDown::Click, this, &TForm1::UpDownAtoClick);
    connect(QButton1, &QPushButton::clicked, this, &TForm1::QButton1Click);
    connect(QButton2, &QPushButton::clicked, this, &TForm1::QButton2Click);
    connect(QButton3, &SpeedButton::clicked, this, &TForm1::QButton3Click);
    connect(QImage, &PictureBox::Click, this, &TForm1::QButton3Click);
    connect(StartStopButton, &QPushButton::clicked, this, &TForm1::StartStopButtonClick);
}

void TForm1::CreateKeys()
{
    // Window-wide, wherever the focus is: the edits are read-only, so no
    // control claims Ctrl+Z for itself.
    auto *undo = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), this);
    auto *redo = new QShortcut(this);
    redo->setKeys({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    connect(undo, &QShortcut::activated, this, &TForm1::Undo);
    connect(redo, &QShortcut::activated, this, &TForm1::Redo);
    UpDownAfrom->TakeArrowKeysFrom(Afrom);
    UpDownAto->TakeArrowKeysFrom(Ato);
    // The switch takes no focus; its key works wherever the focus is, and
    // goes through the button as a click does.
    auto *switchQuestion = new QShortcut(SwitchQuestionKey(), this);
    // click() does nothing on a disabled button, so the key has no effect while Answer keeps the
    // button disabled.
    connect(switchQuestion, &QShortcut::activated, QButton3, &SpeedButton::click);
    // The cast gives the list a single element type; with mixed pointer types the loop would not
    // compile.
    for (QPushButton *button : {QButton1, QButton2, static_cast<QPushButton *>(StartStopButton)})
        PressOnEnter(button);
}

void TForm1::PlaceFormulaGlyphs()
{
    // Measured on the caption below: ω centred in the gap after "U(", the
    // indices right after each a, ω² after the first index, ω after ")".
    const QString base = Label_FunctionType->text();
    const QFontMetricsF big(Label_FunctionType->font());
    const QFontMetricsF small(Label_FunctionType4->font());
    // The caption is centred, so its text starts at half the width left over: a label 361 wide
    // with a text of 241 starts at 60. From there at(i) gives the left edge of character i.
    const double start = (Label_FunctionType->width() - big.horizontalAdvance(base)) / 2;
    const auto at = [&](qsizetype i) { return start + big.horizontalAdvance(base.left(i)); };
    const double omega = big.horizontalAdvance(u'ω');
    const double two = small.horizontalAdvance(u'2');
    // Relies on the caption holding exactly two of this letter; another one in it would shift the
    // indices.
    const qsizetype firstA = base.indexOf(u'a'), secondA = base.lastIndexOf(u'a');
    const qsizetype closing = base.lastIndexOf(u')');

    const double index1 = at(firstA + 1) + 1;
    const double omega2 = index1 + two + 1;
    // The anchors go in order to the non-blank glyphs: three, one and two, as many as the captions
    // hold. The first is centred in its gap: between 80 and 104, a glyph 12 wide starts at (184 -
    // 12) / 2 = 86, with 6 free on each side.
    Label_FunctionType2->SetAnchors({(at(2) + at(base.indexOf(u')')) - omega) / 2, omega2, at(closing + 1) + 1.5});
    Label_FunctionType3->SetAnchors({omega2 + omega + 1});
    Label_FunctionType4->SetAnchors({index1, at(secondA + 1) + 1});
}

void TForm1::FormCreate()
{
    Drawing = false;
    Interval = TInterval(-1, 1);
    ShowInterval();
    // Has to exist before RebuildArea fills it and before ShowQuestion stores the sure point in
    // it. The painter is made only at the first start.
    Area = std::make_unique<TArea>();
    QuestionNo = 1;
    RebuildArea();
    UpdatePrecision();
    ShowQuestion();
}

void TForm1::FormDestroy()
{
    // Closing ends the painter as well: Terminate pauses it first, so it
    // reads nothing of the sample set any more, and a step waiting for the
    // main thread is dropped unpainted.
    if (Painter) {
        Painter->Terminate();
        Painter.reset();
    }
    // Comes after the painter is gone, because that held a bare pointer to this object.
    Area.reset();
}

void TForm1::resizeEvent(QResizeEvent *)
{
    // No layout manages the window, so the scroller is fitted to it by hand.
    Scroller->setGeometry(rect());
}

void TForm1::RebuildArea()
{
    // Refills the same object instead of making a new one, so the pointer the painter holds stays
    // valid. The painter must be absent or paused: the callers are FormCreate, before there is
    // one, and StartStopButtonClick, before it resumes.
    Area->Generate(double(Interval.From()), double(Interval.To()));
    Area->Shuffle();
    UpdatePrecision();
}

// A new interval, and everything that shows it: the edits, the precision and
// the question.
void TForm1::SetInterval(const TInterval &interval)
{
    // Leaves the sample set as it was; the caller has to see that AreaDirty gets set, as MoveBound
    // and Answer do.
    Interval = interval;
    ShowInterval();
    UpdatePrecision();
    ShowQuestion();
}

// The edits only show the interval; it is written nowhere else.
void TForm1::ShowInterval()
{
    Afrom->setText(Interval.FromText());
    Ato->setText(Interval.ToText());
}

void TForm1::UpdatePrecision()
{
    Label_Precision->setText(Interval.PrecisionText());
    Label_Precision->adjustSize();
}

void TForm1::UpDownAfromClick(TUDBtnType Button)
{
    MoveBound(TInterval::TBound::From, Button);
}

void TForm1::UpDownAtoClick(TUDBtnType Button)
{
    MoveBound(TInterval::TBound::To, Button);
}

void TForm1::MoveBound(TInterval::TBound bound, TUDBtnType Button)
{
    const TInterval moved = Interval.Pressed(bound, Button == btNext ? TInterval::TArrow::Up : TInterval::TArrow::Down);
    // A press that cannot move the bound ends here, so it adds no undo step and keeps the redo
    // steps.
    if (moved == Interval)
        return;
    // Recorded before the change, or undo would lead back to the new interval.
    Remember();
    SetInterval(moved);
    // The arrows are disabled while the graphs run, so there is nothing to pause; the rebuild
    // waits for the next start.
    AreaDirty = true;
}

void TForm1::ShowQuestion()
{
    // The base texts come first and the question's own part is appended to them, so the title and
    // phrase runs, counted from the start, still fit. Styling follows once the text is whole,
    // because every SetText replaces the contents.
    QDescr->SetText(DescrBase());
    QQuest->SetText(QuestBase());
    if (QuestionNo == 1)
        ComposeRiskQuestion();
    else if (QuestionNo == 2)
        ComposeTimeQuestion();
    QDescr->Select(DescrTitleRun.Start, DescrTitleRun.Length);
    QDescr->SetSelColor(Qt::blue);
    QDescr->SetSelStyle(RichEdit::fsBold | RichEdit::fsItalic);
    QDescr->Select(DescrPhraseRun.Start, DescrPhraseRun.Length);
    QDescr->SetSelStyle(RichEdit::fsItalic | RichEdit::fsUnderline);
    BoldNumbers(QDescr);
    QQuest->Select(QuestTitleRun.Start, QuestTitleRun.Length);
    QQuest->SetSelColor(Qt::magenta);
    QQuest->SetSelStyle(RichEdit::fsBold | RichEdit::fsItalic);
    BoldNumbers(QQuest);
    // Last of all, when both text and styles are final.
    QDescr->FitLines();
    QQuest->FitLines();
}

void TForm1::ComposeRiskQuestion()
{
    // The leading :: reaches the free function; without it the name would mean this method, which
    // takes no arguments.
    ApplyQuestion(::ComposeRiskQuestion(double(Interval.From()), double(Interval.To()), DecimalSeparator()));
}

void TForm1::ComposeTimeQuestion()
{
    ApplyQuestion(::ComposeTimeQuestion(double(Interval.From()), double(Interval.To()), DecimalSeparator()));
}

void TForm1::ApplyQuestion(const QuestionTexts &q)
{
    // The sure point belongs to the question, so it is stored anew each time one is shown. Within
    // Answer the painter is paused at this moment.
    Area->SurePoint = q.SurePoint;
    QDescr->SetText(QDescr->Text() + q.Descr);
    QQuest->SetText(QQuest->Text() + q.Quest);
    // These pairs are what the two answer buttons hand to KeepHalf, so an answer always refers to
    // the question on show.
    WalkFrom = q.WalkFrom;
    WalkTo = q.WalkTo;
    BusFrom = q.BusFrom;
    BusTo = q.BusTo;
}

void TForm1::BoldNumbers(RichEdit *Edit)
{
    // The runs are found once, before any styling; that holds because styling leaves the
    // characters in place.
    for (const TextRun &run : DigitRuns(Edit->Text())) {
        Edit->Select(run.Start, run.Length);
        Edit->SetSelStyle(RichEdit::fsBold);
    }
}

template <class Action> void TForm1::Answer(Action action)
{
    // Kept because StartStopButtonClick flips Drawing: running graphs are paused by the first call
    // below and restarted by the second, while idle graphs stay idle.
    const bool wasDrawing = Drawing;
    // Disabling the focused button passes the focus on; it comes back after.
    QWidget *const focused = focusWidget();
    QButton1->setEnabled(false);
    QButton2->setEnabled(false);
    QButton3->setEnabled(false);
    if (Drawing)
        StartStopButtonClick();
    // Runs with the painter paused or absent, so it may change what the painter reads.
    action();
    // Set before the restart, which then rebuilds the sample set and fades the old trails. With
    // idle graphs the mark stays until the next start.
    AreaDirty = true;
    if (wasDrawing)
        StartStopButtonClick();
    QButton1->setEnabled(true);
    QButton2->setEnabled(true);
    QButton3->setEnabled(true);
    if (focused && focused->isEnabled())
        focused->setFocus(Qt::OtherFocusReason);
}

void TForm1::QButton1Click()
{
    KeepHalf(WalkFrom, WalkTo);
}

void TForm1::QButton2Click()
{
    KeepHalf(BusFrom, BusTo);
}

void TForm1::KeepHalf(double from, double to)
{
    // from and to are copies, which matters: SetInterval ends in ApplyQuestion, and that
    // overwrites the members they came from.
    const TInterval half = Interval.Half(from, to);
    Answer([&half, this] {
        // A single point answered stays the same point: nothing to take back.
        if (half != Interval)
            Remember();
        SetInterval(half);
    });
}

void TForm1::QButton3Click()
{
    Answer([this] {
        Remember();
        QuestionNo = QuestionNo + 1;
        // Two questions take turns: 1, 2, then 1 again.
        if (QuestionNo > 2)
            QuestionNo = 1;
        ShowQuestion();
    });
}

void TForm1::Remember()
{
    // Call before changing anything, since this stores the present state. A fresh change also
    // makes the undone steps unreachable, so they are dropped.
    UndoSteps.push_back(State());
    RedoSteps.clear();
}

void TForm1::Undo()
{
    StepBetween(UndoSteps, RedoSteps);
}

void TForm1::Redo()
{
    StepBetween(RedoSteps, UndoSteps);
}

// Goes to the last state of one history, keeping the present on the other.
void TForm1::StepBetween(std::vector<TDialogueState> &from, std::vector<TDialogueState> &to)
{
    // With nothing to go back to, the graphs are not even paused.
    if (from.empty())
        return;
    to.push_back(State());
    // Copied, not referenced, since pop_back destroys the element. With A and B on the undo list
    // and C present, undo puts C on the redo list, leaves A and restores B.
    const TDialogueState target = from.back();
    from.pop_back();
    Restore(target);
}

// A step back or forth is an answer of its own for the graphs: they pause,
// and restart rebuilt for the restored interval.
void TForm1::Restore(const TDialogueState &state)
{
    Answer([&state, this] {
        // The number comes first, because SetInterval shows the question it names. Remember is not
        // called here: it would clear the redo steps that StepBetween has just kept.
        QuestionNo = state.QuestionNo;
        SetInterval(state.Interval);
    });
}

// Switches between running and paused. Answer calls it directly as well, so it must leave Drawing,
// the caption and the arrows in agreement each time.
void TForm1::StartStopButtonClick()
{
    const bool hadFocus = StartStopButton->hasFocus();
    StartStopButton->setEnabled(false);
    if (Drawing) {
        // The painter is kept, not ended, so the next start goes on with the same thread.
        Painter->Pause();
        Drawing = false;
        StartStopButton->setText(QStringLiteral("Рисовать"));
        UpDownAfrom->setEnabled(true);
        UpDownAto->setEnabled(true);
    } else {
        // While the graphs run the bounds cannot be moved by the arrows, so MoveBound needs no
        // pause of its own.
        UpDownAfrom->setEnabled(false);
        UpDownAto->setEnabled(false);
        // Paints at once, so the arrows look disabled before a rebuild keeps this thread busy; an
        // ordinary update would wait for the event loop.
        GroupBoxA->repaint();
        if (AreaDirty)
            RebuildArea();
        // A new painter starts by itself, so only an existing one is resumed.
        if (!Painter) {
            Painter = std::make_unique<TPainterThread>(UtilLeftImage1, UtilRightImage1, Area.get());
        } else {
            // The old curves belong to the earlier sample set, so they are faded before the
            // painter goes on. After a plain pause they stay.
            if (AreaDirty)
                Painter->FadeTrails();
            Painter->Resume();
        }
        // Cleared only here, because both the rebuild and the fading above test it.
        AreaDirty = false;
        Drawing = true;
        StartStopButton->setText(QStringLiteral("Остановить"));
    }
    StartStopButton->setEnabled(true);
    // Disabling the button took the focus from it; without this, a keyboard user would lose their
    // place after each press.
    if (hadFocus)
        StartStopButton->setFocus(Qt::OtherFocusReason);
}
