// What the run command's headless tour prints: the game program itself (OV_GAME_PROGRAM), run
// as scripts/run.sh runs it (in a folder of its own beside the data, OV_SCRIPT naming
// scripts/tour.txt, no display, the default log setting), its standard output sent to a file.
// A run prints its warnings and errors only, each a whole line in the logger's form: no debug
// chatter, no text that runs into the next line.
#include "tests/e2e/E2EFixture.h"

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>


// The sanitizer build runs the mission's road in its own end-to-end runs; the tour's output is
// the release program's, which the release build's run of this test reads.
#if defined(__SANITIZE_ADDRESS__)
#define OV_RUN_OUTPUT_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OV_RUN_OUTPUT_SANITIZED 1
#endif
#endif

namespace {

class RunOutputTest : public e2e::CRunFolderTest
{
protected:
    // Runs the program in the run folder with this environment less DISPLAY and OV_LOG, plus
    // `vars`; its standard output goes to `out`, its errors to `errors`. Its exit status, or -1.
    int RunProgram(const std::string& program, const std::vector<std::string>& vars, std::string& out,
                   std::string& errors)
    {
        std::vector<std::string> env = e2e::ChildEnvironment({"DISPLAY=", "OV_LOG=", "TMPDIR="}, vars);
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(&e[0]);
        envp.push_back(nullptr);
        const std::string outPath = m_root + "/stdout.txt";
        const std::string errPath = m_root + "/stderr.txt";
        std::string path = program;
        char* argv[] = {&path[0], nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = -1;
        const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0)
            return -1;
        // The tour ends by its own exit step; the deadline only keeps a broken run from hanging
        // the test.
        int status = 0;
        int result = -1;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(20);
        bool ended = false;
        while (!ended && std::chrono::steady_clock::now() < deadline) {
            ended = ::waitpid(pid, &status, WNOHANG) == pid;
            if (!ended)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (ended)
            result = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        else {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
        out = Slurp(outPath);
        errors = Slurp(errPath);
        return result;
    }

    static std::string Slurp(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_F(RunOutputTest, TheToursOutputIsWarningsAndErrorsOnlyEachAWholeLine)
{
    const char* program = std::getenv("OV_GAME_PROGRAM");
    const char* source = std::getenv("OV_SOURCE_DIR");
    if (program == nullptr || source == nullptr)
        GTEST_SKIP() << "OV_GAME_PROGRAM and OV_SOURCE_DIR name the game program and the sources (ctest sets them)";
#ifdef OV_RUN_OUTPUT_SANITIZED
    GTEST_SKIP() << "the tour's output is read in the release build; here the mission's own runs take its road";
#endif
    // The tour's folder: the data beside it, a save folder of its own, a folder for its pictures.
    for (const char* sub : {"/data", "/shots"})
        mkdir((m_root + sub).c_str(), 0700);
    std::string out;
    std::string errors;
    const int status = RunProgram(program,
                                  {"OV_SCRIPT=" + std::string(source) + "/scripts/tour.txt",
                                   // The platform's state folder, private to this run.
                                   "TMPDIR=" + m_root},
                                  out, errors);
    ASSERT_EQ(0, status) << out << errors;
    struct stat shot = {};
    EXPECT_EQ(0, stat((m_root + "/shots/menu-again.png").c_str(), &shot)) << "the tour did not reach its end";

    // Every line a warning or an error in the logger's form, the last one ended too.
    EXPECT_TRUE(out.empty() || out.back() == '\n') << "the output ends inside a line:\n" << out;
    std::istringstream lines(out);
    std::vector<std::string> others;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("Warning: ", 0) != 0 && line.rfind("Error: ", 0) != 0)
            others.push_back(line);
    std::string shown;
    for (const std::string& line : others)
        shown += "[" + line + "]\n";
    EXPECT_TRUE(others.empty()) << others.size() << " lines neither a warning nor an error:\n"
                                << shown << "the whole output:\n"
                                << out;
}

} // namespace
