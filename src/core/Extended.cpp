#include "Extended.h"

#include <charconv>
#include <stdexcept>

#if KAVLIN_SOFT_EXTENDED
#include <boost/multiprecision/cpp_int.hpp>
#endif

namespace Kavlin {

#if KAVLIN_SOFT_EXTENDED

std::int64_t Round(const Extended &value)
{
    // The fraction v - floor(v) is exact for every value an integer can hold.
    const Extended whole = floor(value);
    const Extended fraction = value - whole;
    std::int64_t n = whole.convert_to<std::int64_t>();
    if (fraction > 0.5 || (fraction == 0.5 && (n & 1) != 0))
        ++n;
    return n;
}

std::int64_t Trunc(const Extended &value)
{
    return trunc(value).convert_to<std::int64_t>();
}

Extended Sqrt(const Extended &value)
{
    return sqrt(value);
}

Extended ParseDecimal(const std::string &plain)
{
    // Exactly: the digits as an integer over a power of ten, divided out to
    // 64 bits and a remainder that decides the rounding.
    using boost::multiprecision::cpp_int;
    std::size_t i = 0;
    const bool negative = plain[i] == '-';
    if (plain[i] == '-' || plain[i] == '+')
        ++i;
    cpp_int digits = 0;
    long exponent = 0;
    bool fraction = false;
    for (; i < plain.size() && plain[i] != 'e' && plain[i] != 'E'; ++i) {
        if (plain[i] == '.') {
            fraction = true;
            continue;
        }
        digits = digits * 10 + (plain[i] - '0');
        if (fraction)
            --exponent;
    }
    if (i < plain.size()) {
        long e = 0;
        const bool down = plain[i + 1] == '-';
        for (std::size_t k = i + 1; k < plain.size(); ++k)
            if (plain[k] >= '0' && plain[k] <= '9')
                e = std::min(10 * e + (plain[k] - '0'), 100000L);
        exponent += down ? -e : e;
    }
    if (digits == 0)
        return negative ? -Extended(0) : Extended(0);
    // Far beyond the type's range either way.
    if (exponent > 6000 || exponent < -6000 - 200)
        throw std::range_error(plain);

    cpp_int num = digits, den = 1;
    if (exponent >= 0)
        num *= boost::multiprecision::pow(cpp_int(10), int(exponent));
    else
        den = boost::multiprecision::pow(cpp_int(10), int(-exponent));
    const cpp_int low = cpp_int(1) << 63, high = cpp_int(1) << 64;
    long shift = 63 - (long(msb(num)) - long(msb(den)));
    cpp_int q, r, divisor;
    for (;;) {
        const cpp_int n = shift > 0 ? cpp_int(num << shift) : num;
        divisor = shift < 0 ? cpp_int(den << -shift) : den;
        divide_qr(n, divisor, q, r);
        if (q >= low)
            break;
        ++shift;
    }
    const cpp_int twice = r * 2;
    if (twice > divisor || (twice == divisor && bit_test(q, 0)))
        ++q;
    if (q == high) {
        q >>= 1;
        --shift;
    }
    // value = q * 2^-shift with q in [2^63, 2^64): normal numbers only.
    const long top = 63 - shift;
    if (top > 16383 || top < -16382)
        throw std::range_error(plain);
    const Extended v = ldexp(Extended(q.convert_to<std::uint64_t>()), int(-shift));
    return negative ? Extended(-v) : v;
}

std::string ScientificDigits(double value)
{
    return Extended(value).str(14, std::ios_base::scientific);
}

#else

std::int64_t Round(const Extended &value)
{
    // rint follows the current rounding mode, which the program never leaves
    // from its default of nearest-even.
    return std::int64_t(std::rint(value));
}

std::int64_t Trunc(const Extended &value)
{
    return std::int64_t(value);
}

Extended Sqrt(const Extended &value)
{
    return std::sqrt(value);
}

Extended ParseDecimal(const std::string &plain)
{
    // from_chars takes no leading '+' and reads in the C locale whatever the
    // process locale is.
    const char *first = plain.data();
    const char *last = plain.data() + plain.size();
    if (*first == '+')
        ++first;
    Extended value = 0;
    const auto res = std::from_chars(first, last, value);
    if (res.ec != std::errc() || res.ptr != last)
        throw std::range_error(plain);
    return value;
}

std::string ScientificDigits(double value)
{
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
    return std::string(buf, res.ptr);
}

#endif

} // namespace Kavlin
