#include "Kavlin.h"

#include "Controls.h"
#include "FormLayout.h"
#include "Formula.h"
#include "Kavlin_Area.h"
#include "Kavlin_Painter.h"
#include "Lamp.h"
#include "PictureBox.h"
#include "Placing.h"
#include "QuestionPanel.h"
#include "Readers.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStyle>
#include <cstdint>

using namespace Kavlin;

namespace {

// Enter and the keypad's Enter press a focused push button, as the space
// bar does.
void PressOnEnter(QPushButton *button)
{
    auto *enter = new QShortcut(button);
    enter->setKeys({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    enter->setContext(Qt::WidgetShortcut);
    QObject::connect(enter, &QShortcut::activated, button, &QPushButton::click);
}

// The window's contents, at their size, on the window's face colour.
QWidget *ClientArea(QWidget *parent)
{
    auto *client = new QWidget(parent);
    client->setObjectName(QLatin1String(FormLayout::Client.Name));
    client->setFixedSize(FormLayout::Client.Width, FormLayout::Client.Height);
    client->setBackgroundRole(QPalette::Button);
    client->setAutoFillBackground(true);
    return client;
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

    CreateClient();
    CreateRows();
    CreatePrecision();
    CreateInterval();
    CreateGraphs();
    KeepLightGrounds();
    ConnectControls();
    CreateReaderView();
    Built = true;
}

// What a screen reader meets: the named controls in their groups. The frames
// and panels are passed through; the pieces of the composed captions and the
// lamp are left out, since the named controls carry their meaning. The
// formula and the question panel mark their own.
void TForm1::CreateReaderView()
{
    if (Scroller) {
        PassThroughForReaders(Scroller);
        PassThroughForReaders(Scroller->viewport());
    }
    for (QWidget *w : std::initializer_list<QWidget *>{Client, UtilLeft, UtilRight, UpDownAfrom, UpDownAto})
        PassThroughForReaders(w);
    for (QWidget *w :
         std::initializer_list<QWidget *>{LabelA, Label_Afrom, Label_Ato, Label_Afrom2, Label_Ato2, ImageLamp})
        HideFromReaders(w);
    ShowAsGraphicToReaders(UtilLeftImage1);
    ShowAsGraphicToReaders(UtilRightImage1);
}

void TForm1::CreateClient()
{
    resize(FormLayout::ClientWidth, FormLayout::ClientHeight);
#ifdef Q_OS_WASM
    // The page scales the window down to fit its viewport: the window is
    // never smaller than its contents there, and needs no scroller.
    Client = ClientArea(this);
#else
    // Scroll bars appear once the window is smaller than its contents; a
    // larger window leaves the extra space empty. Sized before it takes its
    // contents: a smaller scroller shows scroll bars, and hides them only
    // after the window's first frame.
    Scroller = new QScrollArea(this);
    Scroller->resize(size());
    Scroller->setFrameShape(QFrame::NoFrame);
    Scroller->setFocusPolicy(Qt::NoFocus);
    Scroller->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Scroller->viewport()->setBackgroundRole(QPalette::Button);
    Client = ClientArea(nullptr);
    Scroller->setWidget(Client);
#endif
}

void TForm1::CreateRows()
{
    // The window's direct children, in the order they are stacked.
    GroupBoxU = Place<TFormula>(Client, FormLayout::GroupBoxU);
    Label_FunctionType = GroupBoxU->Label_FunctionType;
    Label_FunctionType2 = GroupBoxU->Label_FunctionType2;
    Label_FunctionType3 = GroupBoxU->Label_FunctionType3;
    Label_FunctionType4 = GroupBoxU->Label_FunctionType4;
    GroupBoxA = Place<GroupBox>(Client, FormLayout::GroupBoxA, QStringLiteral(" Множество     "));
    GroupBoxA->setToolTip(QStringLiteral("Интервал изменения параметра a"));
    GroupBoxR = Place<GroupBox>(Client, FormLayout::GroupBoxR, QStringLiteral(" Точность  "));
    GroupBoxR->setToolTip(QStringLiteral("Точность определения функции полезности"));
    // The captions carry blanks that place the letters laid over them.
    SetReaderName(GroupBoxA, QStringLiteral("Множество a"));
    SetReaderName(GroupBoxR, QStringLiteral("Точность"));

    QPanel = Place<TQuestionPanel>(Client, FormLayout::QPanel);
    QShape = QPanel->QShape;
    QImage = QPanel->QImage;
    QButton3 = QPanel->QButton3;
    Bevel1 = QPanel->Bevel1;
    QQuest = QPanel->QQuest;
    QDescr = QPanel->QDescr;
    QButton1 = QPanel->QButton1;
    QButton2 = QPanel->QButton2;
    StartStopButton = QPanel->StartStopButton;

    ImageLamp = Place<TLamp>(Client, FormLayout::ImageLamp);
    UtilLeft = LoweredPanel(Client, FormLayout::UtilLeft);
    UtilRight = LoweredPanel(Client, FormLayout::UtilRight);
    // A graph not yet drawn shows its panel's own face.
    for (QFrame *graph : {UtilLeft, UtilRight}) {
        graph->setBackgroundRole(QPalette::Button);
        graph->setAutoFillBackground(true);
    }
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

namespace {

// A palette whose text is lighter than its window.
bool IsDark(const QPalette &p)
{
    return p.color(QPalette::WindowText).lightness() > p.color(QPalette::Window).lightness();
}

} // namespace

void TForm1::KeepLightGrounds()
{
    // The question's colours were chosen for a light ground, and the graphs
    // are white: the question's ground and the graphs' frames keep a light
    // palette's colours on any desktop, the system's own where it is light,
    // the style's standard light one where it is dark. The rest of the
    // window follows the palette.
    QPalette light = IsDark(palette()) ? style()->standardPalette() : palette();
    // Every colour set here, so that none follows a later change of the
    // window's palette; changeEvent decides afresh instead.
    light.setResolveMask(QPalette::ResolveMask(~0ULL));
    QPanel->KeepLightGround(light);
    for (QWidget *frame : {UtilLeft, UtilRight})
        frame->setPalette(light);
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
    auto *switchQuestion = new QShortcut(TQuestionPanel::SwitchQuestionKey(), this);
    connect(switchQuestion, &QShortcut::activated, QButton3, &SpeedButton::click);
    for (QPushButton *button : {QButton1, QButton2, static_cast<QPushButton *>(StartStopButton)})
        PressOnEnter(button);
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
    if (Scroller)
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
    QPanel->ShowQuestion(Dialogue.Question());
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
