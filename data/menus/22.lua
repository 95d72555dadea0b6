-- Options screen, BACK: return to the screen before.
function Obj22_OnClick()
    Menu_GoToMenu(-1)
end
