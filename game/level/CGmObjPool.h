// CGmObjPool: a level pool of game objects of one template, handed out and taken back. This
// holds the hand-back that a pooled object asks for (CGameObject::ReqInvalidate); the pools
// themselves come with the level's own work.
#pragma once

class CGameObject;

class CGmObjPool
{
public:
    virtual ~CGmObjPool() = default;
    // Takes the object back: the pool invalidates it and may hand it out again.
    virtual void FreeElement(CGameObject* object) = 0;
};
