// The parameter interval [a_from, a_to] within [-1, 1] as the dialogue keeps
// it. Each bound is held as the text the window shows together with that
// text's value in extended precision: the dialogue computes from the shown
// numbers, so the two must never drift apart. Every text is written here, so
// every value comes from a text of this class's own making.
#pragma once

#include "NumText.h"

#include <QChar>
#include <QString>

namespace Kavlin {

class TInterval
{
public:
    enum class TBound { From, To };
    enum class TArrow { Up, Down };

    // The step of one arrow press, 0.05 in extended precision.
    static const Extended Step;
    // Where the bounds lie: within [Lowest, Highest].
    static constexpr double Lowest = -1, Highest = 1;

    // [Lowest, Highest], as the dialogue starts.
    TInterval()
        : TInterval(Lowest, Highest)
    {}
    // The bounds written as given, unrounded; -1 <= from <= to <= 1.
    TInterval(double from, double to, QChar separator = DecimalSeparator());

    const QString &FromText() const { return FFrom.Text; }
    const QString &ToText() const { return FTo.Text; }
    // The values of the texts, extended precision; the dialogue rounds them to
    // doubles wherever it keeps them.
    Extended From() const { return FFrom.Value; }
    Extended To() const { return FTo.Value; }

    // The decimal separator of the texts.
    QChar Separator() const { return FSeparator; }

    // A quarter of the width, to 5 decimals: the precision figure.
    QString PrecisionText() const;

    // One press of an arrow beside a bound: a step of 0.05, kept within -1 and
    // 1 and rounded to 4 decimals. A press that the other bound stops meets it
    // exactly, so an arrow never moves its bound the wrong way; a press that
    // would leave the text as it is returns the interval unchanged.
    TInterval Pressed(TBound bound, TArrow arrow) const;

    // An answer: the half [from, to] the question prepared, to 5 decimals.
    TInterval Half(double from, double to) const;

    // Equal when both texts are: the values follow from them.
    bool operator==(const TInterval &other) const
    {
        return FFrom.Text == other.FFrom.Text && FTo.Text == other.FTo.Text;
    }

private:
    struct TBoundText
    {
        QString Text;
        Extended Value;
    };
    TInterval(const TBoundText &from, const TBoundText &to, QChar separator);
    TBoundText Written(double value) const;

    TBoundText FFrom, FTo;
    QChar FSeparator;
};

} // namespace Kavlin
