// The question panel along the window's foot: the question's description and
// its question line on a ground of their own with a rule between them, the
// picture and the button that switch the question, the two answers and the
// graphs' start button. It shows each question the dialogue composes, with
// its emphasis, and gives it to screen readers on the answer buttons.
#pragma once

#include <QFrame>
#include <QKeySequence>

class QPushButton;
class BevelLine;
class GlyphButton;
class PictureBox;
class RichEdit;
class ShapeBox;
class SpeedButton;
namespace Kavlin {
struct TQuestion;
} // namespace Kavlin

class TQuestionPanel : public QFrame
{
    Q_OBJECT
public:
    explicit TQuestionPanel(QWidget *parent = nullptr);

    // Switches the question, as "Изменить вопрос" does: Ctrl+В on a Russian
    // keyboard ("вопрос"). The switch's hint names it.
    static QKeySequence SwitchQuestionKey();

    // The question in the two boxes, each box's text replaced at once, and
    // as the answer buttons' description.
    void ShowQuestion(const Kavlin::TQuestion &question);
    // The question's fixed colours were chosen for a light ground: the
    // ground, the rule and the boxes take the given palette, whatever the
    // window's is.
    void KeepLightGround(const QPalette &light);
    // The controls that draw that ground.
    QWidgetList Grounds() const;

    ShapeBox *QShape; // the background
    PictureBox *QImage; // switch the question (picture)
    SpeedButton *QButton3; // switch the question
    BevelLine *Bevel1; // the rule under the description
    RichEdit *QQuest; // the question line
    RichEdit *QDescr; // the question's description
    QPushButton *QButton1; // answer: walk
    QPushButton *QButton2; // answer: bus
    GlyphButton *StartStopButton; // start or pause the graphs
};
