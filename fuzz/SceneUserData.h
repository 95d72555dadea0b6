// A scene's user data for the scene-file fuzz target and its seeds: every node is written with
// a "userData" block (a number, a float and a text) and every block read back is walked by
// name, type and value.
#pragma once

#include "engine/io/CAttributes.h"
#include "engine/scene/ISceneNode.h"
#include "engine/scene/ISceneUserDataSerializer.h"

namespace fuzzing {

class CSceneUserData : public vantry::scene::ISceneUserDataSerializer
{
public:
    void onNodeLoaded(vantry::scene::ISceneNode* node) override { Loaded += node ? 1 : 0; }
    void acceptUserData(vantry::scene::ISceneNode*, vantry::io::IAttributes* data) override
    {
        if (!data)
            return;
        for (vantry::u32 i = 0; i < data->getAttributeCount() && i < 64; ++i) {
            const char* name = data->getAttributeName(vantry::s32(i));
            data->getAttributeType(vantry::s32(i));
            data->getInt(vantry::s32(i));
            data->getFloat(vantry::s32(i));
            if (name)
                data->getString(name);
        }
    }
    vantry::io::IAttributes* makeNodeUserData(const vantry::scene::ISceneNode* node) override
    {
        vantry::io::CAttributes* data = new vantry::io::CAttributes();
        data->addInt("id", node ? node->getID() : -1, false);
        data->addFloat("weight", 0.5f, false);
        data->addString("note", "carried with the node", false);
        return data;
    }
    int Loaded = 0;
};

} // namespace fuzzing
