// Helpers shared by the AI fuzz targets: a component added to an object and loaded from the
// input, and a coordinate read from the input.
#pragma once

#include "game/app/CMemoryStream.h"
#include "game/objects/CGameObject.h"

namespace ov {
namespace fuzz {

// Adds a new component of type C to the object and loads its record from the stream.
template <class C>
C* AIFuzzAdd(CGameObject& o, CMemoryStream& stream)
{
    C* c = new C(&o);
    o.AddComponent(c);
    c->Load(&stream);
    return c;
}

// Whole numbers within +-2^20, so positions stay finite and meaningful.
inline float AIFuzzValue(CMemoryStream& s)
{
    return float(s.ReadInt() % (1 << 20));
}

} // namespace fuzz
} // namespace ov
