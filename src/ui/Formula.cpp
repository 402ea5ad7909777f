#include "Formula.h"

#include "Placing.h"
#include "Readers.h"

#include <QFontMetricsF>

TFormula::TFormula(QWidget *parent)
    : GroupBox(QStringLiteral(" Вид функции "), parent)
{
    setToolTip(QStringLiteral("Вид функции полезности"));
    // The caption carries blanks that place the letters laid over it.
    SetReaderName(this, QStringLiteral("Вид функции"));

    // Unhinted, so that advances keep the fractions the overlay relies on.
    QFont formula = FormFont(QStringLiteral("Times New Roman"), 19, false, true);
    formula.setHintingPreference(QFont::PreferNoHinting);
    QFont small = FormFont(QStringLiteral("Times New Roman"), 11, false, true);
    small.setHintingPreference(QFont::PreferNoHinting);
    Label_FunctionType = FixedLabel(this, FormLayout::Label_FunctionType,
                                    QStringLiteral("U(    ) = a       + ( 1 - a  )      "), formula);
    Label_FunctionType->setAutoFillBackground(true);
    Label_FunctionType2 = FixedLabel<SymbolLabel>(this, FormLayout::Label_FunctionType2,
                                                  QStringLiteral("   ω           ω                  ω  "), formula);
    Label_FunctionType3 = FixedLabel<SymbolLabel>(this, FormLayout::Label_FunctionType3, QStringLiteral("2"), small);
    Label_FunctionType4 =
        FixedLabel<SymbolLabel>(this, FormLayout::Label_FunctionType4,
                                QStringLiteral("              2                               2 "), small);
    PlaceGlyphs();
    // A reader meets the formula whole, in the first label; the pieces laid
    // over it are left out.
    SetReaderName(Label_FunctionType, QStringLiteral("U(ω) = a₂ω² + (1 − a₂)ω"));
    for (QWidget *glyphs :
         std::initializer_list<QWidget *>{Label_FunctionType2, Label_FunctionType3, Label_FunctionType4})
        HideFromReaders(glyphs);
}

void TFormula::PlaceGlyphs()
{
    // Measured on the caption below: ω centred in the gap after "U(", the
    // indices right after each a, ω² after the first index, ω after ")".
    const QString base = Label_FunctionType->text();
    const QFontMetricsF big(Label_FunctionType->font());
    const QFontMetricsF small(Label_FunctionType4->font());
    const double start = (Label_FunctionType->width() - big.horizontalAdvance(base)) / 2;
    const auto at = [&](qsizetype i) { return start + big.horizontalAdvance(base.left(i)); };
    const double omega = big.horizontalAdvance(u'ω');
    const double two = small.horizontalAdvance(u'2');
    const qsizetype firstA = base.indexOf(u'a'), secondA = base.lastIndexOf(u'a');
    const qsizetype closing = base.lastIndexOf(u')');

    const double index1 = at(firstA + 1) + 1;
    const double omega2 = index1 + two + 1;
    Label_FunctionType2->SetAnchors({(at(2) + at(base.indexOf(u')')) - omega) / 2, omega2, at(closing + 1) + 1.5});
    Label_FunctionType3->SetAnchors({omega2 + omega + 1});
    Label_FunctionType4->SetAnchors({index1, at(secondA + 1) + 1});
}
