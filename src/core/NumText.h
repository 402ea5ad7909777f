// Number text form, rounding and truncation shared by the whole program.
//
// Numbers are written in a general format (15 significant digits, trailing
// zeros dropped, fixed notation for 1E-4 <= |x| < 1E15, scientific otherwise)
// with the decimal separator of the user's locale, and read back by the
// matching parser. All intermediate arithmetic is long double (x87 extended).
#pragma once

#include <QChar>
#include <QString>
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace Kavlin {

// The texts depend on every bit of the intermediate results: a compiler whose
// long double is not the x87 80-bit type (MSVC, ARM) would quietly write
// other numbers.
static_assert(std::numeric_limits<long double>::digits == 64, "long double must be the 80-bit x87 extended type");

// Raised when a text is not a number the program could have written.
class EConvertError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The decimal separator of the user's locale (QLocale::system()).
QChar DecimalSeparator();

QString FloatToStr(long double value, QChar separator);
QString FloatToStr(long double value);

long double StrToFloat(const QString &text, QChar separator);
long double StrToFloat(const QString &text);

// Nearest integer, ties to even.
std::int64_t Round(long double value);
// Integer part, toward zero.
std::int64_t Trunc(long double value);

// Rounds to a multiple of 10^digit, e.g. digit -5 keeps five decimals.
// The factor is held as a double, so an exact half-way value rounds toward
// zero for negative digits (0.015625 to 5 decimals gives 0.01562).
double RoundTo(double value, int digit);

} // namespace Kavlin
