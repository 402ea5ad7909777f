// Up-down arrows with a position of their own (-1000 ... 1000, starting at 0).
// A click is raised only when an arrow actually moves the position, so an
// arrow pressed at the end of the range raises nothing.
#pragma once

#include <QWidget>

class QToolButton;

enum TUDBtnType { btNext, btPrev };

class UpDown : public QWidget
{
    Q_OBJECT
public:
    explicit UpDown(QWidget *parent = nullptr);

    int Position() const { return FPosition; }
    static constexpr int Min = -1000;
    static constexpr int Max = 1000;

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
    int FPosition = 0;
};
