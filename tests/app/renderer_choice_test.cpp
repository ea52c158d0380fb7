#include "app/renderer_choice.hpp"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace vs3 {
namespace {

TEST(RendererChoice, RecognisesSoftwareRasterizersByTheirGlRendererString) {
    const struct {
        const char* glRenderer;
        bool software;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"LLVMPIPE (LLVM 11.0.1, 128 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        {"Google SwiftShader", true},
        {"SwiftShader Device (Subzero) (0x0000C0DE)", true},
        {"zink Vulkan 1.3(llvmpipe (LLVM 15.0.6, 256 bits) (MESA_LLVMPIPE))", true},
        {"Apple Software Renderer", true},
        {"GDI Generic", true},
        {"D3D12 (Microsoft Basic Render Driver)", true},
        {"Mesa X11", true},
        // Real graphics processors, one of them built with LLVM too.
        {"AMD Radeon RX 6800 (navi21, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"NVIDIA GeForce RTX 3070/PCIe/SSE2", false},
        {"Apple M1", false},
        {"virgl (NVIDIA GeForce GTX 1080)", false},
        // Nothing known: leave the renderer as it is.
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isSoftwareRasterizer(c.glRenderer), c.software) << c.glRenderer;
}

TEST(RendererChoice, OnlyGlDriversHaveAGlRendererString) {
    for (const char* name : {"opengl", "opengles2", "opengles"})
        EXPECT_TRUE(drawsThroughGl(name)) << name;
    for (const char* name : {"software", "direct3d", "direct3d11", "direct3d12", "metal", ""})
        EXPECT_FALSE(drawsThroughGl(name)) << name;
}

TEST(RendererChoice, SoftwareRendererNeverCountsAsWaitingForTheDisplay) {
    const struct {
        uint32_t flags;
        bool waits;
    } cases[] = {
        {SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE, true},
        {SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE, false},
        // What SDL's software renderer reports, although its window surface never waits.
        {SDL_RENDERER_SOFTWARE | SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE, false},
        {SDL_RENDERER_SOFTWARE, false},
        {0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(presentWaitsForDisplay(c.flags), c.waits) << c.flags;
}

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

// Mesa's DRI drivers keep a small buffer in a global; once SDL_Quit unloads the driver,
// LeakSanitizer sees that buffer as leaked from an unknown module. Keeping every loaded driver
// open for the test program's life leaves the buffer reachable, as it is in the game.
void keepGlDriversLoaded() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            if (info->dlpi_name && std::strstr(info->dlpi_name, "/dri/"))
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD);
            return 0;
        },
        nullptr);
}

// Creates the game's window and renderer on the current video driver, as start-up does.
struct StartUp {
    StartUp() {
        initialised = SDL_Init(SDL_INIT_VIDEO) == 0;
        if (initialised) window = createGameWindow();
        if (window) renderer = createGameRenderer(window, true, choice);
    }
    ~StartUp() {
        keepGlDriversLoaded();
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        if (initialised) SDL_Quit();
        SDL_ResetHints();
    }
    bool initialised = false;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    RendererChoice choice;
};

TEST(RendererChoice, FallsBackToSoftwareWithoutAcceleration) {
    const ScopedEnv driver("SDL_VIDEODRIVER", "dummy");
    const StartUp startUp;
    ASSERT_TRUE(startUp.window) << SDL_GetError();
    ASSERT_TRUE(startUp.renderer) << SDL_GetError();
    EXPECT_EQ(startUp.choice.driver, "software");
    EXPECT_FALSE(startUp.choice.replacedSoftwareGl);
    EXPECT_FALSE(startUp.choice.waitsForDisplay);
}

// The X display that scripts/test.sh starts: Mesa's GL there runs on the processor.
const char* testDisplay() {
    const char* display = std::getenv("VS3_TEST_DISPLAY");
    return display && *display ? display : nullptr;
}

// SDL's X11 driver asks the desktop bus about input methods. Without a session bus libdbus
// tries to launch one and leaks a buffer doing so; these tests need no bus at all.
constexpr const char* noSessionBus = "disabled:";

TEST(RendererChoice, SoftwareGlMakesWayForTheSoftwareRenderer) {
    if (!testDisplay()) GTEST_SKIP() << "no test display";
    const ScopedEnv display("DISPLAY", testDisplay());
    const ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", noSessionBus);
    const ScopedEnv driver("SDL_VIDEODRIVER", "x11");
    const StartUp startUp;
    ASSERT_TRUE(startUp.renderer) << SDL_GetError();
    EXPECT_EQ(startUp.choice.driver, "software");
    EXPECT_FALSE(startUp.choice.waitsForDisplay);
    if (startUp.choice.glRenderer.empty()) GTEST_SKIP() << "no GL on the test display";
    EXPECT_TRUE(isSoftwareRasterizer(startUp.choice.glRenderer)) << startUp.choice.glRenderer;
    EXPECT_TRUE(startUp.choice.replacedSoftwareGl);
    // The replacement draws and presents on the window.
    SDL_SetRenderDrawColor(startUp.renderer, 5, 8, 18, 255);
    EXPECT_EQ(SDL_RenderClear(startUp.renderer), 0);
    SDL_RenderPresent(startUp.renderer);
}

TEST(RendererChoice, ADriverThePlayerNamesIsKept) {
    if (!testDisplay()) GTEST_SKIP() << "no test display";
    const ScopedEnv display("DISPLAY", testDisplay());
    const ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", noSessionBus);
    const ScopedEnv driver("SDL_VIDEODRIVER", "x11");
    const ScopedEnv forced("SDL_RENDER_DRIVER", "opengl");
    const StartUp startUp;
    ASSERT_TRUE(startUp.renderer) << SDL_GetError();
    EXPECT_TRUE(startUp.choice.userChoice);
    EXPECT_FALSE(startUp.choice.replacedSoftwareGl);
    // Where GL works at all, the player gets it even though it runs on the processor.
    if (startUp.choice.driver != "software") {
        EXPECT_EQ(startUp.choice.driver, "opengl");
    }
}

}  // namespace
}  // namespace vs3
