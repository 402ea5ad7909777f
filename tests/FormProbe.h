// The tests' view of the main window's private state.
#pragma once

#include "Controls.h"
#include "Kavlin.h"
#include "Kavlin_Area.h"
#include "Kavlin_Painter.h"
#include "Lamp.h"
#include "NumText.h"

class FormProbe
{
public:
    explicit FormProbe(TForm1 &form)
        : f(form)
    {}

    bool Drawing() const { return f.Drawing; }
    bool AreaDirty() const { return f.AreaDirty; }
    int QuestionNo() const { return f.QuestionNo; }
    int LampState() const { return f.ImageLamp->LampState; }
    double WalkFrom() const { return f.WalkFrom; }
    double WalkTo() const { return f.WalkTo; }
    double BusFrom() const { return f.BusFrom; }
    double BusTo() const { return f.BusTo; }
    TArea &Area() const { return *f.Area; }
    TPainterThread *Painter() const { return f.Painter.get(); }
    QScrollArea *Scroller() const { return f.Scroller; }
    void Undo() const { f.Undo(); }

    // A fixture's interval, shown as the program would show it; the question
    // is left as it was.
    void SetInterval(const QString &from, const QString &to) const
    {
        f.Interval = TInterval(double(StrToFloat(from)), double(StrToFloat(to)));
        f.ShowInterval();
    }

private:
    TForm1 &f;
};
