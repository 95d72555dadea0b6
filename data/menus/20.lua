-- Main menu, PLAY: ask the menu state to start a new game.
function Obj20_OnClick()
    Menu_SendStateEvent("NewGame")
end
