#include "game/app/cMediaPlayer.h"

cMediaPlayer* cMediaPlayer::Singleton = nullptr;
