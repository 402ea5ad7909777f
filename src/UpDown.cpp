/*
 * Stacks two auto-repeating arrow buttons that step a position by one between Min and Max. A press
 * while disabled or at the limit is dropped without a signal; otherwise FPosition has already
 * moved when Click is emitted.
 */
#include "UpDown.h"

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
    FNext->setAccessibleName(tr("Больше"));
    FPrev->setAccessibleName(tr("Меньше"));
    connect(FNext, &QToolButton::clicked, this, &UpDown::PressNext);
    connect(FPrev, &QToolButton::clicked, this, &UpDown::PressPrev);
    setFocusPolicy(Qt::NoFocus);
}

void UpDown::PressNext()
{
    if (!isEnabled() || FPosition >= Max)
        return;
    ++FPosition;
    emit Click(btNext);
}

void UpDown::PressPrev()
{
    if (!isEnabled() || FPosition <= Min)
        return;
    --FPosition;
    emit Click(btPrev);
}

void UpDown::resizeEvent(QResizeEvent *)
{
    // The lower button takes the odd pixel: a height of 21 splits into 10 and 11.
    const int upper = height() / 2;
    FNext->setGeometry(0, 0, width(), upper);
    FPrev->setGeometry(0, upper, width(), height() - upper);
}
