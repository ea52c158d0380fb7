// A player with only a game controller: SDL's virtual joystick presses real buttons, the events
// come through SDL's queue and the shell's own event handling, from the menu through the
// account form's on-screen keyboard to every online page.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "app/online/on_screen_keyboard.hpp"
#include "app/online/online_session.hpp"
#include "app/screens/screen_flow.hpp"
#include "online_fakes.hpp"
#include "pads.hpp"
#include "render/draw.hpp"
#include "temp_folder.hpp"

namespace vs3 {
namespace {

using Fields = std::vector<std::string>;

const std::string players = "1. ACE 1500\thuman:1\n2. BOB 1400\thuman:2\n";

class PadOnline : public Pads {
  protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        Pads::SetUp();
        audio = std::make_unique<Audio>(folder.path());
        controllers = std::make_unique<Controllers>();
        game = std::make_unique<Game>(1234);
        online = std::make_unique<OnlineSession>(
            OnlineSettings{testPin}, std::make_unique<FakeWorker>(account),
            FakeKeyring::of(keyring),
            PageWorkers{
                std::make_unique<FakeWorker>(rankedView), std::make_unique<FakeWorker>(seasons),
                std::make_unique<FakeWorker>(history), std::make_unique<FakeWorker>(profile)});
        pad = plug();
        pump();
        ASSERT_TRUE(controllers->connected(0));
    }
    void TearDown() override {
        online.reset();
        controllers.reset();
        audio.reset();
        Pads::TearDown();
    }

    // One frame's worth of events, as the frame loop polls them, then the session's replies.
    void pump() {
        SDL_Event event;
        while (SDL_PollEvent(&event))
            handleEvent(state, {*game, *audio, *controllers, *online}, event);
        online->poll(state);
    }
    void press(SDL_GameControllerButton button) {
        hold(pad, button, true);
        pump();
        hold(pad, button, false);
        pump();
    }
    void pull(SDL_GameControllerAxis axis, int value = 32767) {
        hold(pad, axis, value);
        pump();
        hold(pad, axis, 0);
        pump();
    }
    // Types text with the on-screen keyboard: X to the layer that has the character, the d-pad
    // to its key, A to type it.
    void type(const std::string& text) {
        for (size_t index = 0; index < text.size();) {
            const size_t start = index;
            decodeUtf8(text, index);
            const std::string character = text.substr(start, index - start);
            int layer = -1, row = -1, column = -1;
            for (int l = 0; l < KeyboardView::layers && layer < 0; ++l)
                for (int r = 0; r < KeyboardView::actionRow && layer < 0; ++r) {
                    const auto keys = keyboardRow(l, r);
                    for (size_t c = 0; c < keys.size(); ++c)
                        if (keys[c].text == character) {
                            layer = l;
                            row = r;
                            column = static_cast<int>(c);
                        }
                }
            ASSERT_GE(layer, 0) << "no key for " << character;
            while (state.keyboard.layer != layer)
                press(SDL_CONTROLLER_BUTTON_X);
            while (state.keyboard.row != row)
                press(state.keyboard.row < row ? SDL_CONTROLLER_BUTTON_DPAD_DOWN
                                               : SDL_CONTROLLER_BUTTON_DPAD_UP);
            while (state.keyboard.column != column)
                press(state.keyboard.column < column ? SDL_CONTROLLER_BUTTON_DPAD_RIGHT
                                                     : SDL_CONTROLLER_BUTTON_DPAD_LEFT);
            press(SDL_CONTROLLER_BUTTON_A);
        }
    }
    const AccountForm& form() const { return online->form(); }
    // Signs in for the ranking only (LB in the menu) and shows the first ranking page.
    void signInForTheRanking() {
        press(SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
        ASSERT_EQ(currentScreen(state), Screen::AccountForm);
        ASSERT_EQ(form().focusedField, 0) << "on first use the address comes first";
        type("127.0.0.1:40000");
        press(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
        type("Ace");
        press(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
        type("secret-pass");
        press(SDL_CONTROLLER_BUTTON_START);
        ASSERT_EQ(account->requests.size(), 1u);
        account->reply(
            {"RANKED_VIEW", "#4 ACE", players, "S1 ACE", "MATCH 9\nACE\thuman:1\n", "0", "1"});
        pump();
        ASSERT_EQ(currentScreen(state), Screen::RankedPage);
    }
    Fields lastRequest(const FakeWorkerScript& worker) const {
        if (worker.requests.empty()) return {};
        Fields request = worker.requests.back();
        request.erase(request.begin() + 1, request.begin() + 3);  // the credentials
        return request;
    }

    TempFolder folder;
    std::unique_ptr<Audio> audio;
    std::unique_ptr<Controllers> controllers;
    std::unique_ptr<Game> game;
    std::shared_ptr<FakeWorkerScript> account = std::make_shared<FakeWorkerScript>();
    std::shared_ptr<FakeWorkerScript> rankedView = std::make_shared<FakeWorkerScript>();
    std::shared_ptr<FakeWorkerScript> seasons = std::make_shared<FakeWorkerScript>();
    std::shared_ptr<FakeWorkerScript> history = std::make_shared<FakeWorkerScript>();
    std::shared_ptr<FakeWorkerScript> profile = std::make_shared<FakeWorkerScript>();
    std::shared_ptr<FakeKeyring> keyring = std::make_shared<FakeKeyring>();
    std::unique_ptr<OnlineSession> online;
    ShellState state;
    int pad = -1;
};

TEST_F(PadOnline, SignsInWithTheOnScreenKeyboard) {
    press(SDL_CONTROLLER_BUTTON_X);  // ONLINE / LOGIN
    ASSERT_EQ(currentScreen(state), Screen::AccountForm);
    EXPECT_TRUE(state.keyboard.open) << "opened from a controller, the form shows its keyboard";
    EXPECT_EQ(form().focusedField, 0) << "on first use the address comes first";
    press(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
    press(SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
    EXPECT_EQ(form().focusedField, 0);
    type("127.0.0.1:4000x");
    press(SDL_CONTROLLER_BUTTON_B);  // deletes the slip
    type("0");
    EXPECT_EQ(form().fields[0], "127.0.0.1:40000");
    press(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
    type("Ace");
    press(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
    type("Secret-Pass1!");
    EXPECT_EQ(form().fields[2], "Secret-Pass1!");
    press(SDL_CONTROLLER_BUTTON_Y);
    ASSERT_EQ(account->requests.size(), 1u);
    EXPECT_EQ(account->requests[0], (Fields{"login", "Ace", "Secret-Pass1!"}));
    EXPECT_EQ(account->hosts[0], "127.0.0.1");
    EXPECT_TRUE(form().fields[2].empty()) << "the password is wiped once sent";

    account->reply({"AUTHENTICATED", "42", std::string(64, '7')});
    pump();
    EXPECT_EQ(currentScreen(state), Screen::OnlineMatch);
    press(SDL_CONTROLLER_BUTTON_BACK);  // leaves the waiting screen for the menu
    EXPECT_EQ(currentScreen(state), Screen::Menu);
}

TEST_F(PadOnline, TheKeyboardsOwnKeysAndTheTriggers) {
    press(SDL_CONTROLLER_BUTTON_X);
    // The action row: SPACE types a space, REMEMBER and JOIN switch, SUBMIT submits.
    while (state.keyboard.row != KeyboardView::actionRow)
        press(SDL_CONTROLLER_BUTTON_DPAD_UP);
    // Into the empty address, which has the focus on first use.
    press(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);  // SPACE
    press(SDL_CONTROLLER_BUTTON_A);
    EXPECT_EQ(form().fields[0], " ");
    press(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);  // DELETE
    press(SDL_CONTROLLER_BUTTON_A);
    EXPECT_EQ(form().fields[0], "");
    press(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);  // REMEMBER
    press(SDL_CONTROLLER_BUTTON_A);
    EXPECT_TRUE(form().rememberLogin);
    press(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);  // JOIN
    press(SDL_CONTROLLER_BUTTON_A);
    EXPECT_TRUE(state.joinNextRound);
    press(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
    press(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);  // SUBMIT
    press(SDL_CONTROLLER_BUTTON_A);
    EXPECT_EQ(form().message, "PLEASE COMPLETE THE HIGHLIGHTED FIELD");
    // The triggers step through the tabs, both ways round.
    pull(SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
    EXPECT_EQ(form().step, StepRegister);
    pull(SDL_CONTROLLER_AXIS_TRIGGERLEFT);
    pull(SDL_CONTROLLER_AXIS_TRIGGERLEFT);
    EXPECT_EQ(form().step, StepResendVerification);
    // The right stick button opens MY DATA; the triggers lead back to the tabs.
    press(SDL_CONTROLLER_BUTTON_RIGHTSTICK);
    EXPECT_EQ(form().step, StepMyData);
    press(SDL_CONTROLLER_BUTTON_RIGHTSTICK);
    EXPECT_EQ(form().message, "PLEASE COMPLETE THE HIGHLIGHTED FIELD") << "delete needs a login";
    pull(SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
    EXPECT_EQ(form().step, StepLogin);
    press(SDL_CONTROLLER_BUTTON_RIGHTSTICK);
    pull(SDL_CONTROLLER_AXIS_TRIGGERLEFT);
    EXPECT_EQ(form().step, StepResendVerification);
    // The stick moves like the d-pad; a key from the keyboard puts the on-screen one away.
    const int column = state.keyboard.column;
    pull(SDL_CONTROLLER_AXIS_LEFTX, -30000);
    EXPECT_NE(state.keyboard.column, column);
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.scancode = SDL_SCANCODE_A;
    handleEvent(state, {*game, *audio, *controllers, *online}, key);
    EXPECT_FALSE(state.keyboard.open);
    // Then the first press only brings it back; BACK leaves the form.
    const std::string name = form().fields[1];
    press(SDL_CONTROLLER_BUTTON_A);
    EXPECT_TRUE(state.keyboard.open);
    EXPECT_EQ(form().fields[1], name);
    press(SDL_CONTROLLER_BUTTON_BACK);
    EXPECT_EQ(currentScreen(state), Screen::Menu);
}

TEST_F(PadOnline, EveryOnlinePage) {
    signInForTheRanking();
    // Ranking: Y opens the seasons.
    press(SDL_CONTROLLER_BUTTON_Y);
    ASSERT_EQ(currentScreen(state), Screen::Seasons);
    EXPECT_EQ(lastRequest(*seasons), (Fields{"seasons-login", "list", "0", "0"}));
    // The shoulders move between the tabs, X refreshes, B goes back.
    press(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
    EXPECT_EQ(lastRequest(*seasons), (Fields{"seasons-login", "honors", "titles", "0"}));
    press(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
    EXPECT_EQ(lastRequest(*seasons), (Fields{"seasons-login", "honors", "podiums", "0"}));
    press(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
    EXPECT_EQ(lastRequest(*seasons), (Fields{"seasons-login", "list", "0", "0"}));
    press(SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
    EXPECT_EQ(lastRequest(*seasons), (Fields{"seasons-login", "honors", "podiums", "0"}));
    const size_t asked = seasons->requests.size();
    press(SDL_CONTROLLER_BUTTON_X);
    EXPECT_EQ(seasons->requests.size(), asked + 1);
    press(SDL_CONTROLLER_BUTTON_B);
    ASSERT_EQ(currentScreen(state), Screen::RankedPage);

    // A player's profile: the d-pad selects a name, A opens it.
    press(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    press(SDL_CONTROLLER_BUTTON_A);
    ASSERT_EQ(currentScreen(state), Screen::Profile);
    ASSERT_FALSE(profile->requests.empty());
    // Y opens the profile's history; the shoulders step through its periods.
    press(SDL_CONTROLLER_BUTTON_Y);
    ASSERT_EQ(currentScreen(state), Screen::History);
    const auto period = [&] { return lastRequest(*history).at(2); };
    EXPECT_EQ(period(), "current");
    press(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
    EXPECT_EQ(period(), "previous");
    press(SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
    press(SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
    EXPECT_EQ(period(), "all");
    press(SDL_CONTROLLER_BUTTON_B);
    EXPECT_EQ(currentScreen(state), Screen::Profile);
    const size_t profileRequests = profile->requests.size();
    press(SDL_CONTROLLER_BUTTON_X);
    EXPECT_EQ(profile->requests.size(), profileRequests + 1);
    press(SDL_CONTROLLER_BUTTON_B);
    EXPECT_EQ(currentScreen(state), Screen::RankedPage);
    // The ranking's own pages: the d-pad turns them, B leaves the ranking.
    press(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
    EXPECT_EQ(lastRequest(*account).back(), "1");
    press(SDL_CONTROLLER_BUTTON_B);
    EXPECT_EQ(currentScreen(state), Screen::Menu);
}

TEST(KeyboardCursor, WrapsInRowsAndKeepsItsPlaceBetweenRows) {
    const struct {
        int row, column;
        SDL_Scancode arrow;
        int toRow, toColumn;
    } cases[] = {
        {0, 0, SDL_SCANCODE_LEFT, 0, 9},    // ten digits
        {3, 10, SDL_SCANCODE_RIGHT, 3, 0},  // eleven keys
        {0, 0, SDL_SCANCODE_UP, 4, 0},      // up from the top to the actions
        {4, 6, SDL_SCANCODE_DOWN, 0, 9},    // SUBMIT sits under the right end
        {1, 4, SDL_SCANCODE_DOWN, 2, 4},    // same place a row down
        {3, 10, SDL_SCANCODE_UP, 2, 9},     // nearest key above
    };
    for (const auto& c : cases) {
        KeyboardView keyboard;
        keyboard.row = c.row;
        keyboard.column = c.column;
        moveKeyboardCursor(keyboard, c.arrow);
        EXPECT_EQ(keyboard.row, c.toRow) << c.row << " " << c.column;
        EXPECT_EQ(keyboard.column, c.toColumn) << c.row << " " << c.column;
    }
}

}  // namespace
}  // namespace vs3
