// The utility function's formula in the window's header, U(ω) = a₂ω² +
// (1 − a₂)ω, in a group box of its own: four labels centred in one box, the
// Greek letters and the small indices laid into the gaps of the first.
#pragma once

#include "Controls.h"

class TFormula : public GroupBox
{
    Q_OBJECT
public:
    explicit TFormula(QWidget *parent = nullptr);

    QLabel *Label_FunctionType; // the formula's Latin letters and signs
    SymbolLabel *Label_FunctionType2; // its ω letters
    SymbolLabel *Label_FunctionType3; // its exponent 2
    SymbolLabel *Label_FunctionType4; // its indices 2

private:
    // Pins the laid-in glyphs to places measured on the first label's caption.
    void PlaceGlyphs();
};
