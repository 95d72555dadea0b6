// CDefaultGUIElementFactory: makes the 22 widget kinds through the environment's add
// operations, with a 100 x 100 rectangle at the origin and id -1.
#pragma once

#include "engine/gui/IGUIElementFactory.h"

namespace vantry {
namespace gui {

class IGUIEnvironment;

class CDefaultGUIElementFactory : public IGUIElementFactory
{
public:
    explicit CDefaultGUIElementFactory(IGUIEnvironment* env) : Environment(env) {}

    IGUIElement* addGUIElement(EGUI_ELEMENT_TYPE type, IGUIElement* parent = nullptr) override;
    IGUIElement* addGUIElement(const char* typeName, IGUIElement* parent = nullptr) override;
    s32 getCreatableGUIElementTypeCount() const override { return EGUIET_COUNT; }
    EGUI_ELEMENT_TYPE getCreateableGUIElementType(s32 idx) const override;
    const char* getCreateableGUIElementTypeName(s32 idx) const override;
    const char* getCreateableGUIElementTypeName(EGUI_ELEMENT_TYPE type) const override;
    // The type of that exact (case-sensitive) name; EGUIET_ELEMENT for none.
    EGUI_ELEMENT_TYPE getTypeFromName(const char* name) const;

private:
    IGUIEnvironment* Environment = nullptr;
};

} // namespace gui
} // namespace vantry
