/*
 * Holds each bound as a text paired with the number parsed back from it, so the shown and the
 * computed interval agree. Pressed and Half leave the object unchanged and return an interval;
 * bounds made from numbers pass through Written, and kept ones are copied whole.
 */
#include "Interval.h"

namespace Kavlin {

const Extended TInterval::Step = ParseDecimal("0.05");

TInterval::TInterval(double from, double to, QChar separator)
    : FSeparator(separator)
{
    // Set in the body because Written reads FSeparator, which must already hold its value.
    FFrom = Written(from);
    FTo = Written(to);
}

TInterval::TInterval(const TBoundText &from, const TBoundText &to, QChar separator)
    : FFrom(from)
    , FTo(to)
    , FSeparator(separator)
{}

TInterval::TBoundText TInterval::Written(double value) const
{
    // Reading back a text just written cannot fail: the writer's every text
    // is one its parser accepts.
    const QString text = FloatToStr(value, FSeparator);
    return {text, StrToFloat(text, FSeparator)};
}

QString TInterval::PrecisionText() const
{
    // A quarter of the width: bounds 0.2 and 0.6 give 0.1.
    const double rho = double((FTo.Value - FFrom.Value) * Extended(0.25));
    return FloatToStr(RoundTo(rho, -5), FSeparator);
}

TInterval TInterval::Pressed(TBound bound, TArrow arrow) const
{
    const bool lower = bound == TBound::From;
    const TBoundText &own = lower ? FFrom : FTo;
    const TBoundText &other = lower ? FTo : FFrom;
    const double limit = double(other.Value);
    // Strict, so the two bounds may meet.
    const auto beyondOther = [lower, limit](double x) { return lower ? x > limit : x < limit; };

    const double start = double(own.Value);
    const double x = double(arrow == TArrow::Up ? start + Step : start - Step);
    TBoundText moved;
    if (beyondOther(x)) {
        moved = other;
    } else if (x < Lowest || x > Highest) {
        moved = Written(x < Lowest ? Lowest : Highest);
    } else {
        const double r = RoundTo(x, -4);
        // Rounding can itself cross the other bound: with To at 0.30007, 0.30006 becomes 0.3001,
        // so To is taken instead.
        moved = beyondOther(r) ? other : Written(r);
    }
    if (moved.Text == own.Text)
        return *this;
    return lower ? TInterval(moved, FTo, FSeparator) : TInterval(FFrom, moved, FSeparator);
}

TInterval TInterval::Half(double from, double to) const
{
    return TInterval(Written(RoundTo(from, -5)), Written(RoundTo(to, -5)), FSeparator);
}

} // namespace Kavlin
