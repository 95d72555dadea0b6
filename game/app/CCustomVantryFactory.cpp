#include "game/app/CCustomVantryFactory.h"

#include "game/app/CCustomFileSystem.h"

vantry::intrusive_ptr<vantry::io::IFileSystem> CCustomVantryFactory::createFileSystem()
{
    return vantry::intrusive_ptr<vantry::io::IFileSystem>(new CCustomFileSystem());
}

void CCustomVantryFactory::Install()
{
    static CCustomVantryFactory g_CustomVantryFactory;
    vantry::CVantryFactory::s_instance = &g_CustomVantryFactory;
}
