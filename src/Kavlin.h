// The main window: the utility-function header, the lamp, the precision and
// the parameter interval on top, the two graphs in the middle, the question
// with its answer buttons below. It holds the whole state of the dialogue.
#pragma once

#include "UpDown.h"

#include <QWidget>
#include <cstdint>
#include <memory>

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
    void PlaceFormulaGlyphs();
    void RebuildArea();
    void UpdatePrecision();
    void ShowQuestion();
    void ComposeRiskQuestion();
    void ComposeTimeQuestion();
    void ApplyQuestion(const QuestionParts &q);
    void BoldNumbers(RichEdit *Edit);
    template <class Action> void Answer(Action action);
    // An answer: the half of the interval it points to, as the last
    // question prepared it.
    void KeepHalf(double from, double to);

    QScrollArea *Scroller = nullptr;
    QWidget *Client = nullptr;

    bool Drawing = false;
    // Area before Painter: the painter reads the sample set, so it must go
    // first, as members go in reverse order.
    std::unique_ptr<TArea> Area;
    std::unique_ptr<TPainterThread> Painter;
    std::uint8_t LampState = 0;
    bool AreaDirty = false;
    std::uint8_t QuestionNo = 0;
    double WalkFrom = 0, WalkTo = 0, BusFrom = 0, BusTo = 0;
};
