// Number text form, rounding and truncation shared by the whole program.
//
// Numbers are written in a general format (15 significant digits, trailing
// zeros dropped, fixed notation for 1E-4 <= |x| < 1E15, scientific otherwise)
// with the decimal separator of the user's locale, and read back by the
// matching parser. Intermediate arithmetic is Extended.
#pragma once

#include "Extended.h"

#include <QChar>
#include <QString>
#include <stdexcept>

namespace Kavlin {

// Raised when a text is not a number the program could have written.
class EConvertError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The decimal separator of the user's locale (QLocale::system()).
QChar DecimalSeparator();

// Every number the program writes is a double (or an integer held as one).
QString FloatToStr(double value, QChar separator);
QString FloatToStr(double value);

// The value of the text, in extended precision.
Extended StrToFloat(const QString &text, QChar separator);
Extended StrToFloat(const QString &text);

// Rounds to a multiple of 10^digit, e.g. digit -5 keeps five decimals.
// The factor is held as a double, so an exact half-way value rounds toward
// zero for negative digits (0.015625 to 5 decimals gives 0.01562).
double RoundTo(double value, int digit);

} // namespace Kavlin
