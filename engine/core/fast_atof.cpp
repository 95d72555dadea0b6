#include "engine/core/fast_atof.h"

#include <cmath>

namespace vantry {
namespace core {

const float fast_atof_table[16] = {
    0.f,     0.1f,     0.01f,     0.001f,     0.0001f,     0.00001f,     0.000001f,
    0.0000001f,        0.00000001f,           0.000000001f,            0.0000000001f,
    0.00000000001f,    0.000000000001f,       0.0000000000001f,        0.00000000000001f,
    0.000000000000001f};

namespace {

// The table has entries for fractions of up to this many digits.
const int MaxFractionDigits = 15;

// Exponent digits stop counting once the exponent reaches this.
const u32 MaxExponent = 100000;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

const char* readDigits(const char* in, u32& value)
{
    value = 0;
    while (isDigit(*in)) {
        value = value * 10u + static_cast<u32>(*in - '0');
        ++in;
    }
    return in;
}

} // namespace

const char* fast_atof_move(const char* in, float& out)
{
    bool negative = false;
    if (*in == '-') {
        negative = true;
        ++in;
    }

    const char* const digitsStart = in;
    u32 integer = 0;
    in = readDigits(in, integer);
    float value = static_cast<float>(integer);

    if (*in == '.') {
        ++in;
        // A fraction longer than the table is read over, but its digits past the fifteenth
        // are dropped instead of indexing past the table's end.
        u32 fraction = 0;
        int digits = 0;
        while (isDigit(*in)) {
            if (digits < MaxFractionDigits) {
                fraction = fraction * 10u + static_cast<u32>(*in - '0');
                ++digits;
            }
            ++in;
        }
        value += static_cast<float>(fraction) * fast_atof_table[digits];
    }

    // The exponent as printf's %g writes it: "e", an optional sign, digits; it may follow the
    // integer part directly ("1e+07"). Without digits after it the "e" and sign are read over
    // and the value stays; an "e" with no number before it is not read.
    const bool mantissa = in > digitsStart && !(in - digitsStart == 1 && *digitsStart == '.');
    if (*in == 'e' && mantissa) {
        ++in;
        bool negativeExponent = false;
        if (*in == '-' || *in == '+') {
            negativeExponent = *in == '-';
            ++in;
        }
        // Exponent digits saturate instead of wrapping at 32 bits (any exponent past the cap
        // already gives infinity or zero); zero stays zero, never zero times infinity.
        u32 exponentDigits = 0;
        while (isDigit(*in)) {
            if (exponentDigits < MaxExponent)
                exponentDigits = exponentDigits * 10u + static_cast<u32>(*in - '0');
            ++in;
        }
        float exponent = static_cast<float>(exponentDigits);
        if (negativeExponent)
            exponent = -exponent;
        if (value != 0.f)
            value *= powf(10.f, exponent);
    }

    out = negative ? -value : value;
    return in;
}

float fast_atof(const char* in)
{
    float value = 0.f;
    fast_atof_move(in, value);
    return value;
}

} // namespace core
} // namespace vantry
