// The tests' view of the main window's private state.
#pragma once

#include "Controls.h"
#include "Dialogue.h"
#include "Formula.h"
#include "Kavlin.h"
#include "Kavlin_Area.h"
#include "Kavlin_Painter.h"
#include "Lamp.h"
#include "NumText.h"
#include "QuestionPanel.h"

class FormProbe
{
public:
    explicit FormProbe(TForm1 &form)
        : f(form)
    {}

    bool Drawing() const { return f.Drawing; }
    bool AreaDirty() const { return f.AreaDirty; }
    int LampState() const { return f.ImageLamp->LampState; }
    const Kavlin::TDialogue &Dialogue() const { return f.Dialogue; }
    int QuestionNo() const { return f.Dialogue.QuestionNo(); }
    const Kavlin::TQuestion &Question() const { return f.Dialogue.Question(); }
    Kavlin::TArea &Area() const { return *f.Area; }
    TPainterThread *Painter() const { return f.Painter.get(); }
    QScrollArea *Scroller() const { return f.Scroller; }
    void Undo() const { f.Undo(); }

    // A fixture's interval, shown as the program would show it, with the
    // question composed for it but not shown.
    void SetInterval(const QString &from, const QString &to) const
    {
        f.Dialogue =
            Kavlin::TDialogue(Kavlin::TInterval(double(Kavlin::StrToFloat(from)), double(Kavlin::StrToFloat(to))),
                              f.Dialogue.QuestionNo());
        f.ShowInterval();
    }

private:
    TForm1 &f;
};
