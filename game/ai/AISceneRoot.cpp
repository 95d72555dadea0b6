/*
 * Looks up the attachment node again on each call instead of caching it, so the answer follows the
 * current level.
 */
#include "game/ai/AISceneRoot.h"

#include "engine/scene/CSceneManager.h"
#include "game/level/CLevel.h"
#include "game/render/CVeskSceneManager.h"

vantry::scene::ISceneNode* AIWorldSceneRoot()
{
    CLevel* level = CLevel::GetLevel();
    if (level == nullptr || level->GetSceneManager() == nullptr)
        return nullptr;
    // A scene manager of another class, or one whose global root is still null, falls through to
    // the plain scene root.
    if (auto* game = dynamic_cast<CVeskSceneManager*>(level->GetSceneManager()))
        if (game->getGlobalRootNode() != nullptr)
            return game->getGlobalRootNode();
    return level->GetSceneManager()->getRootSceneNode();
}
