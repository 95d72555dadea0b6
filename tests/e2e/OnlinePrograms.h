// What the online road's end-to-end runs with more than one game program share: the second
// program (this test program run again as a process of its own, running one test that plays
// the second player, with the sample set the first built and a record of its own that the
// first reads), the record each program writes as it plays, the real clock both play by, and
// the servers scripts/online.sh starts (tools/onlineserver and tools/lanserver, run as
// programs of the build).
#pragma once

#include "tests/e2e/E2EFixture.h"
#include "tests/e2e/NetworkFixture.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <limits.h>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace e2e {

// What the first program tells the second: its record, the first's record, the sample set.
const char* const SecondProgramPrefix = "OV_SECOND_PROGRAM_";
const char* const SecondRecordVar = "OV_SECOND_PROGRAM_RECORD";
const char* const SecondFirstRecordVar = "OV_SECOND_PROGRAM_FIRST_RECORD";
const char* const SecondSetVar = "OV_SECOND_PROGRAM_SET";

// Whether this process is the second program (started by SSecondProgram).
inline bool InSecondProgram()
{
    return !EnvText(SecondRecordVar).empty();
}

// The text of a file, its last `tail` bytes.
const std::size_t WholeFile = std::size_t(1) << 30;
inline std::string FileText(const std::string& path, std::size_t tail = 3000)
{
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.size() > tail ? text.substr(text.size() - tail) : text;
}

// A program's record as it plays: "top <state>" for each change of its top state and facts
// ("fact <key>=<value>"), each line flushed for the other program to read (SProcessRecord).
class CProgramRecord
{
public:
    bool Open(const std::string& path)
    {
        m_out.open(path);
        return m_out.good();
    }
    void Top(const std::string& top)
    {
        if (top != m_lastTop)
            Line("top " + top);
        m_lastTop = top;
    }
    // A fact; `once`: only its first value is written.
    void Fact(const std::string& key, const std::string& value, bool once = true)
    {
        if (once && std::find(m_written.begin(), m_written.end(), key) != m_written.end())
            return;
        m_written.push_back(key);
        Line("fact " + key + "=" + value);
    }
    bool Has(const std::string& key) const
    {
        return std::find(m_written.begin(), m_written.end(), key) != m_written.end();
    }
    void Line(const std::string& line) { m_out << line << "\n" << std::flush; }
    const std::string& LastTop() const { return m_lastTop; }

private:
    std::ofstream m_out;
    std::string m_lastTop;
    std::vector<std::string> m_written;
};

// The clock both programs play by: the real time since the run began (the lobby's and the
// servers' time), set as each frame ends.
struct SRealClock
{
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    long long Tick()
    {
        const long long ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        RealMicros() = std::uint64_t(ms) * 1000;
        return ms;
    }
};

// A fixture whose second program takes the sample set the first built.
template <class Base>
class CTwoProgramsTest : public Base
{
protected:
    static void SetUpTestSuite()
    {
        const std::string set = EnvText(SecondSetVar);
        if (!set.empty())
            Base::SampleSet() = set;
        else
            Base::SetUpTestSuite();
    }
};

// The second program, seen from the first: started running `test` in the calling thread's
// network namespace, its record and output in the run folder.
class CSecondProgram
{
public:
    // `vars` ("NAME=value") are added to what every second program is told; variables that
    // begin with `dropPrefix` (the first program's own) are not passed on.
    bool Start(const std::string& test, const std::string& root, const std::string& sampleSet,
               const std::vector<std::string>& vars = {}, const std::string& dropPrefix = SecondProgramPrefix)
    {
        m_record = root + "/second.txt";
        m_firstRecord = root + "/first.txt";
        m_log = root + "/second.log";
        std::vector<std::string> all = {std::string(SecondRecordVar) + "=" + m_record,
                                        std::string(SecondFirstRecordVar) + "=" + m_firstRecord,
                                        std::string(SecondSetVar) + "=" + sampleSet};
        all.insert(all.end(), vars.begin(), vars.end());
        m_pid = SpawnTestProcess(test, dropPrefix, all, m_log);
        return m_pid > 0;
    }
    // Its exit status once it ends (it is ended at the deadline).
    int Wait(std::chrono::seconds bound)
    {
        const int status = WaitTestProcess(m_pid, std::chrono::steady_clock::now() + bound);
        m_pid = -1;
        return status;
    }
    ~CSecondProgram()
    {
        if (m_pid > 0)
            Wait(std::chrono::seconds(10));
    }
    const std::string& RecordPath() const { return m_record; }
    // Where the first program writes its record for the second to read.
    const std::string& FirstRecordPath() const { return m_firstRecord; }
    SProcessRecord Record() const { return SProcessRecord::Read(m_record); }
    // Its record and the end of its output, for a failure's message.
    std::string Logs() const
    {
        return "--- second program's record\n" + FileText(m_record, 4000) + "--- its output (end)\n" + FileText(m_log);
    }

private:
    pid_t m_pid = -1;
    std::string m_record, m_firstRecord, m_log;
};

// A program of the build beside this test program (build/<preset>/tests/test_e2e).
inline std::string BuildProgram(const std::string& relative)
{
    char self[PATH_MAX] = {};
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (length <= 0)
        return std::string();
    std::string dir(self, std::size_t(length));
    dir = dir.substr(0, dir.rfind('/'));
    return dir + "/../" + relative;
}

// Starts a program in the calling thread's network namespace, in folder `cwd`, its output in
// `log`; the process id, or -1.
inline pid_t SpawnProgram(const std::vector<std::string>& args, const std::string& cwd, const std::string& log)
{
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (std::string& a : copy)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out >= 0) {
            ::dup2(out, 1);
            ::dup2(out, 2);
        }
        if (::chdir(cwd.c_str()) != 0)
            ::_exit(126);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

// The servers scripts/online.sh starts, with its arguments: the web service and lobby
// (onlineserver, accounts "player1:one" and "player2:two", the game's service port 80 and the
// lobby's 9000; the service's TLS on 443 with the test authority it writes to `folder`) and the
// online match server (lanserver in a folder of its own, `folder`/server, with the run folder's
// data, on the sample set's match level, to online.sh's score limit of 10 kills unless
// `scoreLimit` says otherwise, as OV_MATCH_SCORE_LIMIT does). Start waits until both say they
// listen (the match server once its level is up), and then, as online.sh does for the games,
// names the authority in the game's setting OV_TRUSTED_AUTHORITIES (for this program and the ones
// it starts after).
class COnlineShServers
{
public:
    // An error, or "".
    std::string Start(const std::string& folder, int scoreLimit = 10)
    {
        m_folder = folder;
        const std::string web = BuildProgram("tools/onlineserver/onlineserver");
        const std::string match = BuildProgram("tools/lanserver/lanserver");
        for (const std::string& p : {web, match})
            if (::access(p.c_str(), X_OK) != 0)
                return p + " is not built";
        m_web = SpawnProgram({web, "--user", "player1:one", "--user", "player2:two", "80", "9000"}, folder,
                             folder + "/onlineserver.log");
        const std::string server = folder + "/server";
        if (::mkdir(server.c_str(), 0700) != 0 || ::mkdir((server + "/app").c_str(), 0700) != 0 ||
            ::mkdir((server + "/app/native").c_str(), 0700) != 0 ||
            ::symlink((folder + "/app/native/data").c_str(), (server + "/app/native/data").c_str()) != 0)
            return "the match server's folder cannot be made in " + folder;
        m_match = SpawnProgram({match, "online", "data", "0", "--score-limit", std::to_string(scoreLimit),
                                "--time-limit", "0"},
                               server, folder + "/lanserver.log");
        if (m_web <= 0 || m_match <= 0)
            return "the servers did not start";
        // The games start once both servers say they listen (online.sh gives them a second).
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(240);
        while (std::chrono::steady_clock::now() < bound && !Listening())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!Listening())
            return "the servers do not listen:\n" + Logs();
        ::setenv("OV_TRUSTED_AUTHORITIES", (folder + "/service-authority.pem").c_str(), 1);
        return "";
    }
    // A match server that has hung (`hold`), as a person meets one: the process stopped, so
    // that it answers nothing, until it is let go again.
    void HoldMatchServer(bool hold)
    {
        if (m_match > 0)
            ::kill(m_match, hold ? SIGSTOP : SIGCONT);
    }
    void Stop()
    {
        ::unsetenv("OV_TRUSTED_AUTHORITIES");
        HoldMatchServer(false);  // a held server could not take its end
        for (pid_t* pid : {&m_match, &m_web})
            if (*pid > 0) {
                ::kill(*pid, SIGTERM);
                WaitTestProcess(*pid, std::chrono::steady_clock::now() + std::chrono::seconds(10));
                *pid = -1;
            }
    }
    ~COnlineShServers() { Stop(); }
    // Whether the match server's output has that text.
    bool Said(const std::string& text) const
    {
        return FileText(m_folder + "/lanserver.log", WholeFile).find(text) != std::string::npos;
    }
    std::string Logs() const
    {
        return "--- the match server's output (end)\n" + FileText(m_folder + "/lanserver.log", 1500) +
               "\n--- the web service's and lobby's output (end)\n" + FileText(m_folder + "/onlineserver.log", 1500);
    }

private:
    bool Listening() const
    {
        return FileText(m_folder + "/onlineserver.log", WholeFile).find("onlineserver: web on") != std::string::npos &&
               FileText(m_folder + "/lanserver.log", WholeFile).find("lanserver: hosting") != std::string::npos;
    }
    std::string m_folder;
    pid_t m_web = -1;
    pid_t m_match = -1;
};

} // namespace e2e
