// The records of the 3D menu objects (declared in MenuObjects.h): each read in its fields'
// order after the base part.
#include "game/app/CMemoryStream.h"
#include "game/menus/MenuObjects.h"

void CTemplateMenuBackground3d::Load(CMemoryStream* s, int& id)
{
    LoadBase(s, id);
    LoadMesh(s);
}

void CTemplateMenuCamera::Load(CMemoryStream* s, int& id)
{
    LoadBase(s, id);
    s->Read(m_cameraModel);
}

void CTemplateMenuScreenDummy::Load(CMemoryStream* s, int& id)
{
    LoadBase(s, id);
    LoadMesh(s);
    m_duration = s->ReadInt();
    s->Read(m_slotName);
}

void CTemplateMenuObject3d::Load(CMemoryStream* s, int& id)
{
    LoadBase(s, id);
    LoadMesh(s);
    std::string unused;
    s->Read(unused);
    s->Read(m_clip);
    s->ReadChar();
    m_usesMenuCamera = s->ReadChar() != 0;
}
