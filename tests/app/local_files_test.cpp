/*
 * Tests the per-user files. replaceFile writes a whole file, with or without its backup flag,
 * leaving no .tmp or .bak beside it and keeping the old content when it fails. localPaths derives
 * the controls, ranking and last-server file names from a preference folder, which the load and
 * save helpers take. In the cases shown, a missing or damaged file leaves the defaults or gives an
 * empty result, and saves report failure by returning false.
 */
#include "app/local_files.hpp"

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/input/controls.hpp"
#include "temp_folder.hpp"

namespace vs3 {
namespace {

// A legacy ranking file: a tag line, the two duel scores, then five race times. Loading it carries
// over only the duel scores.
const char* rankingText = "VS3R1\n250 300\n12.5\n0\n0\n0\n60\n";

std::string savedControls(const ControlSettings& settings) {
    std::ostringstream out;
    settings.store(out);
    return out.str();
}

Game rankedGame() {
    Game game(7);
    game.duelScores = {1200, 300};
    game.bestRaceTimes = {42.5f, 0, 0, 0, 0};
    return game;
}

TEST(ReplaceFile, WritesAndReplacesWithoutLeftovers) {
    TempFolder folder;
    for (const bool backup : {false, true}) {
        const std::string name = backup ? "with-backup.txt" : "plain.txt";
        ASSERT_TRUE(replaceFile(folder.path(name), "first\n", backup));
        ASSERT_TRUE(replaceFile(folder.path(name), "second\n", backup));
        EXPECT_EQ(folder.read(name), "second\n");
        EXPECT_FALSE(folder.exists(name + ".tmp"));
        EXPECT_FALSE(folder.exists(name + ".bak"));
    }
}

TEST(ReplaceFile, FailsWithoutLosingWhatWasThere) {
    TempFolder folder;
    // An empty path stands for having no preference folder, and a missing parent directory also
    // fails, since replaceFile creates no directories.
    EXPECT_FALSE(replaceFile("", "x", true)) << "no preference folder";
    EXPECT_FALSE(replaceFile(folder.path("missing/file.txt"), "x", true));

    // The target is a directory: nothing can replace it.
    std::filesystem::create_directory(folder.path("target.txt"));
    EXPECT_FALSE(replaceFile(folder.path("target.txt"), "x", true));
    EXPECT_TRUE(std::filesystem::is_directory(folder.path("target.txt")));
    EXPECT_FALSE(folder.exists("target.txt.tmp"));
    EXPECT_FALSE(folder.exists("target.txt.bak"));

    // The temporary file cannot be written.
    folder.write("kept.txt", "old\n");
    // A directory at the .tmp name makes the temporary write fail, and the old target content must
    // survive that.
    std::filesystem::create_directory(folder.path("kept.txt.tmp"));
    EXPECT_FALSE(replaceFile(folder.path("kept.txt"), "new\n", true));
    EXPECT_EQ(folder.read("kept.txt"), "old\n");
}

TEST(ReplaceFile, ReadOnlyFolderKeepsTheOldFile) {
    // Root ignores the owner permissions this test relies on, so the refusal would not happen.
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
    TempFolder folder;
    folder.write("kept.txt", "old\n");
    // Leaving only read and execute on the folder forbids creating the temporary file while the
    // old file stays readable.
    std::filesystem::permissions(
        folder.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    EXPECT_FALSE(replaceFile(folder.path("kept.txt"), "new\n", true));
    EXPECT_EQ(folder.read("kept.txt"), "old\n");
}

TEST(ControlsFile, SaveAndLoadThroughTheFolder) {
    TempFolder folder;
    // The controls file name carries a version. A file with an extra trailing number is refused
    // whole, missing or empty paths leave the settings at their defaults, and saving to an empty
    // path fails.
    const LocalPaths paths = localPaths(folder.path());
    EXPECT_EQ(paths.controls, folder.path("controls-v1.txt"));
    ControlSettings settings;
    settings.at(0, 3, 0) = SDL_SCANCODE_KP_0;
    ASSERT_TRUE(settings.save(paths.controls));
    EXPECT_EQ(folder.read("controls-v1.txt"), savedControls(settings));

    ControlSettings loaded;
    loadControls(paths.controls, loaded);
    EXPECT_EQ(loaded, settings);

    folder.write("controls-v1.txt", savedControls(settings) + "1\n");
    ControlSettings untouched;
    loadControls(paths.controls, untouched);
    EXPECT_EQ(untouched, ControlSettings{}) << "a damaged file keeps the defaults";
    loadControls(folder.path("nothing-here.txt"), untouched);
    loadControls("", untouched);
    EXPECT_EQ(untouched, ControlSettings{});
    EXPECT_FALSE(ControlSettings{}.save(""));
}

TEST(RankingFile, SavedWhenThereIsAPathAndNoCustomArena) {
    TempFolder folder;
    // saveRanking writes the tag, both duel scores on one line and the five race times one per
    // line, replacing the file on each save. With an empty path or any custom wall it refuses, and
    // the stored file keeps the last saved scores.
    const std::string path = localPaths(folder.path()).ranking;
    EXPECT_EQ(path, folder.path("ranking-large-world.txt"));
    Game game = rankedGame();
    ASSERT_TRUE(saveRanking(path, game));
    EXPECT_EQ(folder.read("ranking-large-world.txt"), "VS3R1\n1200 300\n42.5\n0\n0\n0\n0\n");
    game.duelScores[1] = 400;
    ASSERT_TRUE(saveRanking(path, game)) << "a second save replaces the file again";
    EXPECT_EQ(folder.read("ranking-large-world.txt"), "VS3R1\n1200 400\n42.5\n0\n0\n0\n0\n");

    EXPECT_FALSE(saveRanking("", game));
    game.customWalls.push_back({100, 100, 50, 50});
    game.duelScores[1] = 999;
    EXPECT_FALSE(saveRanking(path, game)) << "custom arenas never touch the ranking";
    EXPECT_EQ(folder.read("ranking-large-world.txt"), "VS3R1\n1200 400\n42.5\n0\n0\n0\n0\n");
}

TEST(RankingFile, FailedSaveIsReported) {
    TempFolder folder;
    // A directory at the ranking path makes the save fail, and the failure prints exactly one line
    // to standard error.
    std::filesystem::create_directory(folder.path("ranking-large-world.txt"));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(saveRanking(folder.path("ranking-large-world.txt"), rankedGame()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Could not save local ranking\n");
}

TEST(RankingFile, LoadsTheCurrentFileOrOnceTheLegacyScores) {
    TempFolder folder;
    Ranking ranking;
    // loadRanking takes the folder, not a file. With no files it leaves the ranking unchanged.
    // With only the legacy file it takes the duel scores and drops the race times, and once the
    // current file exists that file wins.
    loadRanking(folder.path(), ranking);
    EXPECT_EQ(ranking, Ranking{}) << "no files";

    folder.write("ranking-v1.txt", rankingText);
    loadRanking(folder.path(), ranking);
    EXPECT_EQ(ranking.duelScores, (std::array<int32_t, 2>{250, 300}));
    EXPECT_EQ(ranking.bestRaceTimes, (std::array<float, 5>{})) << "old race times dropped";

    folder.write("ranking-large-world.txt", "VS3R1\n7 8\n1\n2\n3\n4\n5\n");
    loadRanking(folder.path(), ranking);
    EXPECT_EQ(ranking.duelScores, (std::array<int32_t, 2>{7, 8}));
    EXPECT_EQ(ranking.bestRaceTimes, (std::array<float, 5>{1, 2, 3, 4, 5}));

    // A damaged current file is not replaced by the legacy one.
    folder.write("ranking-large-world.txt", "VS3R1\n7 8\n1\n2\n3\n4\n");
    Ranking fresh;
    loadRanking(folder.path(), fresh);
    EXPECT_EQ(fresh, Ranking{});
    EXPECT_EQ(folder.read("ranking-v1.txt"), rankingText) << "the legacy file stays as it was";
}

}  // namespace
}  // namespace vs3

namespace vs3 {
namespace {

TEST(LastServerFile, KeepsOneFitAddress) {
    TempFolder folder;
    const std::string path = localPaths(folder.path()).lastServer;
    EXPECT_EQ(loadLastServer(path), "") << "missing file";
    EXPECT_TRUE(saveLastServer(path, "127.0.0.1:34569"));
    EXPECT_EQ(loadLastServer(path), "127.0.0.1:34569");
    // saveLastServer refuses an empty address, one with a space or newline, and a 254-character
    // one, and each refusal keeps the previously saved address readable.
    for (const std::string& unfit :
         {std::string(), std::string("a b"), std::string(254, '1'), std::string("1.2.3.4\n5")}) {
        EXPECT_FALSE(saveLastServer(path, unfit)) << unfit;
        EXPECT_EQ(loadLastServer(path), "127.0.0.1:34569") << "kept after refusing " << unfit;
    }
    EXPECT_FALSE(saveLastServer("", "127.0.0.1:34569"));
}

TEST(LastServerFile, DamagedFilesGiveNoAddress) {
    TempFolder folder;
    const std::string path = localPaths(folder.path()).lastServer;
    // The file is a header line followed by the address. CRLF ends are accepted, but a wrong or
    // missing header, a missing address, an extra token or control bytes give an empty result, as
    // does a 254-character address.
    const struct {
        const char* content;
        const char* address;
    } cases[] = {
        {"VS3_SERVER 1\n10.0.0.5:34569\n", "10.0.0.5:34569"},
        {"VS3_SERVER 1\r\n10.0.0.5:34569\r\n", "10.0.0.5:34569"},
        {"", ""},
        {"VS3_SERVER 2\n10.0.0.5:34569\n", ""},
        {"VS3_CONTROLS 1\n10.0.0.5:34569\n", ""},
        {"VS3_SERVER 1\n", ""},
        {"VS3_SERVER 1\n10.0.0.5:34569 extra\n", ""},
        {"VS3_SERVER 1\n\x01\x02\n", ""},
    };
    for (const auto& c : cases) {
        // Written in binary mode so the CRLF case reaches loadLastServer byte for byte on every
        // platform.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.content;
        EXPECT_EQ(loadLastServer(path), c.address) << c.content;
    }
    const std::string tooLong = "VS3_SERVER 1\n" + std::string(254, '7') + "\n";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << tooLong;
    EXPECT_EQ(loadLastServer(path), "");
}

}  // namespace
}  // namespace vs3
