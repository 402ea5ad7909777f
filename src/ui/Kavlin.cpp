#include "Kavlin.h"

#include "Controls.h"
#include "FormLayout.h"
#include "Formula.h"
#include "Kavlin_Area.h"
#include "Kavlin_Painter.h"
#include "Lamp.h"
#include "PictureBox.h"
#include "Placing.h"
#include "Question.h"
#include "QuestionPanel.h"
#include "Readers.h"

#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <cstdint>
#include <cstring>

using namespace Kavlin;

namespace {

// Enter presses a focused push button, as the space bar does. It reaches the
// button as any key does, not as a shortcut: Qt matches its shortcuts before
// it hands a key to a screen reader on the accessibility bus (6.4 and 6.8
// alike), so the reader never had a shortcut's key, and its own command on
// that key (Orca's "Where am I", the keypad's Enter) pressed the button. The
// keypad's Enter presses nothing, being that command; nor do Enter and the
// space bar pressed as a reader's command (Caps Lock held: Orca's laptop
// keys), however late the reader answers.
class EnterPresses : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if (IsReaderCommand(*key))
            return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space;
        if (key->key() != Qt::Key_Return || key->modifiers() != Qt::NoModifier || key->isAutoRepeat())
            return false;
        static_cast<QPushButton *>(watched)->click();
        return true;
    }
};

void PressOnEnter(QPushButton *button)
{
    button->installEventFilter(new EnterPresses(button));
}

// The Latin letter on the key with this X key code, where a US keyboard has
// it: the main block's codes follow the keys' places, whatever the layout.
int LatinKeyAt(quint32 keyCode)
{
    for (const auto &[first, row] :
         {std::pair(24u, "QWERTYUIOP"), std::pair(38u, "ASDFGHJKL"), std::pair(52u, "ZXCVBNM")})
        if (keyCode >= first && keyCode < first + std::strlen(row))
            return row[keyCode - first];
    return 0;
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
    GroundsDue = new QTimer(this);
    GroundsDue->setSingleShot(true);
    GroundsDue->setInterval(0);
    connect(GroundsDue, &QTimer::timeout, this, &TForm1::KeepLightGrounds);
    KeepLightGrounds();
    for (QWidget *ground : QPanel->Grounds() + QWidgetList{UtilLeft, UtilRight})
        ground->installEventFilter(this);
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

void TForm1::KeepLightGrounds()
{
    // The question's fixed colours were chosen for a light ground, and the
    // graphs are white: where the ground the window's palette gives the
    // question would leave its colours short of the contrast text needs (a
    // dark desktop's, or a light scheme's with a dark midlight), the
    // question's ground and the graphs' frames take the light window's
    // colours instead. The rest of the window follows the palette.
    QPalette light = QuestionReadsOn(palette()) ? palette() : LightPalette();
    // Every colour set here, so that none follows a later change of the
    // window's palette; changeEvent decides afresh instead.
    light.setResolveMask(QPalette::ResolveMask(~0ULL));
    QPanel->KeepLightGround(light);
    for (QWidget *frame : {UtilLeft, UtilRight})
        frame->setPalette(light);
    // Those changes of the grounds' palettes need no second look.
    GroundsDue->stop();
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    // A desktop's theme may hand each control the new palette itself, one
    // after another, after the window's own (qt6ct 0.7 does): once it is
    // done, the grounds are decided again.
    if (event->type() == QEvent::PaletteChange)
        GroundsDue->start();
    return QWidget::eventFilter(watched, event);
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
    // control claims Ctrl+Z for itself. The switch takes no focus; its key
    // goes through the button as a click does.
    WindowKeys = {{QKeySequence(Qt::CTRL | Qt::Key_Z), [this] { Undo(); }},
                  {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), [this] { Redo(); }},
                  {QKeySequence(Qt::CTRL | Qt::Key_Y), [this] { Redo(); }},
                  {TQuestionPanel::SwitchQuestionKey(), [this] { QButton3->click(); }}};
    for (const auto &[keys, action] : WindowKeys)
        connect(new QShortcut(keys, this), &QShortcut::activated, this, action);
    UpDownAfrom->TakeArrowKeysFrom(Afrom);
    UpDownAto->TakeArrowKeysFrom(Ato);
    for (QPushButton *button : {QButton1, QButton2, static_cast<QPushButton *>(StartStopButton)})
        PressOnEnter(button);
}

void TForm1::keyPressEvent(QKeyEvent *event)
{
    // Qt finds the window's keys by the letter a Latin layout has on the key
    // where the keyboard has such a layout besides a Russian one; with the
    // Russian layout alone, Ctrl+Я is no Ctrl+Z and comes here unused. The
    // window then finds its keys by the key's place, as Qt would (X key
    // codes; elsewhere the platform's own key mapping does this).
    const bool otherScript = event->key() > 0xff && event->key() < Qt::Key_Escape;
    if (otherScript && (event->modifiers() & Qt::ControlModifier) && QGuiApplication::platformName() == u"xcb")
        if (const int latin = LatinKeyAt(event->nativeScanCode()))
            for (const auto &[keys, action] : WindowKeys)
                if (keys == QKeySequence(QKeyCombination(event->modifiers(), Qt::Key(latin)))) {
                    action();
                    return;
                }
    QWidget::keyPressEvent(event);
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
    // and back, which a screen reader announces as three buttons. Around an
    // answer the painter pauses, but the arrows and the start button keep
    // showing the animation running, which a reader would otherwise hear
    // stop and start again.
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
    if (Drawing) {
        StopAnimation();
        ShowDrawing(false);
    } else {
        ShowDrawing(true);
        StartAnimation();
    }
}

void TForm1::ShowDrawing(bool drawing)
{
    UpDownAfrom->setEnabled(!drawing);
    UpDownAto->setEnabled(!drawing);
    if (drawing)
        GroupBoxA->repaint();
    SetButtonText(StartStopButton, drawing ? QStringLiteral("Остановить") : QStringLiteral("Рисовать"));
}

void TForm1::StopAnimation()
{
    Painter->Pause();
    Drawing = false;
}

void TForm1::StartAnimation()
{
    if (AreaDirty)
        RebuildArea();
    if (!Painter)
        Painter = std::make_unique<TPainterThread>(UtilLeftImage1, UtilRightImage1, PainterInputs());
    else
        Painter->Resume(PainterInputs(), AreaDirty);
    AreaDirty = false;
    Drawing = true;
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
