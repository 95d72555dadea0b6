// Record of the cinematic component (type 53) and its tracks: camera path, animated objects,
// Lua script events, and inert sound and game-event tracks. Times are integer milliseconds on
// the cinematic's time line. Field lists are in stream order (see RecordFields.h).
#pragma once

#include "game/objects/IComponentBase.h"
#include "game/objects/RecordFields.h"

// Inert, yet its integers still have to be read: the sound, script, camera and object tracks come
// after the game tracks in the stream and would otherwise start at the wrong place.
struct CContainerTrackCinematicGameEvent
{
    int32_t m_values[4] = {0, 0, 0, 0};

    template <class V>
    void Fields(V& v)
    {
        v(m_values);
    }
};

struct CContainerTracksGame
{
    int32_t m_trackId = 0;
    std::vector<CContainerTrackCinematicGameEvent> m_events;

    // The visitor is called once per member, in stream order. A member added to the struct but not
    // listed here keeps its default value, and one listed in the wrong place shifts what is read
    // after it.
    template <class V>
    void Fields(V& v)
    {
        v(m_trackId); v(m_events);
    }
};

struct CContainerTrackCinematicSoundEvent
{
    int32_t m_value1 = 0;
    int32_t m_value2 = 0;
    std::string m_text;
    bool m_flag = false;

    template <class V>
    void Fields(V& v)
    {
        v(m_value1); v(m_value2); v(m_text); v(m_flag);
    }
};

struct CContainerTrackCinematicSound
{
    std::vector<CContainerTrackCinematicSoundEvent> m_events;

    template <class V>
    void Fields(V& v)
    {
        v(m_events);
    }
};

// Has the same three fields in the same order as CContainerTrackAnimatedScriptEvent, but belongs
// to the cinematic as a whole and not to one animated object.
struct CContainerTrackCinematicScriptEvent
{
    int32_t m_time = 0;
    int32_t m_value = 0;
    std::string m_script;

    template <class V>
    void Fields(V& v)
    {
        v(m_time); v(m_value); v(m_script);
    }
};

struct CContainerTrackCinematicScript
{
    std::vector<CContainerTrackCinematicScriptEvent> m_events;

    template <class V>
    void Fields(V& v)
    {
        v(m_events);
    }
};

// The time comes first here, while the position, rotation and scale keys of animated objects put
// it after their floats.
struct CContainerTrackCinematicCameraEvent
{
    int32_t m_time = 0;
    int32_t m_value = 0;
    float m_position[3] = {0.0f, 0.0f, 0.0f}; // relative to the cinematic's object
    float m_target[3] = {0.0f, 0.0f, 0.0f};

    template <class V>
    void Fields(V& v)
    {
        v(m_time); v(m_value); v(m_position); v(m_target);
    }
};

struct CContainerTrackCinematicCamera
{
    std::string m_name;
    // Code that needs the keys before and after a given time has to sort them or search them all
    // by m_time; the neighbours in the vector need not be neighbours in time.
    std::vector<CContainerTrackCinematicCameraEvent> m_keys; // any order

    template <class V>
    void Fields(V& v)
    {
        v(m_name); v(m_keys);
    }
    // Reads one camera track alone, without the cinematic record around it.
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

// Carries a start and an end in place of the single m_time of the position, rotation and scale
// keys.
struct CContainerTrackAnimatedEvent
{
    std::string m_animation;
    int32_t m_offset = 0;
    float m_speed = 0.0f;
    int32_t m_start = 0;
    int32_t m_end = 0;

    template <class V>
    void Fields(V& v)
    {
        v(m_animation); v(m_offset); v(m_speed); v(m_start); v(m_end);
    }
};

struct CContainerTrackPosEvent
{
    float m_offset[3] = {0.0f, 0.0f, 0.0f};
    int32_t m_time = 0;
    int32_t m_value = 0;

    template <class V>
    void Fields(V& v)
    {
        // The three floats precede the time. With the two swapped, the bits of a float would be
        // taken for milliseconds.
        v(m_offset); v(m_time); v(m_value);
    }
};

struct CContainerTracksAnimatedPos
{
    std::string m_name;
    std::vector<CContainerTrackPosEvent> m_keys;

    template <class V>
    void Fields(V& v)
    {
        v(m_name); v(m_keys);
    }
};

// Each rotation key has a name of its own in addition to the name of its track; position and scale
// keys have none, so the three key layouts cannot be exchanged.
struct CContainerTrackRotEvent
{
    std::string m_name;
    float m_rotation[3] = {0.0f, 0.0f, 0.0f}; // Euler degrees
    int32_t m_time = 0;
    int32_t m_value = 0;

    template <class V>
    void Fields(V& v)
    {
        v(m_name); v(m_rotation); v(m_time); v(m_value);
    }
};

struct CContainerTracksAnimatedRot
{
    std::string m_name;
    std::vector<CContainerTrackRotEvent> m_keys;

    template <class V>
    void Fields(V& v)
    {
        v(m_name); v(m_keys);
    }
};

struct CContainerTrackAnimatedScaleEvent
{
    // The default is 0 and not 1, so a key built in code has no size on any axis until its scale
    // is set.
    float m_scale[3] = {0.0f, 0.0f, 0.0f};
    int32_t m_time = 0;
    int32_t m_value = 0;

    template <class V>
    void Fields(V& v)
    {
        v(m_scale); v(m_time); v(m_value);
    }
};

struct CContainerTracksAnimatedScale
{
    std::string m_name;
    std::vector<CContainerTrackAnimatedScaleEvent> m_keys;

    template <class V>
    void Fields(V& v)
    {
        v(m_name); v(m_keys);
    }
};

struct CContainerTrackAnimatedScriptEvent
{
    int32_t m_time = 0;
    int32_t m_value = 0;
    std::string m_script;

    template <class V>
    void Fields(V& v)
    {
        v(m_time); v(m_value); v(m_script);
    }
};

struct CContainerTrackAnimatedScript
{
    std::vector<CContainerTrackAnimatedScriptEvent> m_events;

    template <class V>
    void Fields(V& v)
    {
        v(m_events);
    }
};

// Like the cinematic's own sound event, but with a name in front of the two integers.
struct CContainerTrackAnimatedSoundEvent
{
    std::string m_name;
    int32_t m_value1 = 0;
    int32_t m_value2 = 0;
    std::string m_text;
    bool m_flag = false;

    template <class V>
    void Fields(V& v)
    {
        v(m_name); v(m_value1); v(m_value2); v(m_text); v(m_flag);
    }
};

struct CContainerTrackAnimatedSound
{
    std::vector<CContainerTrackAnimatedSoundEvent> m_events;

    template <class V>
    void Fields(V& v)
    {
        v(m_events);
    }
};

// One animated game object of a cinematic.
struct CContainerTracksAnimatedObject
{
    int32_t m_objectId = 0;
    // Tracks and keys nest: an object with two position tracks of three keys each has two entries
    // in m_positionTracks, and each of those has three in m_keys.
    std::vector<CContainerTrackAnimatedEvent> m_animations;
    std::vector<CContainerTracksAnimatedPos> m_positionTracks;
    std::vector<CContainerTracksAnimatedRot> m_rotationTracks;
    std::vector<CContainerTracksAnimatedScale> m_scaleTracks;
    std::vector<CContainerTrackAnimatedScript> m_scriptTracks;
    std::vector<CContainerTrackAnimatedSound> m_soundTracks;

    template <class V>
    void Fields(V& v)
    {
        v(m_objectId); v(m_animations); v(m_positionTracks); v(m_rotationTracks);
        v(m_scaleTracks); v(m_scriptTracks); v(m_soundTracks);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

// Type 53.
class CComponentCinematic : public IComponentBase
{
public:
    int32_t m_length = 0; // ms
    bool m_loop = false;
    // Starts at 0, not 1, so a record that was not loaded has no usable playing speed.
    float m_speed = 0.0f;
    bool m_autoStart = false;
    bool m_noCamera = false;
    bool m_cinematicButtons = false;
    std::vector<CContainerTracksGame> m_gameTracks;
    std::vector<CContainerTrackCinematicSound> m_soundTracks;
    std::vector<CContainerTrackCinematicScript> m_scriptTracks;
    std::vector<CContainerTrackCinematicCamera> m_cameraTracks;
    std::vector<CContainerTracksAnimatedObject> m_objects;

    template <class V>
    void Fields(V& v)
    {
        // The loop flag stands before the speed and the other three flags after it, so the flags
        // cannot be read as one block.
        v(m_length); v(m_loop); v(m_speed); v(m_autoStart); v(m_noCamera); v(m_cinematicButtons);
        // The tracks are nested lists of varying length, so the camera tracks and objects can be
        // reached only by reading through the game, sound and script tracks before them.
        v(m_gameTracks); v(m_soundTracks); v(m_scriptTracks); v(m_cameraTracks); v(m_objects);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};
