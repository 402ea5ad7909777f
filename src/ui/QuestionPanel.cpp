#include "QuestionPanel.h"

#include "Controls.h"
#include "PictureBox.h"
#include "Pictures.h"
#include "Placing.h"
#include "Question.h"
#include "Readers.h"
#include "RichEdit.h"

#include <tuple>

using namespace Kavlin;

TQuestionPanel::TQuestionPanel(QWidget *parent)
    : QFrame(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Plain);
    setLineWidth(1);
    setForegroundRole(QPalette::Dark);

    // In the order they are stacked. "форулировку": the typo is kept on
    // purpose. The hint names the key that switches the question too.
    const QString switchHint =
        QStringLiteral("Изменить форулировку вопроса (%1)").arg(SwitchQuestionKey().toString(QKeySequence::NativeText));
    QShape = Place<ShapeBox>(this, FormLayout::QShape);
    QImage = Place<PictureBox>(this, FormLayout::QImage);
    QImage->SetIcon(Picture(QStringLiteral("kavlin")), QSize(48, 48));
    QImage->setToolTip(switchHint);
    SetReaderName(QImage, switchHint);
    QButton3 = Place<SpeedButton>(this, FormLayout::QButton3);
    QButton3->setText(QStringLiteral("Изменить вопрос"));
    QButton3->setToolTip(switchHint);
    QButton3->setIcon(Picture(QStringLiteral("swap")));
    QButton3->setIconSize(QSize(48, 24));
    QButton3->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    QButton3->Spacing = 10;
    QButton3->setFocusPolicy(Qt::NoFocus);
    Bevel1 = Place<BevelLine>(this, FormLayout::Bevel1);

    const auto richEdit = [this](const FormLayout::TPlace &place) {
        auto *e = Place<RichEdit>(this, place);
        e->setFont(FormFont(QStringLiteral("Arial"), 15));
        e->SetLinePitch(FormLayout::QuestionLinePitch);
        e->SetText(QStringLiteral("RichEdit1"));
        e->ShowComposition();
        return e;
    };
    QQuest = richEdit(FormLayout::QQuest);
    QDescr = richEdit(FormLayout::QDescr);
    SetReaderName(QQuest, QStringLiteral("Вопрос"));
    SetReaderName(QDescr, QStringLiteral("Описание"));

    QButton1 = Place<QPushButton>(this, FormLayout::QButton1, QStringLiteral("Я сразу пойду пешком"));
    QButton2 = Place<QPushButton>(this, FormLayout::QButton2, QStringLiteral("Понадеюсь на автобус"));
    StartStopButton = Place<GlyphButton>(this, FormLayout::StartStopButton, QStringLiteral("Рисовать"));
    StartStopButton->setIcon(Picture(QStringLiteral("play")));
    StartStopButton->setIconSize(QSize(22, 24));
    StartStopButton->Spacing = 0;
    StartStopButton->setToolTip(QStringLiteral("Включить/выключить анимацию графиков"));
    StartStopButton->setLayoutDirection(Qt::LeftToRight);

    // A reader meets the controls without the panel round them; the ground
    // and the rule are decoration, and the switch button carries the
    // picture's meaning.
    PassThroughForReaders(this);
    for (QWidget *w : std::initializer_list<QWidget *>{QShape, Bevel1, QImage})
        HideFromReaders(w);
}

QKeySequence TQuestionPanel::SwitchQuestionKey()
{
    return QKeySequence(Qt::CTRL | Qt::Key_D);
}

void TQuestionPanel::ShowQuestion(const TQuestion &question)
{
    for (const auto &[box, text, emphasis] : {std::tuple(QDescr, &question.Descr, &question.DescrEmphasis),
                                              std::tuple(QQuest, &question.Quest, &question.QuestEmphasis)}) {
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
    const QString asked = QDescr->Text().replace(u'\r', u' ') + u'\n' + QQuest->Text();
    for (QWidget *answer : {static_cast<QWidget *>(QButton1), static_cast<QWidget *>(QButton2)})
        SetReaderDescription(answer, asked);
}

void TQuestionPanel::KeepLightGround(const QPalette &light)
{
    for (QWidget *ground : std::initializer_list<QWidget *>{QShape, Bevel1})
        ground->setPalette(light);
    for (const auto &[box, ink] : {std::pair(QDescr, DescrInk), std::pair(QQuest, QuestInk)}) {
        QPalette pal = light;
        pal.setColor(QPalette::Base, light.color(QPalette::Midlight));
        pal.setColor(QPalette::Text, ink);
        box->setPalette(pal);
        // The box's viewport draws the ground: it takes the box's palette,
        // unless a desktop's theme handed it one of its own.
        box->viewport()->setPalette(QPalette());
    }
}

QWidgetList TQuestionPanel::Grounds() const
{
    return {QShape, Bevel1, QDescr, QDescr->viewport(), QQuest, QQuest->viewport()};
}
