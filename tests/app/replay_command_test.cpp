/*
 * Checks how parseCommandLine treats --replay and --verify, and how verifyReplayFile judges a
 * file. An intact sample must pass. A copy cut to half its size and a copy with one byte
 * overwritten must be refused, as must a missing path. Each failure must come back as status 1 and
 * a single line on the error stream.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/command_line.hpp"
#include "app/replays/replay_files.hpp"
#include "temp_folder.hpp"

namespace vs3 {
namespace {

TEST(ReplayCommandLine, ReplayAndVerifyAreTakenInAnyOrder) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--replay", "a.vsreplay", "--verify"},
          std::vector<std::string>{"--verify", "--replay", "a.vsreplay"},
          std::vector<std::string>{"--replay", "a.vsreplay", "--verify", "--accounts-port", "9"}}) {
        // The order of the flags does not matter, and --accounts-port may come alongside them.
        const CommandLineResult result = parseCommandLine(args);
        EXPECT_FALSE(result.exit) << args.front();
        EXPECT_EQ(result.options.replayPath, "a.vsreplay");
        EXPECT_TRUE(result.options.verify);
    }
    // --replay alone means watching, so verify stays off.
    const CommandLineResult watch = parseCommandLine({"--replay", "b.vsreplay"});
    EXPECT_FALSE(watch.exit);
    EXPECT_FALSE(watch.options.verify);
}

TEST(ReplayCommandLine, RefusesWhatCannotGoTogether) {
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--verify"}, "--verify checks a replay: give --replay FILE\n"},
        {{"--replay"}, "Missing option value\n"},
        {{"--replay", "r", "--map", "m.vsmap"},
         "A replay carries its own arena; do not combine --replay with --map or --connect\n"},
        {{"--connect", "10.0.0.1", "--replay", "r"},
         "A replay carries its own arena; do not combine --replay with --map or --connect\n"},
    };
    // Each refusal must set exit, return status 1 and give exactly the expected error text,
    // newline included.
    for (const auto& c : cases) {
        const CommandLineResult result = parseCommandLine(c.args);
        EXPECT_TRUE(result.exit) << c.args.front();
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, c.err);
    }
}

// The sample set of the test suite: one recorded match of every mode.
std::string sample(const std::string& name) {
    // VS3_SOURCE_DIR roots the path at the source tree, so the test does not depend on the folder
    // it runs from.
    return std::string(VS3_SOURCE_DIR) + "/tests/replays/samples/" + name + ".vsreplay";
}

TEST(ReplayVerify, PassesARecordedMatchAndRefusesSpoiledCopies) {
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(verifyReplayFile(sample("speedrace-retry-random-frontier"), out, err), 0);
    // rfind from position 0 checks that the output starts with the success text.
    EXPECT_EQ(out.str().rfind("Replay verified: ", 0), 0u) << out.str();
    EXPECT_EQ(err.str(), "");

    TempFolder folder;
    const std::string original = sample("speedrace-retry-random-frontier");
    const auto copy = [&](const std::string& name) {
        std::filesystem::copy_file(original, folder.path(name));
        return folder.path(name);
    };
    const std::string cut = copy("cut.vsreplay");
    // Halving the size leaves the header readable but drops the rest, which must be reported as
    // cut short, not as damaged.
    std::filesystem::resize_file(cut, std::filesystem::file_size(cut) / 2);
    const std::string damaged = copy("damaged.vsreplay");
    {
        std::fstream file(damaged, std::ios::in | std::ios::out | std::ios::binary);
        // Byte 600 lies inside the file, so its size stays the same while its content no longer
        // checks out.
        file.seekp(600);
        file.put('\x55');
    }
    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {cut, "Replay not verified: REPLAY FILE IS CUT SHORT\n"},
        {damaged, "Replay not verified: REPLAY FILE IS DAMAGED\n"},
        {folder.path("missing.vsreplay"), "Replay not verified: REPLAY FILE CANNOT BE READ\n"},
    };
    for (const auto& c : cases) {
        std::ostringstream said;
        std::ostringstream why;
        EXPECT_EQ(verifyReplayFile(c.path, said, why), 1) << c.path;
        EXPECT_EQ(why.str(), c.reason) << c.path;
        // A refused file must write nothing to the output stream.
        EXPECT_EQ(said.str(), "");
    }
}

}  // namespace
}  // namespace vs3
