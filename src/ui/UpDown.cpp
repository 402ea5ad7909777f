/*
 * Turns presses of two stacked arrow buttons, and the Up and Down keys of another control, into
 * the signal Click. Both routes end in PressNext or PressPrev, which tell the handler which arrow
 * it was. A control's keys count only once TakeArrowKeysFrom has put the event filter on it.
 */
#include "UpDown.h"

#include "Readers.h"

#include <QKeyEvent>
#include <QToolButton>

UpDown::UpDown(QWidget *parent)
    : QWidget(parent)
    , FNext(new QToolButton(this))
    , FPrev(new QToolButton(this))
{
    for (QToolButton *b : {FNext, FPrev}) {
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoRepeat(true);
    }
    FNext->setArrowType(Qt::UpArrow);
    FPrev->setArrowType(Qt::DownArrow);
    SetReaderName(FNext, tr("Больше"));
    SetReaderName(FPrev, tr("Меньше"));
    connect(FNext, &QToolButton::clicked, this, &UpDown::PressNext);
    connect(FPrev, &QToolButton::clicked, this, &UpDown::PressPrev);
    setFocusPolicy(Qt::NoFocus);
}

void UpDown::PressNext()
{
    // Keys filtered from another control arrive even while this widget is disabled.
    if (isEnabled())
        emit Click(btNext);
}

void UpDown::PressPrev()
{
    if (isEnabled())
        emit Click(btPrev);
}

void UpDown::resizeEvent(QResizeEvent *)
{
    const int upper = height() / 2;
    FNext->setGeometry(0, 0, width(), upper);
    FPrev->setGeometry(0, upper, width(), height() - upper);
}

void UpDown::TakeArrowKeysFrom(QWidget *control)
{
    control->installEventFilter(this);
}

bool UpDown::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    // Arrow keys on the numeric keypad carry this modifier, and they count too.
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    if (modifiers != Qt::NoModifier || (key->key() != Qt::Key_Up && key->key() != Qt::Key_Down))
        return QWidget::eventFilter(watched, event);
    if (key->key() == Qt::Key_Up)
        PressNext();
    else
        PressPrev();
    return true;
}
