/*
 * Drives the trust prompt built by trustPromptFor through the ScreenFlow fixture. Only ENTER, or a
 * click on YES for a parsed link, saves the server and opens the account form with its address
 * filled in. ESCAPE, NO, and links refused at parse time return to the menu with nothing trusted,
 * while other keys leave the prompt showing.
 */
#include "shell_fixture.hpp"

#include "render/screens.hpp"

namespace vs3 {
namespace {

const std::string linkPin = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
// The port in the host part (40000) becomes the trusted accounts port, while the port query value
// (40001) is what the address field shows beside the host.
const std::string goodLink = "vs3://10.0.0.2:40000/?pin=" + linkPin + "&name=Friday&port=40001";

using TrustPromptFlow = ScreenFlow;

TEST_F(TrustPromptFlow, YesTrustsTheServerAndOpensTheForm) {
    for (const bool byClick : {false, true}) {
        state = ShellState{};
        state.trustPrompt = trustPromptFor(goodLink);
        ASSERT_EQ(currentScreen(state), Screen::TrustServer);
        key(SDL_SCANCODE_F2);  // the menu's keys wait
        EXPECT_FALSE(state.accountFormOpen);
        if (byClick)
            click(trustYesButton.x + 5, trustYesButton.y + 5);
        else
            key(SDL_SCANCODE_RETURN);
        EXPECT_FALSE(state.trustPrompt.open);
        ASSERT_EQ(currentScreen(state), Screen::AccountForm) << byClick;
        EXPECT_EQ(online->form().fields[0], "10.0.0.2:40001");
        ASSERT_EQ(online->trustedServers().size(), 1u);
        EXPECT_EQ(online->trustedServers()[0].pin, linkPin);
        EXPECT_EQ(online->trustedServers()[0].accountsPort, 40000u);
        // Lets pending keyring work finish and be polled before the next pass replaces the state.
        online->waitForKeyring();
        online->poll(state);
    }
}

TEST_F(TrustPromptFlow, NoAndRefusedLinksSaveNothing) {
    const struct {
        std::string link;
        SDL_Scancode key;
        bool click;
    } cases[] = {
        {goodLink, SDL_SCANCODE_ESCAPE, false},
        {goodLink, SDL_SCANCODE_UNKNOWN, true},
        {"https://example.org/?pin=" + linkPin, SDL_SCANCODE_RETURN, false},
        {"vs3://10.0.0.2/?pin=" + linkPin.substr(2), SDL_SCANCODE_ESCAPE, false},
        {"vs3://10.0.0.2/?pin=" + linkPin + "&name=" + std::string(40, 'x'), SDL_SCANCODE_ESCAPE,
         false},
    };
    // The refused links use another scheme, a pin two characters short, or a 40-character name;
    // each must parse to no link and a non-empty error, and the answer still has to land on the
    // menu.
    for (const auto& c : cases) {
        state = ShellState{};
        state.trustPrompt = trustPromptFor(c.link);
        EXPECT_EQ(state.trustPrompt.link.has_value(), c.link == goodLink) << c.link;
        EXPECT_EQ(state.trustPrompt.error.empty(), c.link == goodLink) << c.link;
        if (c.click)
            click(trustNoButton.x + 5, trustNoButton.y + 5);
        else
            key(c.key);
        EXPECT_EQ(currentScreen(state), Screen::Menu) << c.link;
        EXPECT_TRUE(online->trustedServers().empty()) << c.link;
    }
    // Letters would reach the form as typed text: only ENTER and ESCAPE answer.
    state.trustPrompt = trustPromptFor(goodLink);
    key(SDL_SCANCODE_Y);
    EXPECT_EQ(currentScreen(state), Screen::TrustServer);
    // A refused link has no YES to click.
    state.trustPrompt = trustPromptFor("vs3://10.0.0.2/");
    click(trustYesButton.x + 5, trustYesButton.y + 5);
    EXPECT_EQ(currentScreen(state), Screen::TrustServer);
}

}  // namespace
}  // namespace vs3
