// The lamp in the window's header: five frames of a light bulb stacked in one
// place and switched by the lamp's own timer. It rests on the dimmest frame,
// flashes up to the brightest and back down, and rests again, for as long as
// the window lives; nothing else in the window starts, stops or resets it.
#pragma once

#include <QWidget>
#include <array>
#include <cstdint>

class PictureBox;
class QTimer;

class TLamp : public QWidget
{
    Q_OBJECT
    friend class FormProbe; // the tests' view of the state

public:
    explicit TLamp(QWidget *parent = nullptr);

    // What one tick does in each state: show one frame, hide another (frame
    // numbers 1 to 5, dimmest first) and wait the nominal time for the next.
    struct TLampStep
    {
        int Show, Hide;
        int Interval; // ms
    };
    static constexpr std::array<TLampStep, 8> Steps{{
        {2, 1, 200},
        {3, 2, 20},
        {4, 3, 5},
        {5, 4, 2},
        {4, 5, 5},
        {3, 4, 20},
        {2, 3, 200},
        {1, 2, 2000},
    }};
    // The short frames would mostly fall between two refreshes of a 60 Hz
    // screen and the flash would look dim: each frame stays up at least one.
    static constexpr int MinInterval = 16;
    static constexpr int EffectiveInterval(int nominal) { return nominal < MinInterval ? MinInterval : nominal; }

    PictureBox *Frame(int number) const { return Frames[number - 1]; }

    PictureBox *ImageLamp1, *ImageLamp2, *ImageLamp3, *ImageLamp4, *ImageLamp5;
    QTimer *TimerLamp;

    // One step of the cycle; the timer calls it.
    void TimerLampTimer();

private:
    std::array<PictureBox *, 5> Frames;
    std::uint8_t LampState = 1; // the step that the next tick performs, 1 to 8
};
