-- Options screen, MUSIC VOLUME: the music follows the knob while it moves.
function Obj23_OnSlide()
    Menu_SetMusicVolume(Menu_SliderGetValue(23))
end
