-- Main menu, PLAY: ask the menu state to start a new game of the story, which follows the
-- proving grounds in the level list (the main screen's script sets CampaignFirstLevel).
function Obj20_OnClick()
    Menu_SetLevel(CampaignFirstLevel or 0)
    Menu_SendStateEvent("NewGame")
end
