// Extended precision, as the dialogue and the graphs compute: a 64-bit
// significand and the exponent range of the x87 type, every operation
// rounded to nearest, ties to even. On x86-64 (Linux, MinGW) long double is
// exactly that; elsewhere (ARM, WebAssembly), or when the build asks for it
// with KAVLIN_SOFT_EXTENDED, a software type of the same format stands in.
// Everything that differs between the two is in this header and its source.
#pragma once

#include <cfloat>
#include <cstdint>
#include <string>

#ifndef KAVLIN_SOFT_EXTENDED
#if LDBL_MANT_DIG == 64
#define KAVLIN_SOFT_EXTENDED 0
#else
#define KAVLIN_SOFT_EXTENDED 1
#endif
#endif

#if KAVLIN_SOFT_EXTENDED
#include <boost/multiprecision/cpp_bin_float.hpp>
#else
#include <cmath>
static_assert(LDBL_MANT_DIG == 64, "long double is not the x87 extended type here: build with KAVLIN_SOFT_EXTENDED");
#endif

namespace Kavlin {

#if KAVLIN_SOFT_EXTENDED
using Extended = boost::multiprecision::number<
    boost::multiprecision::backends::cpp_bin_float<64, boost::multiprecision::backends::digit_base_2, void,
                                                   std::int16_t, -16382, 16383>,
    boost::multiprecision::et_off>;
#else
using Extended = long double;
#endif

// Whether this build computes with the software type.
inline constexpr bool SoftExtended = KAVLIN_SOFT_EXTENDED;

// Nearest integer, ties to even.
std::int64_t Round(const Extended &value);
// Integer part, toward zero.
std::int64_t Trunc(const Extended &value);
Extended Sqrt(const Extended &value);

// The value of a plain decimal text, [-]digits[.digits][e[+|-]digits],
// rounded once; the text must have that form.
Extended ParseDecimal(const std::string &plain);
// A double rounded to 15 significant digits, ties to even, as
// [-]d.dddddddddddddde[+|-]x.
std::string ScientificDigits(double value);

} // namespace Kavlin
