/*
 * Tests the display helpers. isDisplayToggle picks out the key presses that switch full screen.
 * The ScaledWindow fixture opens a real window through createGameWindow, with a software renderer
 * drawing a 1280 x 720 logical canvas. Clicks pushed through SDL's event queue are turned back
 * into canvas coordinates by logicalClick, so the tests check that a click lands where the scaled
 * picture shows things, including in letterbox bars. setFullScreen is checked in both directions.
 */
#include "app/display.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "render/screens/menu_layout.hpp"

namespace vs3 {
namespace {

SDL_Event keyDown(SDL_Scancode key, Uint16 mod = KMOD_NONE, bool repeat = false) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.scancode = key;
    event.key.keysym.mod = mod;
    event.key.repeat = repeat ? 1 : 0;
    return event;
}

// Only a fresh F11 press, or RETURN or keypad ENTER with either Alt, toggles. An auto-repeated
// F11, a plain or Ctrl RETURN, Alt with another key, and any key release do not.
TEST(DisplayToggle, F11AndAltEnterOnly) {
    const struct {
        SDL_Scancode key;
        Uint16 mod;
        bool repeat;
        bool toggles;
    } cases[] = {
        {SDL_SCANCODE_F11, KMOD_NONE, false, true},
        {SDL_SCANCODE_F11, KMOD_NONE, true, false},
        {SDL_SCANCODE_RETURN, KMOD_LALT, false, true},
        {SDL_SCANCODE_RETURN, KMOD_RALT, false, true},
        {SDL_SCANCODE_KP_ENTER, KMOD_LALT, false, true},
        {SDL_SCANCODE_RETURN, KMOD_NONE, false, false},
        {SDL_SCANCODE_RETURN, KMOD_LCTRL, false, false},
        {SDL_SCANCODE_F10, KMOD_LALT, false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isDisplayToggle(keyDown(c.key, c.mod, c.repeat)), c.toggles)
            << SDL_GetScancodeName(c.key) << " " << c.mod << " " << c.repeat;
    SDL_Event up = keyDown(SDL_SCANCODE_F11);
    up.type = SDL_KEYUP;
    EXPECT_FALSE(isDisplayToggle(up));
}

// A window of another size than the canvas, with the game's renderer set-up.
class ScaledWindow : public ::testing::Test {
  protected:
    void open(int width, int height) {
        // SDL is initialised in each test and shut down in TearDown, so every test starts from a
        // fresh video subsystem and window.
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        Options options;
        options.windowWidth = width;
        options.windowHeight = height;
        window = createGameWindow(options);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
        ASSERT_NE(renderer, nullptr) << SDL_GetError();
        // The logical size makes SDL scale the 1280 x 720 canvas to the window, with bars when the
        // aspect ratios differ; logicalClick has to apply the inverse of that mapping.
        SDL_RenderSetLogicalSize(renderer, 1280, 720);
    }
    void TearDown() override {
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        SDL_Quit();
    }
    // A click at a window position, through SDL's event queue as the frame loop gets it.
    Vec2 clickAt(int x, int y) {
        SDL_Event event{};
        event.type = SDL_MOUSEBUTTONDOWN;
        event.button.windowID = SDL_GetWindowID(window);
        event.button.button = SDL_BUTTON_LEFT;
        event.button.x = x;
        event.button.y = y;
        SDL_PushEvent(&event);
        // Drain the queue as the frame loop does (SDL ends each poll at a sentinel of its own).
        std::optional<Vec2> click;
        SDL_Event polled{};
        // Polls until the queue is empty and keeps the last button-down seen, so a click only
        // counts if it came through the queue.
        while (SDL_PollEvent(&polled))
            if (polled.type == SDL_MOUSEBUTTONDOWN) click = logicalClick(polled.button);
        if (click) return *click;
        ADD_FAILURE() << "the click never arrived";
        return {};
    }

    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
};

// 1920 x 1080 is exactly 1.5 times the canvas with no bars, so window point (960, 540) maps to
// (640, 360). A canvas point inside the options button, scaled by 1.5, must map back inside it.
TEST_F(ScaledWindow, ClicksMapThroughTheSameScalingAsThePicture) {
    open(1920, 1080);
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window, &width, &height);
    ASSERT_EQ(width, 1920);
    const Vec2 centre = clickAt(960, 540);
    EXPECT_NEAR(centre.x, 640, 1);
    EXPECT_NEAR(centre.y, 360, 1);
    // The menu's options button, where the scaled picture shows it.
    const SDL_FRect& r = optionsButton.rect;
    const Vec2 onButton =
        clickAt(static_cast<int>((r.x + 20) * 1.5f), static_cast<int>((r.y + 10) * 1.5f));
    EXPECT_TRUE(insideButton(optionsButton, onButton.x, onButton.y))
        << onButton.x << " " << onButton.y;
}

TEST_F(ScaledWindow, LetterboxBarsHitNothing) {
    // 16:10 leaves bars of 60 pixels above and below the 1920 x 1080 picture.
    open(1920, 1200);
    // With scale 1.5 and a 60-pixel top bar, y = 30 gives (30 - 60) / 1.5 = -20, above the canvas.
    // y = 1190 gives (1190 - 60) / 1.5, about 753, past the 720 height, so neither can hit a
    // button.
    const Vec2 top = clickAt(960, 30);
    EXPECT_LT(top.y, 0);
    const Vec2 picture = clickAt(960, 60 + 540);
    EXPECT_NEAR(picture.y, 360, 1);
    const Vec2 bottom = clickAt(960, 1190);
    EXPECT_GE(bottom.y, 720);
}

// The window keeps the requested size and is resizable. setFullScreen must report success both
// when entering desktop full screen and when leaving it, after which no full-screen flag remains.
TEST_F(ScaledWindow, RemembersItsSizeAndGoesFullScreen) {
    open(1000, 600);
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window, &width, &height);
    EXPECT_EQ(width, 1000);
    EXPECT_EQ(height, 600);
    EXPECT_NE(SDL_GetWindowFlags(window) & SDL_WINDOW_RESIZABLE, 0u);
    ASSERT_TRUE(setFullScreen(window, true));
    EXPECT_EQ(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP,
              static_cast<Uint32>(SDL_WINDOW_FULLSCREEN_DESKTOP));
    ASSERT_TRUE(setFullScreen(window, false));
    EXPECT_EQ(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN, 0u);
}

}  // namespace
}  // namespace vs3
