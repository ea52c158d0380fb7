#include "platform/stop_signals.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "temp_folder.hpp"

namespace vs3 {
namespace {

// The game, started with SIGTERM blocked so that the signal waits for the program's own handler,
// receives it before its first frame: it ends at once with status 0 and no confirmation.
TEST(StopSignals, TerminationEndsTheGameWithStatusZero) {
    TempFolder folder;
    std::vector<std::string> settings{"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy",
                                      "HOME=" + folder.path(), "XDG_DATA_HOME=" + folder.path()};
    std::vector<char*> environment;
    for (std::string& setting : settings)
        environment.push_back(setting.data());
    environment.push_back(nullptr);
    for (const int signal : {SIGTERM, SIGINT}) {
        // Blocked before the fork, so the child starts with it blocked and it stays pending.
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, signal);
        sigset_t previous;
        sigprocmask(SIG_BLOCK, &blocked, &previous);
        const pid_t child = fork();
        if (child == 0) {
            execle(VS3_GAME_BINARY, VS3_GAME_BINARY, static_cast<char*>(nullptr),
                   environment.data());
            _exit(127);
        }
        sigprocmask(SIG_SETMASK, &previous, nullptr);
        ASSERT_GT(child, 0);
        ASSERT_EQ(kill(child, signal), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0) << signal;
    }
}

TEST(StopSignals, TheHandlerOnlyNotesTheRequest) {
    platform::catchStopSignals();
    EXPECT_FALSE(platform::stopRequested());
    raise(SIGTERM);
    EXPECT_TRUE(platform::stopRequested());
}

}  // namespace
}  // namespace vs3
