/*
 * Tests the options menu and the options screen in the shell. openOptionsMenu starts a menu over
 * the live Options and remembers them as they were. optionsMenuKey and optionsMenuClick change
 * those Options in place and return OptionsStay, OptionsSave or OptionsCancel, and
 * cancelledOptions gives the remembered values back. The ScreenFlow fixture drives the whole
 * shell: it reaches the screen by key, click and pad, checks that volumes reach the audio at once,
 * and checks that SAVE writes the options file or reports a failed save.
 */
#include <gtest/gtest.h>

#include "app/options_file.hpp"
#include "app/screens/options_menu.hpp"
#include "render/screens/menu_layout.hpp"
#include "render/screens/options_layout.hpp"
#include "shell_fixture.hpp"

namespace vs3 {
namespace {

TEST(OptionsMenu, KeysSelectAndChange) {
    // One key press, the row selected after it and the result the menu returns for it.
    struct Step {
        SDL_Scancode key;
        int row;
        int result;
    };
    // The rows run display, music, effects, palette and flashes, then the replay rows, ghost, SAVE
    // and CANCEL, and UP from the first row wraps to CANCEL. Each expected Options names only what
    // differs from the defaults. Two LEFTs take music from 100 to 80, RIGHT on the replay space
    // steps 200 to 500, and two LEFTs take replays kept from 100 through 50 to 20.
    const struct {
        const char* what;
        std::vector<Step> steps;
        Options expected;
    } cases[] = {
        {"UP wraps to CANCEL", {{SDL_SCANCODE_UP, OptionsView::cancelRow, OptionsStay}}, {}},
        {"DOWN wraps back to the first row",
         {{SDL_SCANCODE_UP, OptionsView::cancelRow, OptionsStay},
          {SDL_SCANCODE_DOWN, 0, OptionsStay}},
         {}},
        {"RIGHT and LEFT switch the display",
         {{SDL_SCANCODE_RIGHT, 0, OptionsStay}},
         {.fullScreen = true}},
        {"volume stops at 100 with RIGHT",
         {{SDL_SCANCODE_DOWN, 1, OptionsStay}, {SDL_SCANCODE_RIGHT, 1, OptionsStay}},
         {}},
        {"volume goes down by 10",
         {{SDL_SCANCODE_DOWN, 1, OptionsStay},
          {SDL_SCANCODE_LEFT, 1, OptionsStay},
          {SDL_SCANCODE_LEFT, 1, OptionsStay}},
         {.musicVolume = 80}},
        {"RETURN wraps a full volume to 0",
         {{SDL_SCANCODE_DOWN, 1, OptionsStay},
          {SDL_SCANCODE_DOWN, 2, OptionsStay},
          {SDL_SCANCODE_RETURN, 2, OptionsStay}},
         {.effectsVolume = 0}},
        {"RETURN switches the palette and the flashes",
         {{SDL_SCANCODE_DOWN, 1, OptionsStay},
          {SDL_SCANCODE_DOWN, 2, OptionsStay},
          {SDL_SCANCODE_DOWN, 3, OptionsStay},
          {SDL_SCANCODE_RETURN, 3, OptionsStay},
          {SDL_SCANCODE_DOWN, 4, OptionsStay},
          {SDL_SCANCODE_RETURN, 4, OptionsStay}},
         {.colourVisionPalette = true, .fewerFlashes = true}},
        {"the replay limits step along their scales and the ghost switches",
         {{SDL_SCANCODE_UP, OptionsView::cancelRow, OptionsStay},
          {SDL_SCANCODE_UP, OptionsView::saveRow, OptionsStay},
          {SDL_SCANCODE_UP, OptionsView::ghostRow, OptionsStay},
          {SDL_SCANCODE_LEFT, OptionsView::ghostRow, OptionsStay},
          {SDL_SCANCODE_UP, OptionsView::replaySpaceRow, OptionsStay},
          {SDL_SCANCODE_RIGHT, OptionsView::replaySpaceRow, OptionsStay},
          {SDL_SCANCODE_UP, OptionsView::replaysKeptRow, OptionsStay},
          {SDL_SCANCODE_LEFT, OptionsView::replaysKeptRow, OptionsStay},
          {SDL_SCANCODE_LEFT, OptionsView::replaysKeptRow, OptionsStay}},
         {.replaysKept = 20, .replaySpaceMb = 500, .raceGhost = false}},
        {"RETURN on SAVE",
         {{SDL_SCANCODE_UP, OptionsView::cancelRow, OptionsStay},
          {SDL_SCANCODE_UP, OptionsView::saveRow, OptionsStay},
          {SDL_SCANCODE_RETURN, OptionsView::saveRow, OptionsSave}},
         {}},
        {"RETURN on CANCEL",
         {{SDL_SCANCODE_UP, OptionsView::cancelRow, OptionsStay},
          {SDL_SCANCODE_RETURN, OptionsView::cancelRow, OptionsCancel}},
         {}},
        {"ESCAPE cancels anywhere", {{SDL_SCANCODE_ESCAPE, 0, OptionsCancel}}, {}},
    };
    // A fresh menu over default Options for each case, so no case depends on another.
    for (const auto& c : cases) {
        OptionsMenu menu;
        Options options;
        openOptionsMenu(menu, options);
        for (const Step& step : c.steps) {
            EXPECT_EQ(optionsMenuKey(menu, options, step.key), step.result) << c.what;
            EXPECT_EQ(menu.row, step.row) << c.what;
        }
        EXPECT_EQ(options, c.expected) << c.what;
    }
}

TEST(OptionsMenu, ClicksHitWhatIsDrawn) {
    // Gives a rectangle's centre, for clicks that must land inside a drawn area.
    const auto middleOf = [](const SDL_FRect& r) { return Vec2{r.x + r.w / 2, r.y + r.h / 2}; };
    OptionsMenu menu;
    Options options;
    openOptionsMenu(menu, options);

    // The label selects only; the value cell acts.
    EXPECT_EQ(optionsMenuClick(menu, options, {100, optionsLayout::rowY(3) + 5}), OptionsStay);
    EXPECT_EQ(menu.row, OptionsView::paletteRow);
    EXPECT_FALSE(options.colourVisionPalette);
    optionsMenuClick(menu, options, middleOf(optionsLayout::cell(OptionsView::paletteRow)));
    EXPECT_TRUE(options.colourVisionPalette);

    // A volume bar sets the volume where it is clicked, to the step.
    const float y = optionsLayout::rowY(OptionsView::musicRow) + 5;
    // A click at 31% of the bar's width gives 30, because the position becomes a volume on the
    // step of 10; the two edges give 0 and 100.
    optionsMenuClick(menu, options, {optionsLayout::barX + 0.31f * optionsLayout::barWidth, y});
    EXPECT_EQ(options.musicVolume, 30);
    optionsMenuClick(menu, options, {optionsLayout::barX, y});
    EXPECT_EQ(options.musicVolume, 0);
    optionsMenuClick(menu, options, {optionsLayout::barX + optionsLayout::barWidth, y});
    EXPECT_EQ(options.musicVolume, 100);

    EXPECT_EQ(
        optionsMenuClick(menu, options, middleOf(optionsLayout::rowArea(OptionsView::saveRow))),
        OptionsSave);
    EXPECT_EQ(
        optionsMenuClick(menu, options, middleOf(optionsLayout::rowArea(OptionsView::cancelRow))),
        OptionsCancel);
    const Options before = options;
    // The point (1000, 20) lies in no row, so the click returns OptionsStay and the Options stay
    // as they were.
    EXPECT_EQ(optionsMenuClick(menu, options, {1000, 20}), OptionsStay) << "outside every row";
    EXPECT_EQ(options, before);
}

// cancelledOptions returns what openOptionsMenu saw (music 40, normal flashes) but takes the
// window size from the current Options.
TEST(OptionsMenu, CancelPutsBackAllButTheWindowSize) {
    OptionsMenu menu;
    Options options;
    options.musicVolume = 40;
    openOptionsMenu(menu, options);
    options.musicVolume = 90;
    options.fewerFlashes = true;
    options.windowWidth = 1500;  // the player resized the window meanwhile
    const Options restored = cancelledOptions(menu, options);
    EXPECT_EQ(restored.musicVolume, 40);
    EXPECT_FALSE(restored.fewerFlashes);
    EXPECT_EQ(restored.windowWidth, 1500);
}

// Points the shell's options path into the fixture's temporary folder, so a save writes there and
// the tests can read or look for the file.
class OptionsScreen : public ScreenFlow {
  protected:
    void SetUp() override {
        ScreenFlow::SetUp();
        state.optionsPath = folder.path("options-v1.txt");
    }
};

// F10, the menu's options button and the pad's Y each open the screen from the menu, and ESCAPE
// and B lead back to it.
TEST_F(OptionsScreen, ReachedFromTheMenuByKeyClickAndPad) {
    key(SDL_SCANCODE_F10);
    EXPECT_EQ(currentScreen(state), Screen::Options);
    key(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(currentScreen(state), Screen::Menu);

    const SDL_FRect& r = optionsButton.rect;
    click(r.x + 5, r.y + 5);
    EXPECT_EQ(currentScreen(state), Screen::Options);
    key(SDL_SCANCODE_ESCAPE);

    // With a custom map too: options are not online.
    state.menu.customArena = true;
    const int pad = plug();
    controllers->scan();
    handleEvent(state, parts(), buttonEvent(pad, SDL_CONTROLLER_BUTTON_Y));
    EXPECT_EQ(currentScreen(state), Screen::Options);
    // The pad navigates it: B leaves.
    handleEvent(state, parts(), buttonEvent(pad, SDL_CONTROLLER_BUTTON_B));
    EXPECT_EQ(currentScreen(state), Screen::Menu);

    // Not from a match.
    state.menu.customArena = false;
    startMatch(1);
    key(SDL_SCANCODE_F10);
    EXPECT_EQ(currentScreen(state), Screen::LocalMatch);
}

TEST_F(OptionsScreen, VolumesApplyAtOnceAndCancelPutsThemBack) {
    key(SDL_SCANCODE_F10);
    keys({SDL_SCANCODE_DOWN, SDL_SCANCODE_LEFT, SDL_SCANCODE_LEFT, SDL_SCANCODE_DOWN,
          SDL_SCANCODE_LEFT});
    // DOWN and two LEFTs took music from 100 to 80, and DOWN and LEFT took effects to 90. The
    // audio already plays them at 0.8 and 0.9, before any save.
    EXPECT_FLOAT_EQ(audio->state().musicVolume, 0.8f);
    EXPECT_FLOAT_EQ(audio->state().effectsVolume, 0.9f);
    // ESCAPE restores the defaults, puts the audio back to full and writes no file.
    key(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(state.options, Options{});
    EXPECT_FLOAT_EQ(audio->state().musicVolume, 1.0f);
    EXPECT_FLOAT_EQ(audio->state().effectsVolume, 1.0f);
    EXPECT_FALSE(folder.exists("options-v1.txt"));
}

TEST_F(OptionsScreen, SaveKeepsTheOptionsInTheirFile) {
    key(SDL_SCANCODE_F10);
    // FEWER FLASHES on, then down to SAVE AND BACK.
    keys({SDL_SCANCODE_DOWN, SDL_SCANCODE_DOWN, SDL_SCANCODE_DOWN, SDL_SCANCODE_DOWN,
          SDL_SCANCODE_RETURN, SDL_SCANCODE_DOWN, SDL_SCANCODE_DOWN, SDL_SCANCODE_DOWN,
          SDL_SCANCODE_DOWN, SDL_SCANCODE_RETURN});
    // After RETURN on SAVE the shell is back at the menu, the file reads back as the live Options,
    // and savedOptions matches them.
    EXPECT_EQ(currentScreen(state), Screen::Menu);
    Options saved;
    ASSERT_TRUE(loadOptions(state.optionsPath, saved));
    EXPECT_TRUE(saved.fewerFlashes);
    EXPECT_EQ(saved, state.options);
    EXPECT_EQ(state.savedOptions, state.options);
}

TEST_F(OptionsScreen, AFailedSaveKeepsTheOptionsForThisRunAndSaysSo) {
    state.optionsPath.clear();  // no preference folder
    key(SDL_SCANCODE_F10);
    // Music down, then up past the first row to SAVE AND BACK.
    keys({SDL_SCANCODE_DOWN, SDL_SCANCODE_LEFT, SDL_SCANCODE_UP, SDL_SCANCODE_UP, SDL_SCANCODE_UP,
          SDL_SCANCODE_RETURN});
    EXPECT_EQ(currentScreen(state), Screen::Menu);
    // The change stays in use for this run and a notice says so, while savedOptions still holds
    // the defaults because nothing reached the file.
    EXPECT_EQ(state.options.musicVolume, 90);
    EXPECT_EQ(state.menuNotice, "OPTIONS NOT SAVED - IN USE UNTIL YOU QUIT");
    EXPECT_EQ(state.savedOptions, Options{});
}

}  // namespace
}  // namespace vs3
