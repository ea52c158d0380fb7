/*
 * Checks parseCommandLine against a table of argument lists that must end the program, giving each
 * one's exit status and exact stdout and stderr. It also covers options that are accepted, their
 * defaults, and join links. It then runs the built game binary with the same table under the
 * shell, so the real process must exit and print exactly as the parser's result says. The binary
 * runs with dummy SDL drivers, no display and no input.
 */
#include "app/command_line.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace vs3 {
namespace {

const char* const usage =
    "Vamor Skarvens\n"
    "--map FILE.vsmap (local custom map)\n"
    "--connect IPV4 --port 34569 (opens account login; no room keys)\n"
    "--replay FILE.vsreplay [--verify] (watch a replay; --verify checks it without a window)\n"
    "Or press F2 in the menu to join a server.\n";
const char* const roomKeys =
    "Room keys are no longer supported by desktop client; use account login\n";
const char* const combined =
    "Online maps are selected by the server; do not combine --map and --connect\n";

// One argument list that must end the program, with its status and its exact standard output and
// error.
struct ExitCase {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
};

// --help wins wherever it appears, even beside a bad option. Every option word takes a value, so a
// lone unknown word reports the missing value first. Port errors exit with status 1 and no
// message, and each room-key form gets the same refusal.
const ExitCase exitCases[] = {
    {{"--help"}, 0, usage, ""},
    {{"--help", "--bogus"}, 0, usage, ""},
    {{"--map", "x.vsmap", "--help"}, 0, usage, ""},
    {{"--bogus", "1"}, 1, "", "Unknown option\n"},
    {{"--bogus"}, 1, "", "Missing option value\n"},
    {{"--map"}, 1, "", "Missing option value\n"},
    {{"--port", "0"}, 1, "", ""},
    {{"--port", "65536"}, 1, "", ""},
    {{"--port", "word"}, 1, "", ""},
    {{"--port", "-1"}, 1, "", ""},
    {{"--port", "99999999999999999999999"}, 1, "", ""},
    {{"--accounts-port", "0"}, 1, "", ""},
    {{"--accounts-port", "70000"}, 1, "", ""},
    {{"--accounts-port", "x"}, 1, "", ""},
    {{"--key=abc"}, 1, "", roomKeys},
    {{"--key="}, 1, "", roomKeys},
    {{"--key"}, 1, "", roomKeys},
    {{"--key-file", "k"}, 1, "", roomKeys},
    {{"--key-stdin"}, 1, "", roomKeys},
    {{"--map", "a.vsmap", "--connect", "10.0.0.1"}, 1, "", combined},
};

TEST(CommandLine, ExitsWithTheRightStatusAndMessage) {
    for (const ExitCase& c : exitCases) {
        const CommandLineResult result = parseCommandLine(c.args);
        const std::string label = c.args.front();
        EXPECT_TRUE(result.exit) << label;
        EXPECT_EQ(result.status, c.status) << label;
        EXPECT_EQ(result.out, c.out) << label;
        EXPECT_EQ(result.err, c.err) << label;
    }
}

TEST(CommandLine, AcceptsOptionsAndTheirValues) {
    // Leading blanks and trailing text around the port are tolerated: "  40000xyz" yields 40000.
    const auto result = parseCommandLine(
        {"--connect", "10.0.0.1", "--port", "  40000xyz", "--accounts-port", "443"});
    EXPECT_FALSE(result.exit);
    EXPECT_EQ(result.options.connectAddress, "10.0.0.1");
    EXPECT_EQ(result.options.port, 40000);
    EXPECT_EQ(result.options.accountsPort, 443);

    const auto defaults = parseCommandLine({});
    EXPECT_FALSE(defaults.exit);
    EXPECT_EQ(defaults.options.port, 34569);
    EXPECT_EQ(defaults.options.accountsPort, 34570);

    // Option words given as a value are only values.
    const auto value = parseCommandLine({"--map", "--key=x"});
    EXPECT_FALSE(value.exit);
    EXPECT_EQ(value.options.mapPath, "--key=x");
}

TEST(CommandLine, AJoinLinkStandsAlone) {
    const std::string link = "vs3://games.example.org/?pin=00&name=X";
    // A link is accepted alone or beside other options, before or after them.
    for (const std::vector<std::string>& args : {std::vector<std::string>{link},
                                                 {"--accounts-port", "443", link},
                                                 {link, "--port", "9"}}) {
        const auto result = parseCommandLine(args);
        EXPECT_FALSE(result.exit) << result.err;
        EXPECT_EQ(result.options.joinLink, link);
    }
    // Refused only on the confirmation screen, which says why.
    EXPECT_EQ(parseCommandLine({"https://example.org/"}).options.joinLink, "https://example.org/");
    const struct {
        std::vector<std::string> args;
        std::string err;
    } refused[] = {
        {{link, link}, "Only one join link at a time\n"},
        {{"--map", "a.vsmap", link},
         "Join links open the account form; do not combine them with --map\n"},
        {{link, "--connect", "10.0.0.1"}, "Give either a join link or --connect, not both\n"},
        {{"--replay", "a.vsreplay", link}, "Give either a join link or --replay, not both\n"},
        // A plain word is still an option without its value.
        {{"vs3"}, "Missing option value\n"},
    };
    for (const auto& c : refused) {
        const auto result = parseCommandLine(c.args);
        EXPECT_TRUE(result.exit);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, c.err);
    }
}

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// Runs the game binary with arguments; returns the exit status and fills its two outputs.
int runGame(const std::vector<std::string>& args, std::string& out, std::string& err) {
    // ctest runs tests in parallel processes; keep each run's files apart.
    const std::string stem = ::testing::TempDir() + "vs3_cli_" + std::to_string(getpid());
    const std::string outPath = stem + ".out";
    const std::string errPath = stem + ".err";
    // The dummy drivers and an empty DISPLAY let the binary run without a window or a sound
    // device.
    std::string command = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy DISPLAY= '" +
                          std::string(VS3_GAME_BINARY) + "'";
    // Each argument is single-quoted so the shell passes it as one word.
    for (const std::string& arg : args)
        command += " '" + arg + "'";
    command += " >'" + outPath + "' 2>'" + errPath + "' </dev/null";
    const int raw = std::system(command.c_str());
    out = readFile(outPath);
    err = readFile(errPath);
    std::remove(outPath.c_str());
    std::remove(errPath.c_str());
    // A run ended by a signal has no exit status and reports -1.
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

TEST(CommandLine, TheProgramExitsAsTheTableSays) {
    for (const ExitCase& c : exitCases) {
        std::string out;
        std::string err;
        // The real process must match the same table the parser was checked against.
        EXPECT_EQ(runGame(c.args, out, err), c.status) << c.args.front();
        EXPECT_EQ(out, c.out) << c.args.front();
        EXPECT_EQ(err, c.err) << c.args.front();
    }
}

TEST(CommandLine, MissingCustomMapExitsWithStatusOne) {
    std::string out;
    std::string err;
    // Only the status is checked for a map file that does not exist.
    EXPECT_EQ(runGame({"--map", "/nonexistent/arena.vsmap"}, out, err), 1);
}

}  // namespace
}  // namespace vs3
