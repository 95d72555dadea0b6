// heapsort: the engine's in-place heap sort, ascending by the element type's operator<, which
// is the only comparison it makes. Not stable. Used to order render lists before drawing and
// archive entry lists before lookup. Allocates nothing; elements move only by swapping copies.
#pragma once

#include "engine/core/vantryTypes.h"

namespace vantry {
namespace core {
namespace detail {

// Sinks element e of the one-based heap v[1..max-1] (v[k] is array[k - 1]). Indices are 64-bit
// so that 2e cannot overflow for any int size.
template <class T>
inline void heapsink(T* array, s64 e, s64 max)
{
    while (2 * e < max) {
        s64 j = 2 * e;
        if (j + 1 < max && array[j - 1] < array[j])
            j = j + 1;
        if (!(array[e - 1] < array[j - 1]))
            return;
        const T t = array[j - 1];
        array[j - 1] = array[e - 1];
        array[e - 1] = t;
        e = j;
    }
}

} // namespace detail

// Sorts size elements; a size of 0 or 1 (or below) leaves the array untouched.
template <class T>
inline void heapsort(T* array, s32 size)
{
    for (s32 i = (size - 1) / 2; i >= 0; --i)
        detail::heapsink(array, s64(i) + 1, s64(size) + 1);

    for (s32 i = size - 1; i >= 0; --i) {
        const T t = array[0];
        array[0] = array[i];
        array[i] = t;
        detail::heapsink(array, 1, s64(i) + 1);
    }
}

} // namespace core
} // namespace vantry
