/*
 * Lasts a single Update: it runs GoInit, then puts GS_LoadMenu(true, false) in its own place.
 */
#include "game/states/GS_Intro.h"

#include "game/app/Application.h"
#include "game/states/GS_LoadMenu.h"
#include "game/states/StateKinds.h"

bool GS_Intro::isKindOf(int kind) const
{
    return kind == GSK_INTRO;
}

void GS_Intro::Update()
{
    Application* app = Application::GetInstance();
    app->GoInit();
    app->ChangeState(new GS_LoadMenu(true, false), true);
}
