-- Options screen: the music volume slider shows the stored volume when the screen opens, and
-- the settings are written when it closes.
function Obj11_OnEnter()
    Menu_SliderSetValue(23, Menu_GetMusicVolume())
end

function Obj11_OnExit()
    Menu_SaveSettings()
end
