/*
 * Imitates a media renderer: an input is just an existing file, and playing it means that a clock
 * runs for a fixed time. Calls change a context's fields, and Refresh works out the position and
 * writes the state as small text files under the PPS root. Nothing runs in the background, so the
 * end of a play is noticed at the next Refresh, which PpsRead does for all contexts before it
 * reads. The usual order is to connect, create a context, attach an input and play; contexts have
 * to be destroyed before their connection is.
 */
#include "platform/MediaRenderer.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

struct SMediaConnection
{
    int Contexts = 0;
};

struct SMediaContext
{
    SMediaConnection* Connection = nullptr;
    std::string Name;
    std::string Folder;
    unsigned Mode = 0600;
    std::string Input;
    bool InputAttached = false;
    int Outputs = 0;
    bool Playing = false;
    std::uint64_t StartedAt = 0;
    // Milliseconds, as of the last Refresh; during a play it is worked out from StartedAt, the
    // clock time at which position 0 would have been.
    std::uint32_t Position = 0;
    std::string Error;
};

namespace {

const char* const PpsPrefix = "/pps/";

struct SRendererState
{
    std::string Root;
    std::uint32_t PlayTime = 3000;
    MediaClock Clock = nullptr;
    std::vector<SMediaContext*> Contexts;
};

SRendererState& State()
{
    static SRendererState state;
    return state;
}

std::uint64_t Now()
{
    const SRendererState& s = State();
    if (s.Clock)
        return s.Clock();
    return std::uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count());
}

// Makes every folder of the path, owner-only.
bool MakeFolders(const std::string& path)
{
    // Starts at 1 to skip the leading slash: "/tmp/a" makes "/tmp" at 4 and "/tmp/a" at 6, the end
    // of the path. An existing name is accepted whatever its kind, so MrContextCreate checks the
    // root with IsPrivateFolder afterwards.
    for (std::size_t at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/')
            continue;
        const std::string part = path.substr(0, at);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

// A folder that only this user can reach: a real folder (no symbolic link), owned by the user,
// without group or other permissions.
bool IsPrivateFolder(const std::string& path)
{
    struct stat st;
    // Mode 0700 passes; 0750 fails, as 0750 & 077 leaves 050. lstat looks at a link itself, where
    // stat would describe its target.
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
           (st.st_mode & 077) == 0;
}

// The published text of one object, written whole over the old one.
bool Publish(const SMediaContext& c, const char* object, const std::string& text)
{
    const std::string path = c.Folder + "/" + object;
    // The same file is emptied and refilled, not replaced, so a descriptor from PpsOpen goes on to
    // see new text. A symbolic link in its place makes the open fail.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW,
                        c.Mode & 0600);
    if (fd < 0)
        return false;
    // open applies the mode to a new file alone, and less the umask; this sets it in both cases.
    fchmod(fd, c.Mode & 0600);
    const bool ok = write(fd, text.data(), text.size()) == ssize_t(text.size());
    close(fd);
    return ok;
}

// Ends a play whose time ran out and publishes where each context stands.
void Refresh(SMediaContext& c)
{
    // With PlayTime 3000 and StartedAt 10000, a clock of 11200 gives position 1200; at 13000 the
    // play ends and the position is held at 3000.
    if (c.Playing) {
        const std::uint64_t elapsed = Now() - c.StartedAt;
        if (elapsed >= State().PlayTime) {
            c.Playing = false;
            c.Position = State().PlayTime;
        } else {
            c.Position = std::uint32_t(elapsed);
        }
    }
    Publish(c, "state", c.Playing ? "state::playing\n" : (c.InputAttached ? "state::stopped\n"
                                                                          : "state::idle\n"));
    Publish(c, "status", "position::" + std::to_string(c.Position) + "\n");
}

int Fail(SMediaContext* c, const char* why)
{
    if (c)
        c->Error = why;
    return -1;
}

} // namespace

SMediaConnection* MrConnect(const char* name)
{
    if (name)
        return nullptr;
    return new SMediaConnection();
}

int MrDisconnect(SMediaConnection* connection)
{
    if (!connection)
        return -1;
    delete connection;
    return 0;
}

SMediaContext* MrContextCreate(SMediaConnection* connection, const char* name, unsigned flags,
                               unsigned mode)
{
    (void)flags;
    // The name becomes a folder name, so one that could lead elsewhere is refused.
    if (!connection || !name || !*name || std::strchr(name, '/') || std::strstr(name, ".."))
        return nullptr;
    SRendererState& s = State();
    for (const SMediaContext* c : s.Contexts)
        if (c->Name == name)
            return nullptr;
    // State objects are published only under a root no one else can reach or redirect (a root
    // that does not exist yet is made owner-only here).
    if (!MakeFolders(GetPpsRoot()) || !IsPrivateFolder(GetPpsRoot()))
        return nullptr;
    SMediaContext* c = new SMediaContext();
    c->Connection = connection;
    c->Name = name;
    c->Mode = mode & 0600;
    c->Folder = GetPpsRoot() + "/services/multimedia/renderer/context/" + name;
    if (!MakeFolders(c->Folder)) {
        delete c;
        return nullptr;
    }
    s.Contexts.push_back(c);
    ++connection->Contexts;
    Refresh(*c);
    return c;
}

int MrContextDestroy(SMediaContext* context)
{
    if (!context)
        return -1;
    SRendererState& s = State();
    for (std::size_t i = 0; i < s.Contexts.size(); ++i)
        if (s.Contexts[i] == context) {
            s.Contexts.erase(s.Contexts.begin() + long(i));
            break;
        }
    unlink((context->Folder + "/state").c_str());
    unlink((context->Folder + "/status").c_str());
    rmdir(context->Folder.c_str());
    --context->Connection->Contexts;
    delete context;
    return 0;
}

int MrOutputAttach(SMediaContext* context, const char* url, const char* type)
{
    if (!context || !url || !type)
        return -1;
    if (std::strcmp(type, "video") != 0 && std::strcmp(type, "audio") != 0)
        return Fail(context, "unknown output type");
    // Ids count up from 0; MrOutputDetach leaves the count as it is, so an id is not given out
    // twice.
    return context->Outputs++;
}

int MrOutputDetach(SMediaContext* context, int outputId)
{
    if (!context || outputId < 0 || outputId >= context->Outputs)
        return -1;
    return 0;
}

int MrInputAttach(SMediaContext* context, const char* url, const char* type)
{
    if (!context)
        return -1;
    // A failed attach leaves no input: the old one is gone, so a play ends at once.
    context->InputAttached = false;
    context->Playing = false;
    context->Position = 0;
    if (!url || !type || std::strcmp(type, "track") != 0)
        return Fail(context, "bad input");
    struct stat st;
    if (stat(url, &st) != 0 || !S_ISREG(st.st_mode))
        return Fail(context, "input file not found");
    context->Input = url;
    context->InputAttached = true;
    context->Position = 0;
    Refresh(*context);
    return 0;
}

int MrInputDetach(SMediaContext* context)
{
    if (!context || !context->InputAttached)
        return -1;
    context->InputAttached = false;
    context->Playing = false;
    context->Position = 0;
    Refresh(*context);
    return 0;
}

int MrPlay(SMediaContext* context)
{
    if (!context)
        return -1;
    if (!context->InputAttached)
        return Fail(context, "no input attached");
    context->Playing = true;
    // Moves the start back by the position, so a stopped play resumes where it was: at clock 50000
    // with position 1200 it is 48800. A position already at the play time, as after a play that
    // ran out, ends the new play at once unless MrSeek or an attach has set it back.
    context->StartedAt = Now() - context->Position;
    Refresh(*context);
    return 0;
}

int MrStop(SMediaContext* context)
{
    if (!context)
        return -1;
    // This first Refresh brings the position up to the present moment while the play still counts;
    // without it the position would stay at the last refresh. The second one publishes the stop.
    Refresh(*context);
    context->Playing = false;
    Refresh(*context);
    return 0;
}

int MrSeek(SMediaContext* context, const char* position)
{
    if (!context || !position || !*position)
        return -1;
    char* end = nullptr;
    const long ms = std::strtol(position, &end, 10);
    if (*end != '\0' || ms < 0)
        return Fail(context, "bad seek position");
    context->Position = std::uint32_t(ms);
    // Refresh would otherwise overwrite the new position with one worked out from the old start.
    if (context->Playing)
        context->StartedAt = Now() - context->Position;
    Refresh(*context);
    return 0;
}

const char* MrErrorInfo(const SMediaContext* context)
{
    return context ? context->Error.c_str() : "no context";
}

int PpsOpen(const char* path)
{
    if (!path || std::strncmp(path, PpsPrefix, std::strlen(PpsPrefix)) != 0 ||
        std::strstr(path, ".."))
        return -1;
    const std::string local = GetPpsRoot() + "/" + (path + std::strlen(PpsPrefix));
    return open(local.c_str(), O_RDONLY | O_CLOEXEC);
}

int PpsRead(int fd, char* buffer, int size)
{
    if (fd < 0 || !buffer || size <= 0)
        return -1;
    for (SMediaContext* c : State().Contexts)
        Refresh(*c);
    // Reading at offset 0 gives the text from its start at every call on the same descriptor. No
    // terminating zero is added.
    return int(pread(fd, buffer, std::size_t(size), 0));
}

void PpsClose(int fd)
{
    if (fd >= 0)
        close(fd);
}

void SetPpsRoot(const std::string& root)
{
    // Contexts already made keep the folder they were given; the new root serves later ones and
    // PpsOpen.
    State().Root = root;
}

const std::string& GetPpsRoot()
{
    SRendererState& s = State();
    if (s.Root.empty()) {
        // The temporary folder is shared: another user may have made the usual name first (a
        // folder of theirs, or a link into ours) to have the state objects written where they
        // choose. Such a name is not used; a fresh private folder is made instead.
        const char* tmp = std::getenv("TMPDIR");
        const std::string base = std::string(tmp && *tmp ? tmp : "/tmp") + "/ovgame-pps-" +
                                 std::to_string(getuid());
        MakeFolders(base);
        s.Root = base;
        if (!IsPrivateFolder(base)) {
            // mkdtemp fills in the X's and makes the folder owner-only. If it fails, the rejected
            // name is kept, and MrContextCreate then returns null for it.
            std::string templ = base + "-XXXXXX";
            s.Root = mkdtemp(&templ[0]) ? templ : base;
        }
    }
    return s.Root;
}

void SetMediaPlayTime(std::uint32_t ms)
{
    State().PlayTime = ms;
}

void SetMediaClock(MediaClock clock)
{
    // Null returns to the steady clock. A change during a play would compare times of two clocks,
    // so it belongs before the play.
    State().Clock = clock;
}

} // namespace platform
