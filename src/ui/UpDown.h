// Up-down arrows: each press of an arrow raises a click; what it moves, and
// how far, is the handler's to decide. They keep no position of their own,
// so they work after any number of presses.
#pragma once

#include <QWidget>

class QToolButton;

enum TUDBtnType { btNext, btPrev };

class UpDown : public QWidget
{
    Q_OBJECT
public:
    explicit UpDown(QWidget *parent = nullptr);

    // The arrows as a user presses them.
    void PressNext();
    void PressPrev();

    // The Up and Down keys in this control press the arrows, as a click does.
    void TakeArrowKeysFrom(QWidget *control);

    QToolButton *NextButton() const { return FNext; }
    QToolButton *PrevButton() const { return FPrev; }

signals:
    void Click(TUDBtnType button);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QToolButton *FNext;
    QToolButton *FPrev;
};
