-- Main menu, OPTIONS: go to the options screen.
function Obj21_OnClick()
    Menu_GoToMenu(11)
end
