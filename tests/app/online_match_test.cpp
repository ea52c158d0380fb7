/*
 * End-to-end test of the account form against a real host run from a temporary folder on loopback.
 * The session uses the real account request worker and a fake keyring, and the test drives its
 * form with synthetic SDL clicks, key presses and text, then polls until the form's message
 * changes or a client appears. The mailed verification code is read back from the host's outbox
 * folder.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <thread>

#include "app/online/online_session.hpp"
#include "host/host.hpp"
#include "host/ops/command_line.hpp"
#include "online_fakes.hpp"
#include "temp_folder.hpp"

namespace vs3 {
namespace {

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The verification code of the mail in the host's outbox.
std::string takeCode(const std::string& outbox) {
    // Returns the first code found while iterating the outbox in directory order, or an empty
    // string if no file holds one.
    static const std::regex code("[A-Z2-9]{4}-[A-Z2-9]{4}-[A-Z2-9]{4}");
    for (const auto& entry : std::filesystem::directory_iterator(outbox)) {
        const std::string text = readAll(entry.path().string());
        std::smatch m;
        if (std::regex_search(text, m, code)) return m.str();
    }
    return {};
}

// A player creates an account, verifies it with the mailed code and logs in through the form,
// against a host on loopback; the session's client then plays in the casual room.
TEST(OnlineMatch, FromTheFormToARunningMatch) {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    {
        TempFolder folder;
        const std::string dir = folder.path("host");
        host::initHost(dir, "127.0.0.1");
        host::Host host(dir, host::HostTweaks{true, true, true});
        // Only the first 64 characters of the host's pin file are handed to the session.
        const std::string pin = readAll(dir + "/accounts.pin").substr(0, 64);
        const std::string endpoint = "127.0.0.1:" + std::to_string(host.roomPort("casual"));

        ShellState state;
        auto keyring = std::make_shared<FakeKeyring>();
        OnlineSession session(OnlineSettings{pin, host.accountsPort()}, accountRequestWorker(),
                              FakeKeyring::of(keyring));
        Audio audio;
        session.open(state, AccountEntry::Login);

        const auto click = [&](float x, float y) {
            SDL_Event event{};
            event.type = SDL_MOUSEBUTTONDOWN;
            session.formEvent(state, event, 0, Vec2{x, y});
        };
        const auto key = [&](SDL_Scancode scancode) {
            SDL_Event event{};
            event.type = SDL_KEYDOWN;
            event.key.keysym.scancode = scancode;
            session.formEvent(state, event, scancode, std::nullopt);
        };
        const auto fill = [&](int field, const std::string& text) {
            // Field rows are 80 px apart from y 110, so field 2 is clicked at (60, 270) to focus
            // it before the text is typed.
            click(60, 110.0f + 80.0f * static_cast<float>(field));
            session.textInput(text.c_str());
        };
        // Frames until the condition holds (at most 10 s of real time).
        const auto frames = [&](const std::function<bool()>& done) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            // Each pass sleeps 5 ms, polls for replies and steps any client by 0.005 s; the final
            // check is returned, so a timeout reads as false.
            while (!done() && std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                session.poll(state);
                if (session.hasClient()) session.step(state, audio, {}, 0.005f);
            }
            return done();
        };

        click(45 + 198 + 5, 540);  // CREATE ACCOUNT
        fill(0, endpoint);
        fill(1, "Ace");
        fill(2, "first-secret");
        fill(3, "ace@example.org");
        key(SDL_SCANCODE_RETURN);
        // Any message other than WORKING... counts as the reply having arrived.
        const auto replied = [&] { return session.form().message != "WORKING..."; };
        ASSERT_TRUE(frames(replied));
        EXPECT_EQ(session.form().message,
                  accounts::accountNextStep(1, "IF_ELIGIBLE_CHECK_EMAIL").message);

        click(45 + 198 * 2 + 5, 540);  // VERIFY EMAIL
        // The password typed here, not the one given at creation, is the one the login below uses.
        fill(2, "second-secret");
        fill(4, takeCode(dir + "/outbox"));
        key(SDL_SCANCODE_RETURN);
        ASSERT_TRUE(frames(replied));
        EXPECT_EQ(session.form().message, accounts::accountNextStep(2, "EMAIL_VERIFIED").message);

        click(50, 540);  // LOG IN
        fill(2, "second-secret");
        key(SDL_SCANCODE_RETURN);
        ASSERT_TRUE(frames([&] { return session.hasClient(); })) << session.form().message;
        EXPECT_EQ(currentScreen(state), Screen::OnlineMatch);
        // Having a client is not enough: the loop waits until it runs, printing its status on a
        // timeout.
        ASSERT_TRUE(frames([&] { return session.client()->running(); }))
            << session.client()->status();
        EXPECT_GE(session.client()->seat(), 0);
        EXPECT_NE(session.statusLine().find(" | CASUAL"), std::string::npos);

        Game local(1);
        // leave takes a local game to return to and must drop the client and go back to the menu.
        session.leave(state, local);
        EXPECT_FALSE(session.hasClient());
        EXPECT_TRUE(state.inMenu);
    }
    SDL_Quit();
}

}  // namespace
}  // namespace vs3
