/*
 * Turns doubles into text and text back into numbers, with the separator passed in or, in the
 * short overloads, taken from the system locale. FloatToStr rearranges a scientific digit string
 * into the final form; StrToFloat goes the other way, rebuilding a plain string with a full stop
 * and a small e for ParseDecimal. Text that breaks the grammar ends in EConvertError. RoundTo
 * stands apart from both and works on the number itself.
 */
#include "NumText.h"

#include <QLocale>
#include <cmath>
#include <string>

namespace Kavlin {

QChar DecimalSeparator()
{
    const QString point = QLocale::system().decimalPoint();
    // The formatter and the parser take a separator of one character, so only the first one
    // counts; a full stop stands in for an empty one.
    return point.isEmpty() ? QChar(u'.') : point.front();
}

QString FloatToStr(double value, QChar separator)
{
    // Negative zero compares equal to 0 and so comes out as "0", without a sign.
    if (value == 0 || std::isnan(value) || std::isinf(value)) {
        if (std::isnan(value))
            return QStringLiteral("NAN");
        if (std::isinf(value))
            return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
        return QStringLiteral("0");
    }

    // Scientific with 15 significant digits gives the rounded digits and the
    // decimal exponent of the rounded value in one locale-free step.
    const std::string sci = ScientificDigits(value);

    const bool negative = sci.front() == '-';
    const std::size_t ePos = sci.find('e');
    std::string digits;
    for (std::size_t i = negative ? 1 : 0; i < ePos; ++i)
        if (sci[i] != '.')
            digits += sci[i];
    const int exponent = std::stoi(sci.substr(ePos + 1));
    // Dropping these zeros loses nothing, because the exponent still gives the place: 1500 becomes
    // the digits 15 with exponent 3, and the fixed form puts two zeros back.
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    QString out;
    if (negative)
        out += u'-';
    const int count = int(digits.size());
    if (exponent >= -4 && exponent < 15) {
        if (exponent < 0) {
            // 0.05 has the digit 5 and exponent -2, so one zero goes between the separator and the
            // digit.
            out += u'0';
            out += separator;
            out += QString(-exponent - 1, u'0');
            out += QString::fromLatin1(digits.data(), count);
        } else {
            const int intDigits = exponent + 1;
            if (count <= intDigits) {
                out += QString::fromLatin1(digits.data(), count);
                out += QString(intDigits - count, u'0');
            } else {
                out += QString::fromLatin1(digits.data(), intDigits);
                out += separator;
                out += QString::fromLatin1(digits.data() + intDigits, count - intDigits);
            }
        }
    } else {
        out += QLatin1Char(digits[0]);
        if (count > 1) {
            out += separator;
            out += QString::fromLatin1(digits.data() + 1, count - 1);
        }
        out += u'E';
        if (exponent < 0)
            out += u'-';
        out += QString::number(std::abs(exponent));
    }
    return out;
}

QString FloatToStr(double value)
{
    return FloatToStr(value, DecimalSeparator());
}

Extended StrToFloat(const QString &text, QChar separator)
{
    const auto fail = [&text]() -> EConvertError {
        return EConvertError("'" + text.toStdString() + "' is not a valid floating point value");
    };

    // blanks, sign, digits with at most one separator, exponent, blanks
    std::string plain;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == u' ')
        ++i;
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        plain += char(text[i++].unicode());
    int mantissaDigits = 0;
    bool seenSeparator = false;
    for (; i < n; ++i) {
        const QChar c = text[i];
        if (c >= u'0' && c <= u'9') {
            plain += char(c.unicode());
            ++mantissaDigits;
        } else if (c == separator && !seenSeparator) {
            plain += '.';
            seenSeparator = true;
        } else {
            break;
        }
    }
    // A lone sign or separator stops here, as do an empty text and the NAN and INF that FloatToStr
    // writes.
    if (mantissaDigits == 0)
        throw fail();
    if (i < n && (text[i] == u'E' || text[i] == u'e')) {
        plain += 'e';
        ++i;
        if (i < n && (text[i] == u'+' || text[i] == u'-'))
            plain += char(text[i++].unicode());
        int exponentDigits = 0;
        for (; i < n && text[i] >= u'0' && text[i] <= u'9'; ++i, ++exponentDigits)
            plain += char(text[i].unicode());
        if (exponentDigits == 0)
            throw fail();
    }
    while (i < n && text[i] == u' ')
        ++i;
    // Whatever the grammar did not use up is an error, such as a second separator or a blank
    // between digits.
    if (i != n)
        throw fail();

    try {
        return ParseDecimal(plain);
    } catch (const std::range_error &) {
        throw fail();
    }
}

Extended StrToFloat(const QString &text)
{
    return StrToFloat(text, DecimalSeparator());
}

double RoundTo(double value, int digit)
{
    Extended power = 1;
    for (int k = 0; k < std::abs(digit); ++k)
        power *= 10;
    const double factor = digit < 0 ? double(1 / power) : double(power);
    // The quotient has to fit in 64 bits. For 12.34 and digit -1, 123.4 rounds to 123 units of
    // 0.1, which gives 12.3.
    const std::int64_t units = Round(Extended(value) / factor);
    return double(Extended(units) * factor);
}

} // namespace Kavlin
