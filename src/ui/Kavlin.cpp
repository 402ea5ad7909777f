#include "Kavlin.h"

#include "Controls.h"
#include "FormLayout.h"
#include "Kavlin_Area.h"
#include "Kavlin_Painter.h"
#include "Lamp.h"
#include "NumText.h"
#include "PictureBox.h"
#include "Pictures.h"
#include "Readers.h"
#include "RichEdit.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStyle>
#include <tuple>

using namespace Kavlin;

namespace {

QFont FormFont(const QString &name, int pixelSize, bool bold = false, bool italic = false)
{
    QFont f = NamedFont(name);
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

// A control where the layout table puts it, named as the table names it.
template <class W, class... Args> W *Place(QWidget *parent, const FormLayout::TPlace &place, Args &&...args)
{
    auto *w = new W(std::forward<Args>(args)..., parent);
    w->setObjectName(QLatin1String(place.Name));
    w->setGeometry(place.Left, place.Top, place.Width, place.Height);
    return w;
}

// A label that keeps the size it is given and centres its caption at the top.
template <class L = QLabel>
L *FixedLabel(QWidget *parent, const FormLayout::TPlace &place, const QString &caption, const QFont &font)
{
    auto *l = Place<L>(parent, place, caption);
    l->setFont(font);
    l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return l;
}

// A label that sizes itself to its caption from its top-left corner.
template <class L = QLabel>
L *AutoLabel(QWidget *parent, const FormLayout::TPlace &place, const QString &caption, const QFont &font,
             bool opaque = false)
{
    auto *l = Place<L>(parent, place, caption);
    l->setFont(font);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->setAutoFillBackground(opaque);
    l->adjustSize();
    return l;
}

// Switches the question, as "Изменить вопрос" does: Ctrl+В on a Russian
// keyboard ("вопрос").
QKeySequence SwitchQuestionKey()
{
    return QKeySequence(Qt::CTRL | Qt::Key_D);
}

// Enter and the keypad's Enter press a focused push button, as the space
// bar does.
void PressOnEnter(QPushButton *button)
{
    auto *enter = new QShortcut(button);
    enter->setKeys({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    enter->setContext(Qt::WidgetShortcut);
    QObject::connect(enter, &QShortcut::activated, button, &QPushButton::click);
}

QFrame *LoweredPanel(QWidget *parent, const FormLayout::TPlace &place)
{
    auto *p = Place<QFrame>(parent, place);
    p->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    p->setLineWidth(1);
    return p;
}

} // namespace

TForm1::TForm1(QWidget *parent)
    : QWidget(parent)
{
    CreateControls();
    CreateKeys();
    FormCreate();
}

TForm1::~TForm1()
{
    FormDestroy();
}

void TForm1::CreateControls()
{
    ShowToReaders(this);
    setWindowTitle(QString::fromUtf8(FormLayout::Title));
    setFont(FormFont(QStringLiteral("MS Sans Serif"), 11));
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);

    CreateScroller();
    CreateRows();
    CreateFormula();
    CreatePrecision();
    CreateInterval();
    CreateGraphs();
    CreateQuestionPanel();
    KeepLightGrounds();
    ConnectControls();
    CreateReaderView();
    Built = true;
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
    ShowAsGraphicToReaders(UtilLeftImage1);
    ShowAsGraphicToReaders(UtilRightImage1);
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
    Client->setObjectName(QLatin1String(FormLayout::Client.Name));
    Client->setFixedSize(FormLayout::Client.Width, FormLayout::Client.Height);
    Client->setBackgroundRole(QPalette::Button);
    Client->setAutoFillBackground(true);
    Scroller->setWidget(Client);
    resize(FormLayout::ClientWidth, FormLayout::ClientHeight);
}

void TForm1::CreateRows()
{
    // The window's direct children, in the order they are stacked.
    GroupBoxU = Place<GroupBox>(Client, FormLayout::GroupBoxU, QStringLiteral(" Вид функции "));
    GroupBoxU->setToolTip(QStringLiteral("Вид функции полезности"));
    GroupBoxA = Place<GroupBox>(Client, FormLayout::GroupBoxA, QStringLiteral(" Множество     "));
    GroupBoxA->setToolTip(QStringLiteral("Интервал изменения параметра a"));
    GroupBoxR = Place<GroupBox>(Client, FormLayout::GroupBoxR, QStringLiteral(" Точность  "));
    GroupBoxR->setToolTip(QStringLiteral("Точность определения функции полезности"));
    // The captions carry blanks that place the letters laid over them.
    SetReaderName(GroupBoxU, QStringLiteral("Вид функции"));
    SetReaderName(GroupBoxA, QStringLiteral("Множество a"));
    SetReaderName(GroupBoxR, QStringLiteral("Точность"));

    QPanel = LoweredPanel(Client, FormLayout::QPanel);
    QPanel->setFrameShadow(QFrame::Plain);
    QPanel->setForegroundRole(QPalette::Dark);

    ImageLamp = Place<TLamp>(Client, FormLayout::ImageLamp);
    UtilLeft = LoweredPanel(Client, FormLayout::UtilLeft);
    UtilRight = LoweredPanel(Client, FormLayout::UtilRight);
    // A graph not yet drawn shows its panel's own face.
    for (QFrame *graph : {UtilLeft, UtilRight}) {
        graph->setBackgroundRole(QPalette::Button);
        graph->setAutoFillBackground(true);
    }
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
    Label_FunctionType = FixedLabel(GroupBoxU, FormLayout::Label_FunctionType,
                                    QStringLiteral("U(    ) = a       + ( 1 - a  )      "), formula);
    Label_FunctionType->setAutoFillBackground(true);
    Label_FunctionType2 = FixedLabel<SymbolLabel>(GroupBoxU, FormLayout::Label_FunctionType2,
                                                  QStringLiteral("   ω           ω                  ω  "), formula);
    Label_FunctionType3 =
        FixedLabel<SymbolLabel>(GroupBoxU, FormLayout::Label_FunctionType3, QStringLiteral("2"), small);
    Label_FunctionType4 =
        FixedLabel<SymbolLabel>(GroupBoxU, FormLayout::Label_FunctionType4,
                                QStringLiteral("              2                               2 "), small);
    PlaceFormulaGlyphs();
    SetReaderName(Label_FunctionType, QStringLiteral("U(ω) = a₂ω² + (1 − a₂)ω"));
}

void TForm1::CreatePrecision()
{
    Label_Precision =
        AutoLabel(GroupBoxR, FormLayout::Label_Precision, QStringLiteral("0"), FormFont(QStringLiteral("Arial"), 16));
    LabelRho = AutoLabel<SymbolLabel>(GroupBoxR, FormLayout::LabelRho, QStringLiteral("ρ="),
                                      FormFont(QStringLiteral("Symbol"), 19, false, true));
}

void TForm1::CreateInterval()
{
    LabelA = AutoLabel(GroupBoxA, FormLayout::LabelA, QStringLiteral("a"), FormFont(QStringLiteral("Arial"), 16, true),
                       true);
    Label_Afrom = AutoLabel(GroupBoxA, FormLayout::Label_Afrom, QStringLiteral("a    от"), font());
    Label_Ato = AutoLabel(GroupBoxA, FormLayout::Label_Ato, QStringLiteral("a    до"), font());
    const QFont index = FormFont(QStringLiteral("MS Sans Serif"), 8);
    Label_Afrom2 = AutoLabel(GroupBoxA, FormLayout::Label_Afrom2, QStringLiteral("2"), index, true);
    Label_Ato2 = AutoLabel(GroupBoxA, FormLayout::Label_Ato2, QStringLiteral("2"), index, true);

    Afrom = Place<BoundEdit>(GroupBoxA, FormLayout::Afrom, QStringLiteral("0"));
    Ato = Place<BoundEdit>(GroupBoxA, FormLayout::Ato, QStringLiteral("0"));
    for (QLineEdit *e : {Afrom, Ato}) {
        e->setReadOnly(true);
        e->setTextMargins(0, 0, 0, 0);
    }
    SetReaderName(Afrom, QStringLiteral("a₂ от"));
    SetReaderName(Ato, QStringLiteral("a₂ до"));
    UpDownAto = Place<UpDown>(GroupBoxA, FormLayout::UpDownAto);
    UpDownAfrom = Place<UpDown>(GroupBoxA, FormLayout::UpDownAfrom);
    for (const auto &[u, name] :
         {std::pair(UpDownAfrom, QStringLiteral("a₂ от")), std::pair(UpDownAto, QStringLiteral("a₂ до"))}) {
        SetReaderName(u, name);
        SetReaderName(u->NextButton(), name + QStringLiteral(": больше"));
        SetReaderName(u->PrevButton(), name + QStringLiteral(": меньше"));
    }
}

void TForm1::CreateGraphs()
{
    UtilLeftImage1 = Place<PictureBox>(UtilLeft, FormLayout::UtilLeftImage1);
    UtilLeftImage1->setToolTip(QStringLiteral("График функции полезности"));
    SetReaderName(UtilLeftImage1, UtilLeftImage1->toolTip());
    UtilRightImage1 = Place<PictureBox>(UtilRight, FormLayout::UtilRightImage1);
    UtilRightImage1->setToolTip(QStringLiteral("График функции ожидаемой полезности"));
    SetReaderName(UtilRightImage1, UtilRightImage1->toolTip());
}

void TForm1::CreateQuestionPanel()
{
    // "форулировку": the typo is kept on purpose. The hint names the key
    // that switches the question too.
    const QString switchHint =
        QStringLiteral("Изменить форулировку вопроса (%1)").arg(SwitchQuestionKey().toString(QKeySequence::NativeText));
    QShape = Place<ShapeBox>(QPanel, FormLayout::QShape);
    QImage = Place<PictureBox>(QPanel, FormLayout::QImage);
    QImage->SetIcon(Picture(QStringLiteral("kavlin")), QSize(48, 48));
    QImage->setToolTip(switchHint);
    SetReaderName(QImage, switchHint);
    QButton3 = Place<SpeedButton>(QPanel, FormLayout::QButton3);
    QButton3->setText(QStringLiteral("Изменить вопрос"));
    QButton3->setToolTip(switchHint);
    QButton3->setIcon(Picture(QStringLiteral("swap")));
    QButton3->setIconSize(QSize(48, 24));
    QButton3->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    QButton3->Spacing = 10;
    QButton3->setFocusPolicy(Qt::NoFocus);
    Bevel1 = Place<BevelLine>(QPanel, FormLayout::Bevel1);

    const auto richEdit = [this](const FormLayout::TPlace &place) {
        auto *e = Place<RichEdit>(QPanel, place);
        e->setFont(FormFont(QStringLiteral("Arial"), 15));
        e->SetText(QStringLiteral("RichEdit1"));
        e->ShowComposition();
        return e;
    };
    QQuest = richEdit(FormLayout::QQuest);
    QDescr = richEdit(FormLayout::QDescr);
    SetReaderName(QQuest, QStringLiteral("Вопрос"));
    SetReaderName(QDescr, QStringLiteral("Описание"));

    QButton1 = Place<QPushButton>(QPanel, FormLayout::QButton1, QStringLiteral("Я сразу пойду пешком"));
    QButton2 = Place<QPushButton>(QPanel, FormLayout::QButton2, QStringLiteral("Понадеюсь на автобус"));
    StartStopButton = Place<GlyphButton>(QPanel, FormLayout::StartStopButton, QStringLiteral("Рисовать"));
    StartStopButton->setIcon(Picture(QStringLiteral("play")));
    StartStopButton->setIconSize(QSize(22, 24));
    StartStopButton->Spacing = 0;
    StartStopButton->setToolTip(QStringLiteral("Включить/выключить анимацию графиков"));
    StartStopButton->setLayoutDirection(Qt::LeftToRight);
}

namespace {

// A palette whose text is lighter than its window.
bool IsDark(const QPalette &p)
{
    return p.color(QPalette::WindowText).lightness() > p.color(QPalette::Window).lightness();
}

} // namespace

void TForm1::KeepLightGrounds()
{
    // The question's fixed navy, purple, blue and fuchsia were chosen for a
    // light ground, and the graphs are white: the question panel's ground
    // and the graphs' frames keep a light palette's colours on any desktop,
    // the system's own where it is light, the style's standard light one
    // where it is dark. The rest of the window follows the palette.
    QPalette light = IsDark(palette()) ? style()->standardPalette() : palette();
    // Every colour set here, so that none follows a later change of the
    // window's palette; changeEvent decides afresh instead.
    light.setResolveMask(QPalette::ResolveMask(~0ULL));
    for (QWidget *ground : std::initializer_list<QWidget *>{QShape, Bevel1, UtilLeft, UtilRight})
        ground->setPalette(light);
    for (const auto &[box, color] : {std::pair(QDescr, QColor(0, 0, 128)), std::pair(QQuest, QColor(128, 0, 128))}) {
        QPalette pal = light;
        pal.setColor(QPalette::Base, light.color(QPalette::Midlight));
        pal.setColor(QPalette::Text, color);
        box->setPalette(pal);
    }
}

void TForm1::changeEvent(QEvent *event)
{
    // A change that comes while the window is being built finds grounds
    // still missing; the building keeps them light itself.
    if (Built && (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange))
        KeepLightGrounds();
    QWidget::changeEvent(event);
}

void TForm1::ConnectControls()
{
    // Keyboard focus visits the interval edits and the three push buttons.
    setTabOrder(Afrom, Ato);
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
    connect(switchQuestion, &QShortcut::activated, QButton3, &SpeedButton::click);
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
    const double start = (Label_FunctionType->width() - big.horizontalAdvance(base)) / 2;
    const auto at = [&](qsizetype i) { return start + big.horizontalAdvance(base.left(i)); };
    const double omega = big.horizontalAdvance(u'ω');
    const double two = small.horizontalAdvance(u'2');
    const qsizetype firstA = base.indexOf(u'a'), secondA = base.lastIndexOf(u'a');
    const qsizetype closing = base.lastIndexOf(u')');

    const double index1 = at(firstA + 1) + 1;
    const double omega2 = index1 + two + 1;
    Label_FunctionType2->SetAnchors({(at(2) + at(base.indexOf(u')')) - omega) / 2, omega2, at(closing + 1) + 1.5});
    Label_FunctionType3->SetAnchors({omega2 + omega + 1});
    Label_FunctionType4->SetAnchors({index1, at(secondA + 1) + 1});
}

void TForm1::FormCreate()
{
    Drawing = false;
    ShowInterval();
    Area = std::make_unique<TArea>();
    RebuildArea();
    UpdatePrecision();
    ShowQuestion();
}

void TForm1::FormDestroy()
{
    // Closing ends the painter as well: it pauses first, and a step waiting
    // for the main thread is dropped unpainted.
    Painter.reset();
    Area.reset();
}

void TForm1::resizeEvent(QResizeEvent *)
{
    Scroller->setGeometry(rect());
}

void TForm1::RebuildArea()
{
    Area->Generate(double(Dialogue.Interval().From()), double(Dialogue.Interval().To()));
    Area->Shuffle();
    UpdatePrecision();
}

// The edits only show the interval; a text that stays keeps its selection.
void TForm1::ShowInterval()
{
    if (Afrom->text() != Dialogue.Interval().FromText())
        Afrom->setText(Dialogue.Interval().FromText());
    if (Ato->text() != Dialogue.Interval().ToText())
        Ato->setText(Dialogue.Interval().ToText());
}

void TForm1::UpdatePrecision()
{
    Label_Precision->setText(Dialogue.Interval().PrecisionText());
    Label_Precision->adjustSize();
}

void TForm1::ShowQuestion()
{
    const TQuestion &q = Dialogue.Question();
    for (const auto &[box, text, emphasis] :
         {std::tuple(QDescr, &q.Descr, &q.DescrEmphasis), std::tuple(QQuest, &q.Quest, &q.QuestEmphasis)}) {
        box->SetText(*text);
        for (const TEmphasis &e : *emphasis) {
            box->Select(e.Run.Start, e.Run.Length);
            if (e.Color.isValid())
                box->SetSelColor(e.Color);
            box->SetSelStyle(e.Styles);
        }
    }
    QDescr->FitLines();
    QQuest->FitLines();
    QDescr->ShowComposition();
    QQuest->ShowComposition();
    // A reader on an answer button hears the new question there, as the
    // button's description, without leaving it.
    const QString question = QDescr->Text().replace(u'\r', u' ') + u'\n' + QQuest->Text();
    for (QWidget *answer : {static_cast<QWidget *>(QButton1), static_cast<QWidget *>(QButton2)})
        SetReaderDescription(answer, question);
}

void TForm1::UpDownAfromClick(TUDBtnType Button)
{
    Apply(Dialogue.Press(TInterval::TBound::From, Button == btNext ? TInterval::TArrow::Up : TInterval::TArrow::Down));
}

void TForm1::UpDownAtoClick(TUDBtnType Button)
{
    Apply(Dialogue.Press(TInterval::TBound::To, Button == btNext ? TInterval::TArrow::Up : TInterval::TArrow::Down));
}

void TForm1::QButton1Click()
{
    Apply(Dialogue.Walk());
}

void TForm1::QButton2Click()
{
    Apply(Dialogue.Bus());
}

void TForm1::QButton3Click()
{
    Apply(Dialogue.SwitchQuestion());
}

void TForm1::Undo()
{
    Apply(Dialogue.Undo());
}

void TForm1::Redo()
{
    Apply(Dialogue.Redo());
}

void TForm1::Apply(const TDialogueChange &change)
{
    if (!change.Changed)
        return;
    // The buttons stay enabled throughout: nothing can press them while the
    // handler runs, and disabling the focused one would move the focus on
    // and back, which a screen reader announces as three buttons.
    const bool wasDrawing = Drawing && change.Answer;
    if (wasDrawing)
        StopAnimation();
    ShowInterval();
    UpdatePrecision();
    ShowQuestion();
    AreaDirty = true;
    if (wasDrawing)
        StartAnimation();
}

void TForm1::StartStopButtonClick()
{
    // Enabled throughout, as the answers' buttons are.
    if (Drawing)
        StopAnimation();
    else
        StartAnimation();
}

void TForm1::StopAnimation()
{
    Painter->Pause();
    Drawing = false;
    StartStopButton->setText(QStringLiteral("Рисовать"));
    UpDownAfrom->setEnabled(true);
    UpDownAto->setEnabled(true);
}

void TForm1::StartAnimation()
{
    UpDownAfrom->setEnabled(false);
    UpDownAto->setEnabled(false);
    GroupBoxA->repaint();
    if (AreaDirty)
        RebuildArea();
    if (!Painter)
        Painter = std::make_unique<TPainterThread>(UtilLeftImage1, UtilRightImage1, PainterInputs());
    else
        Painter->Resume(PainterInputs(), AreaDirty);
    AreaDirty = false;
    Drawing = true;
    StartStopButton->setText(QStringLiteral("Остановить"));
}

// The sample values in their shuffled order, and the question's sure point.
TPainterInputs TForm1::PainterInputs() const
{
    TPainterInputs inputs;
    inputs.Values.reserve(Area->Count);
    for (std::uint16_t k = 1; k <= Area->Count; ++k)
        inputs.Values.push_back(Area->Item(k).A);
    inputs.SurePoint = Dialogue.Question().SurePoint;
    return inputs;
}
