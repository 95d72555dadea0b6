// IAttributeExchangingObject: the base of everything that can be written to and read from an
// attribute set. The count lives in the virtual base, so a class that reaches this interface
// through several bases (a scene node animator is also an event receiver) has one count.
// Both operations do nothing here; derived classes describe themselves.
#pragma once

#include "engine/core/IReferenceCounted.h"

namespace vantry {
namespace io {

class IAttributes;
struct SAttributeReadWriteOptions;

class IAttributeExchangingObject : virtual public IReferenceCounted
{
public:
    // Writes this object's attributes into out; options may be null.
    virtual void serializeAttributes(IAttributes* out, SAttributeReadWriteOptions* options) const
    {
        (void)out;
        (void)options;
    }
    // Reads this object's attributes from in; options may be null.
    virtual void deserializeAttributes(IAttributes* in, SAttributeReadWriteOptions* options)
    {
        (void)in;
        (void)options;
    }
    virtual ~IAttributeExchangingObject() {}
};

} // namespace io
} // namespace vantry
