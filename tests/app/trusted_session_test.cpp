/*
 * Runs OnlineSession against a preference folder, a scripted worker and a fake keyring to check
 * how a login chooses its pin, accounts port and host. A trusted server's pin and port win over an
 * accounts.pin beside the game, and host names are looked up off the frame. PAGE UP, PAGE DOWN and
 * DELETE step through and forget trusted servers. Each make() builds a new session over the same
 * folder, so it reads what the previous one saved. The worker and keyring scripts persist across
 * makes, so their records keep growing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "app/local_files.hpp"
#include "app/online/online_session.hpp"
#include "app/online/trusted_servers.hpp"
#include "online_fakes.hpp"
#include "temp_folder.hpp"

namespace vs3 {
namespace {

using Fields = std::vector<std::string>;

const std::string friendPin = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
const std::string otherPin(64, 'c');

// The session with a preference folder: trusted servers and the last server live there.
class TrustedSession : public ::testing::Test {
  public:
    void SetUp() override { ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError(); }
    void TearDown() override {
        session.reset();
        SDL_Quit();
    }

    // pinBeside: accounts.pin next to the game, empty for none.
    void make(const std::string& pinBeside = {}) {
        // Releasing first means only one session exists over the folder's files at a time.
        session.reset();
        state = ShellState{};
        const LocalPaths paths = localPaths(folder.path());
        OnlineSettings settings{pinBeside, 34570, paths.lastServer, paths.trustedServers};
        // Name lookups get three seconds, inside the ten that waitForLookup waits.
        settings.lookupLimit = std::chrono::milliseconds(3000);
        session = std::make_unique<OnlineSession>(settings, std::make_unique<FakeWorker>(worker),
                                                  FakeKeyring::of(keyring));
    }
    void open() {
        session->open(state, AccountEntry::Login);
        session->poll(state);  // the automatic keyring read starts
        settle();
    }
    void settle() {
        session->waitForKeyring();
        session->poll(state);
    }
    void key(SDL_Scancode scancode) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.keysym.scancode = scancode;
        session->formEvent(state, event, scancode, std::nullopt);
    }
    void fill(int field, const std::string& text) {
        SDL_Event event{};
        event.type = SDL_MOUSEBUTTONDOWN;
        // The click goes to x 60 and y 110 + 80 per field (270 for field 2), which the form takes
        // as focusing that field; backspaces then empty it before the text is typed.
        session->formEvent(state, event, 0, Vec2{60, 110.0f + 80.0f * static_cast<float>(field)});
        while (!session->form().fields[static_cast<size_t>(field)].empty())
            key(SDL_SCANCODE_BACKSPACE);
        session->textInput(text.c_str());
    }
    void submitLogin(const std::string& address) {
        fill(0, address);
        fill(1, "Ace");
        fill(2, "secret-pass");
        key(SDL_SCANCODE_RETURN);
    }
    // Polls like the frame loop until the form is no longer busy looking a name up.
    void waitForLookup() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The loop ends when the session stops being busy, a request reaches the worker, or ten
        // seconds pass, whichever comes first.
        while (session->busy() && worker->requests.empty() &&
               std::chrono::steady_clock::now() < end) {
            session->poll(state);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    accounts::JoinLink link(const std::string& host, const std::string& label,
                            unsigned matchPort = 34569) {
        return {host, 40000, matchPort, friendPin, label};
    }

    TempFolder folder;
    ShellState state;
    std::shared_ptr<FakeWorkerScript> worker = std::make_shared<FakeWorkerScript>();
    std::shared_ptr<FakeKeyring> keyring = std::make_shared<FakeKeyring>();
    std::unique_ptr<OnlineSession> session;
};

TEST_F(TrustedSession, TrustedPinComesFirstThenAccountsPinBesideTheGame) {
    make();
    open();
    // With no trusted server and no accounts.pin, the login is refused before any worker request.
    submitLogin("127.0.0.1");
    EXPECT_EQ(session->form().message, "INVALID ADDRESS OR MISSING TRUSTED ACCOUNTS.PIN");
    EXPECT_TRUE(worker->requests.empty());

    session->trustLink(state, link("127.0.0.1", "Friday", 40001));
    EXPECT_TRUE(state.accountFormOpen);
    EXPECT_EQ(session->form().fields[0], "127.0.0.1:40001");
    EXPECT_EQ(session->form().message, "TRUSTED Friday - LOG IN OR CREATE AN ACCOUNT");
    settle();

    // After a restart, without accounts.pin: the trusted server's pin and accounts port.
    make();
    open();
    EXPECT_EQ(session->form().fields[0], "127.0.0.1:40001");
    submitLogin("127.0.0.1:40001");
    // Logging in to the trusted address sends friendPin, accounts port 40000 and the host without
    // its room port.
    ASSERT_EQ(worker->requests.size(), 1u);
    EXPECT_EQ(worker->pins[0], friendPin);
    EXPECT_EQ(worker->ports[0], 40000u);
    EXPECT_EQ(worker->hosts[0], "127.0.0.1");
    // Another room of the same host is still that server.
    worker->requests.clear();
    worker->replies.clear();
    // Only requests and replies were cleared, so the pins list still holds the first login's entry
    // and the next pin lands at index 1.
    make(otherPin);
    open();
    submitLogin("127.0.0.1:34571");
    ASSERT_EQ(worker->pins.size(), 2u);
    EXPECT_EQ(worker->pins[1], friendPin);
    // Any other server takes accounts.pin and the command line's accounts port.
    submitLogin("10.9.8.7");
    ASSERT_EQ(worker->pins.size(), 3u);
    EXPECT_EQ(worker->pins[2], otherPin);
    EXPECT_EQ(worker->ports[2], 34570u);
    // The keyring entry is the trusted server's: address and its pin.
    const std::vector<FakeKeyring::Call> calls = keyring->recorded();
    const auto trusted = std::find_if(calls.begin(), calls.end(), [](const auto& call) {
        return call.endpoint == "127.0.0.1:40001";
    });
    ASSERT_NE(trusted, calls.end());
    EXPECT_EQ(trusted->pin, friendPin);
}

TEST_F(TrustedSession, StepsThroughTrustedServersAndForgetsOneWithItsLogin) {
    make();
    session->trustLink(state, link("a.example", "Alpha"));
    settle();
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // a later "last used"
    session->trustLink(state, link("b.example", "Bravo"));
    settle();
    make();
    open();
    EXPECT_EQ(session->form().fields[0], "b.example") << "the last used first";
    key(SDL_SCANCODE_PAGEDOWN);
    EXPECT_EQ(session->form().fields[0], "b.example") << "only on the address field";
    fill(0, "typed.example");
    // With typed text in field 0, PAGE DOWN steps from outside the list to index 0, Bravo, and the
    // message counts from 1.
    key(SDL_SCANCODE_PAGEDOWN);
    EXPECT_EQ(session->form().fields[0], "b.example");
    EXPECT_EQ(session->form().message, "SERVER 1/2: Bravo - DELETE FORGETS IT");
    // PAGE DOWN moves on to Alpha, and PAGE UP goes back to Bravo.
    key(SDL_SCANCODE_PAGEDOWN);
    EXPECT_EQ(session->form().fields[0], "a.example");
    key(SDL_SCANCODE_PAGEUP);
    EXPECT_EQ(session->form().fields[0], "b.example");
    ASSERT_NE(session->shownServer(), nullptr);
    EXPECT_EQ(session->shownServer()->label, "Bravo");

    // Set before DELETE so the keyring call made by the forget is answered as successful.
    keyring->ok = true;
    key(SDL_SCANCODE_DELETE);
    // The entry is removed at once and field 0 moves to the next server, Alpha; settle() then
    // collects the keyring result that turns the message into FORGOT.
    EXPECT_EQ(session->form().message, "FORGETTING Bravo...");
    EXPECT_EQ(session->form().fields[0], "a.example");
    settle();
    EXPECT_EQ(session->form().message, "FORGOT Bravo AND ITS SAVED LOGIN");
    // The keyring forget is keyed by the forgotten server's address and its pin.
    const FakeKeyring::Call forget = keyring->recorded().back();
    EXPECT_EQ(forget.action, "forget");
    EXPECT_EQ(forget.endpoint, "b.example");
    EXPECT_EQ(forget.pin, friendPin);

    fill(0, "typed.example");
    key(SDL_SCANCODE_DELETE);
    EXPECT_EQ(session->form().message, "NOT A TRUSTED SERVER - PAGE UP / PAGE DOWN CHOOSES ONE");

    // A reload shows the forget was saved: only Alpha remains.
    make();
    ASSERT_EQ(session->trustedServers().size(), 1u);
    EXPECT_EQ(session->trustedServers()[0].label, "Alpha");
}

TEST_F(TrustedSession, HostNamesResolveOffTheFrameAndBadOnesAreRefused) {
    make(otherPin);
    open();
    // localhost is not a numeric address, so the login waits on a lookup instead of going straight
    // to the worker.
    submitLogin("localhost:40001");
    EXPECT_EQ(session->form().message, "LOOKING UP SERVER...");
    EXPECT_TRUE(session->busy());
    waitForLookup();
    ASSERT_EQ(worker->requests.size(), 1u);
    EXPECT_EQ(worker->hosts[0], "127.0.0.1");
    EXPECT_EQ(worker->requests[0], (Fields{"login", "Ace", "secret-pass"}));
    EXPECT_EQ(session->form().message, "WORKING...");
    // The rooms use the looked-up address too.
    worker->reply({"AUTHENTICATED", "12", std::string(64, '7')}, "");
    session->poll(state);
    ASSERT_TRUE(session->hasClient());
    session->leave(state, *std::make_unique<Game>(1));

    worker->requests.clear();
    open();
    // An unknown name, a host with an underscore, a port above 65535 and a non-numeric port are
    // each refused after the lookup, with the password field cleared and nothing sent.
    for (const std::string address :
         {"no-such-host.invalid", "bad_name", "localhost:99999", "localhost:4x"}) {
        submitLogin(address);
        waitForLookup();
        EXPECT_EQ(session->form().message, "INVALID ADDRESS OR MISSING TRUSTED ACCOUNTS.PIN")
            << address;
        EXPECT_FALSE(session->busy()) << address;
        EXPECT_TRUE(session->form().fields[2].empty()) << address;
    }
    EXPECT_TRUE(worker->requests.empty());

    // ESCAPE while a name is being looked up drops the waiting request.
    submitLogin("localhost");
    key(SDL_SCANCODE_ESCAPE);
    EXPECT_FALSE(session->busy());
    // This poll would hand a finished lookup to the worker; the empty request list shows the
    // request was dropped.
    session->poll(state);
    EXPECT_TRUE(worker->requests.empty());
}

}  // namespace
}  // namespace vs3
