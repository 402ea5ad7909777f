// The main window: the utility-function header, the lamp, the precision and
// the parameter interval on top, the two graphs in the middle, the question
// with its answer buttons below. It shows the dialogue (TDialogue), hands it
// the user's clicks and runs the graphs' animation.
//
// Names. The window's controls, fields and handlers have names of their own,
// used letter for letter throughout the program and its tests:
// - `T` begins the program's own types: the window and its parts (TForm1,
//   TFormula, TQuestionPanel, TLamp), the sample set and the painter (TArea,
//   TPainterThread); the general-purpose controls the window is built from
//   have no prefix (RichEdit, PictureBox, UpDown, GroupBox, SpeedButton, ...);
// - `F` begins a field of such a type (FSelection, FPicture);
// - constants keep their kind's prefix: `cl` colours, `ps` pen styles,
//   `fs` font styles, `bt` up-down arrows (btNext, btPrev);
// - a control is named by its group and kind, not by what it does: the role
//   is noted beside each one below (QButton1 walk, QButton2 bus, QButton3
//   switch the question).
#pragma once

#include "Dialogue.h"
#include "Kavlin_Painter.h"
#include "UpDown.h"

#include <QKeySequence>
#include <QWidget>
#include <functional>
#include <memory>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTimer;
class BevelLine;
class GlyphButton;
class GroupBox;
class PictureBox;
class RichEdit;
class ShapeBox;
class SpeedButton;
class SymbolLabel;
class TFormula;
class TLamp;
class TQuestionPanel;
namespace Kavlin {
class TArea;
} // namespace Kavlin

class TForm1 : public QWidget
{
    Q_OBJECT
    friend class FormProbe; // the tests' view of the private state

public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    // The controls of the window's parts (the formula, the lamp, the
    // question panel) are theirs; the window names them here too.

    // Top row.
    TFormula *GroupBoxU; // the header formula U(ω) = a₂ω² + (1 − a₂)ω
    QLabel *Label_FunctionType; // the formula's Latin letters and signs
    SymbolLabel *Label_FunctionType2; // its ω letters
    SymbolLabel *Label_FunctionType3; // its exponent 2
    SymbolLabel *Label_FunctionType4; // its indices 2
    TLamp *ImageLamp; // the blinking lamp, decoration only
    GroupBox *GroupBoxR; // the precision
    SymbolLabel *LabelRho; // "ρ="
    QLabel *Label_Precision; // the precision's number
    GroupBox *GroupBoxA; // the parameter interval
    QLabel *LabelA; // the bold a of the group's title
    QLabel *Label_Afrom, *Label_Ato; // "a₂ от", "a₂ до" before the edits
    QLabel *Label_Afrom2, *Label_Ato2; // their indices 2
    QLineEdit *Afrom, *Ato; // the interval's bounds
    UpDown *UpDownAfrom, *UpDownAto; // move a bound by 0,05

    // Middle row.
    QFrame *UtilLeft, *UtilRight; // the graphs' sunken frames
    PictureBox *UtilLeftImage1; // the utility graph
    PictureBox *UtilRightImage1; // the expected-utility graph

    // Bottom row.
    TQuestionPanel *QPanel; // the question panel
    ShapeBox *QShape; // its background
    RichEdit *QDescr; // the question's description
    BevelLine *Bevel1; // the rule under the description
    RichEdit *QQuest; // the question line
    PictureBox *QImage; // switch the question (picture)
    QPushButton *QButton1; // answer: walk
    QPushButton *QButton2; // answer: bus
    SpeedButton *QButton3; // switch the question
    GlyphButton *StartStopButton; // start or pause the graphs

public slots:
    void StartStopButtonClick();
    void UpDownAfromClick(TUDBtnType Button);
    void UpDownAtoClick(TUDBtnType Button);
    void QButton1Click();
    void QButton2Click();
    void QButton3Click();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    void FormDestroy();

    // The controls, section by section, in the order they are stacked.
    void CreateControls();
    // The window's contents, in a scroller but on the web.
    void CreateClient();
    void CreateRows();
    void CreatePrecision();
    void CreateInterval();
    void CreateGraphs();
    void ConnectControls();
    void CreateReaderView();
    void CreateKeys();
    // The question's ground and the graphs' frames keep a light palette's
    // colours on any desktop: the desktop's own where the question reads on
    // it, the light window's where it would not.
    void KeepLightGrounds();
    void RebuildArea();
    // What the dialogue holds, in the controls: the interval's edits, the
    // precision and the question boxes.
    void ShowInterval();
    void UpdatePrecision();
    void ShowQuestion();
    // Shows what an operation of the dialogue changed; around an answer's
    // change, running graphs pause and restart rebuilt and faded.
    void Apply(const Kavlin::TDialogueChange &change);
    void Undo();
    void Redo();
    // The painter's part of StartStopButtonClick, in its two halves, and
    // the controls' part: the arrows and the button's caption.
    void StartAnimation();
    void StopAnimation();
    void ShowDrawing(bool drawing);
    TPainterInputs PainterInputs() const;

    QScrollArea *Scroller = nullptr; // none on the web
    QWidget *Client = nullptr;
    bool Built = false; // every control made
    QTimer *GroundsDue = nullptr; // KeepLightGrounds once the events at hand are handled
    // The window's keys, wherever the focus is, and what each does.
    QList<std::pair<QKeySequence, std::function<void()>>> WindowKeys;

    bool Drawing = false;
    std::unique_ptr<Kavlin::TArea> Area;
    std::unique_ptr<TPainterThread> Painter;
    bool AreaDirty = false;
    Kavlin::TDialogue Dialogue;
};
