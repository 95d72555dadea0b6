// MediaRenderer: the multimedia renderer that plays a video file into the program's window
// group, and the published state objects through which a client learns how playback goes.
// This stand-in decodes nothing: a file that exists "plays" for a fixed time measured on an
// injectable millisecond clock, a missing file cannot be attached, so a play ends at once.
//
// State objects: each context publishes two small text objects, "state" ("state::playing" or
// "state::stopped" or "state::idle") and "status" ("position::<ms>"), under
// <root>/services/multimedia/renderer/context/<name>/. Clients name them by their platform
// path, "/pps/services/...", and open them with PpsOpen; PpsRead brings every context's objects
// up to date before it reads, as the platform's publisher would have done meanwhile. The
// objects and their folder are created with the mode the context was created with, never
// wider than owner-only (0600 for the objects, 0700 for their folders).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

struct SMediaConnection;
struct SMediaContext;

// The default renderer (name null) is the only one.
SMediaConnection* MrConnect(const char* name);
int MrDisconnect(SMediaConnection* connection);

// Null when the name is empty or already used, or the state objects cannot be made (also when
// the root is not a folder of this user's that no one else may enter).
SMediaContext* MrContextCreate(SMediaConnection* connection, const char* name, unsigned flags,
                               unsigned mode);
int MrContextDestroy(SMediaContext* context);

// Outputs "video" and "audio"; returns the output id (0 or more), -1 for another type.
int MrOutputAttach(SMediaContext* context, const char* url, const char* type);
int MrOutputDetach(SMediaContext* context, int outputId);
// Input "track": the file must exist; 0 on success, -1 otherwise.
int MrInputAttach(SMediaContext* context, const char* url, const char* type);
int MrInputDetach(SMediaContext* context);
// Play starts at position 0, or where a seek during play put it; -1 without an input.
int MrPlay(SMediaContext* context);
int MrStop(SMediaContext* context);
// Position as decimal milliseconds; -1 when the text is not a number.
int MrSeek(SMediaContext* context, const char* position);
// The last failure of this context, as text ("" when none).
const char* MrErrorInfo(const SMediaContext* context);

// State objects: a descriptor (-1 when the object does not exist), a read of its current text
// (at most size bytes, not terminated; -1 on a bad descriptor), and close.
int PpsOpen(const char* path);
int PpsRead(int fd, char* buffer, int size);
void PpsClose(int fd);

// Where "/pps" lies on this machine; default a folder under the temporary folder, owner-only
// (a fresh one when the usual name is not a private folder of this user's).
void SetPpsRoot(const std::string& root);
const std::string& GetPpsRoot();

// How long an existing file plays (default 3000 ms) and the clock playback is measured on
// (milliseconds; null restores the system's steady clock).
void SetMediaPlayTime(std::uint32_t ms);
typedef std::uint64_t (*MediaClock)();
void SetMediaClock(MediaClock clock);

} // namespace platform
