// IGUIElementFactory: makes elements by type or type name under a parent (null: the root).
// The environment asks its registered factories in registration order. Counted.
#pragma once

#include "engine/core/IReferenceCounted.h"
#include "engine/gui/EGUIElementTypes.h"

namespace vantry {
namespace gui {

class IGUIElement;

class IGUIElementFactory : public IReferenceCounted
{
public:
    // The new element belongs to its parent; the caller holds no reference. Null when the
    // factory cannot make it.
    virtual IGUIElement* addGUIElement(EGUI_ELEMENT_TYPE type, IGUIElement* parent = nullptr) = 0;
    virtual IGUIElement* addGUIElement(const char* typeName, IGUIElement* parent = nullptr) = 0;
    virtual s32 getCreatableGUIElementTypeCount() const = 0;
    virtual EGUI_ELEMENT_TYPE getCreateableGUIElementType(s32 idx) const = 0;
    virtual const char* getCreateableGUIElementTypeName(s32 idx) const = 0;
    virtual const char* getCreateableGUIElementTypeName(EGUI_ELEMENT_TYPE type) const = 0;
};

} // namespace gui
} // namespace vantry
