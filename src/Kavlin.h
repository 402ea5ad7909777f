// The main window: the utility-function header, the lamp, the precision and
// the parameter interval on top, the two graphs in the middle, the question
// with its answer buttons below. It holds the whole state of the dialogue.
#pragma once

#include "Interval.h"
#include "UpDown.h"

#include <QWidget>
#include <cstdint>
#include <memory>
#include <vector>

class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTimer;
class QToolButton;
class PictureBox;
class RichEdit;
class TArea;
class TPainterThread;
struct QuestionParts;

class TForm1 : public QWidget
{
    Q_OBJECT
    friend class FormProbe; // the tests' view of the private state

public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    // Controls, named as the user interface knows them.
    QGroupBox *GroupBoxU, *GroupBoxA, *GroupBoxR;
    QLabel *LabelRho, *Label_Precision, *Label_FunctionType, *Label_FunctionType2, *Label_FunctionType3,
        *Label_FunctionType4, *LabelA, *Label_Afrom, *Label_Ato, *Label_Afrom2, *Label_Ato2;
    QLineEdit *Afrom, *Ato;
    UpDown *UpDownAfrom, *UpDownAto;
    QFrame *QPanel;
    QTimer *TimerLamp;
    QPushButton *QButton1, *QButton2;
    QWidget *ImageLamp;
    PictureBox *ImageLamp1, *ImageLamp2, *ImageLamp3, *ImageLamp4, *ImageLamp5;
    QFrame *UtilLeft;
    PictureBox *UtilLeftImage1;
    QFrame *UtilRight;
    PictureBox *UtilRightImage1;
    RichEdit *QDescr;
    PictureBox *QImage;
    QWidget *QShape;
    RichEdit *QQuest;
    QToolButton *QButton3;
    QWidget *Bevel1;
    QPushButton *StartStopButton;

    // The area the controls cover, from the client area's top-left corner.
    static constexpr int ContentWidth = 820;
    static constexpr int ContentHeight = 540;

public slots:
    void FormCreate();
    void FormDestroy();
    void StartStopButtonClick();
    void UpDownAfromClick(TUDBtnType Button);
    void UpDownAtoClick(TUDBtnType Button);
    void TimerLampTimer();
    void QButton1Click();
    void QButton2Click();
    void QButton3Click();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void CreateControls();
    void CreateKeys();
    void PlaceFormulaGlyphs();
    void RebuildArea();
    void ShowInterval();
    void UpdatePrecision();
    void MoveBound(TInterval::TBound bound, TUDBtnType Button);
    void ShowQuestion();
    void ComposeRiskQuestion();
    void ComposeTimeQuestion();
    void ApplyQuestion(const QuestionParts &q);
    void BoldNumbers(RichEdit *Edit);
    template <class Action> void Answer(Action action);
    // An answer: the half of the interval it points to, as the last
    // question prepared it.
    void KeepHalf(double from, double to);

    // Undo and redo of answers, arrow presses and switches of the question.
    struct TDialogueState
    {
        TInterval Interval;
        std::uint8_t QuestionNo;
    };
    TDialogueState State() const { return {Interval, QuestionNo}; }
    void Remember();
    void Undo();
    void Redo();
    void Restore(const TDialogueState &state);

    QScrollArea *Scroller = nullptr;
    QWidget *Client = nullptr;

    bool Drawing = false;
    std::unique_ptr<TPainterThread> Painter;
    std::uint8_t LampState = 0;
    std::unique_ptr<TArea> Area;
    bool AreaDirty = false;
    std::uint8_t QuestionNo = 0;
    TInterval Interval;
    std::vector<TDialogueState> UndoSteps, RedoSteps;
    double WalkFrom = 0, WalkTo = 0, BusFrom = 0, BusTo = 0;
};
