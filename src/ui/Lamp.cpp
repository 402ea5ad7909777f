#include "Lamp.h"

#include "FormLayout.h"
#include "PictureBox.h"
#include "Pictures.h"

#include <QIcon>
#include <QTimer>

TLamp::TLamp(QWidget *parent)
    : QWidget(parent)
{
    // Five frames stacked in one place, the dimmest showing.
    for (int k = 0; k < 5; ++k) {
        auto *lamp = new PictureBox(this);
        const FormLayout::TPlace &place = FormLayout::LampFrames[k];
        lamp->setObjectName(QLatin1String(place.Name));
        lamp->setGeometry(place.Left, place.Top, place.Width, place.Height);
        lamp->SetIcon(Picture(QStringLiteral("lamp%1").arg(k + 1)), QSize(32, 32));
        lamp->setVisible(k == 0);
        Frames[k] = lamp;
    }
    ImageLamp1 = Frames[0];
    ImageLamp2 = Frames[1];
    ImageLamp3 = Frames[2];
    ImageLamp4 = Frames[3];
    ImageLamp5 = Frames[4];

    TimerLamp = new QTimer(this);
    TimerLamp->setObjectName(QStringLiteral("TimerLamp"));
    TimerLamp->setTimerType(Qt::PreciseTimer);
    connect(TimerLamp, &QTimer::timeout, this, &TLamp::TimerLampTimer);
    TimerLamp->start(EffectiveInterval(Steps.back().Interval)); // the rest before the first flash
}

void TLamp::TimerLampTimer()
{
    // Showing before hiding: the lamp is never empty.
    const TLampStep &s = Steps[LampState - 1];
    Frame(s.Show)->setVisible(true);
    Frame(s.Hide)->setVisible(false);
    LampState = LampState % 8 + 1;
    // A new interval restarts the count: the next tick comes that long after this one.
    TimerLamp->setInterval(EffectiveInterval(s.Interval));
}
