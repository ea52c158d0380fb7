/*
 * These tests drive an OnlineSession the way the shell does, through fixture helpers. `key`,
 * `type`, `click` and `fill` send synthetic input to the account form; `reply` feeds a scripted
 * worker answer and polls; `settle` waits for the fake keyring and polls again. Most tests open
 * the form, which starts the automatic keyring read, then fill fields by clicking their rows and
 * submit with RETURN. They then check the form's message, step and focus, the requests the worker
 * recorded, and the shell state. The worker script and keyring are shared pointers the fixture
 * keeps, so a test can change their behaviour after the session is built, and SeatedSessionTest
 * adds a scripted match server stepped frame by frame.
 */
#include "app/online/online_session.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

#include "app/local_files.hpp"
#include "net/keys.hpp"
#include "online_fakes.hpp"
#include "render/screens.hpp"
#include "support/scripted_server.hpp"
#include "temp_folder.hpp"

namespace vs3 {
namespace {

using Fields = std::vector<std::string>;

// Sixty-four '7' characters that SetUp confirms net::validKey accepts, so each malformed-reply
// case below differs from a good login only in the field it tests.
const std::string goodKey(64, '7');

// The session driven as the shell drives it, without a window: keys, text and clicks go to the
// form, replies come from a scripted worker and the keyring is a fake.
class OnlineSessionTest : public ::testing::Test {
  public:
    void SetUp() override {
        // SDL video is started because the tests build SDL events and use the clipboard; if it
        // fails, the test stops and reports SDL's error.
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        ASSERT_TRUE(net::validKey(goodKey));
        // Every test starts with a session that has testPin and no last-server path; tests needing
        // an empty pin or a saved-address file call make again.
        make(testPin);
    }
    void TearDown() override {
        // The session is destroyed before SDL_Quit, so it never outlives the SDL state it was
        // built under.
        session.reset();
        SDL_Quit();
    }

    void make(const std::string& pin, const std::string& lastServerPath = {}) {
        // Resetting first destroys the old session before the new one is built. Each rebuild wraps
        // the same shared worker script and keyring, so recorded requests and keyring calls carry
        // over unless a test clears them. 34570 is the accounts port that SubmissionChecksInOrder
        // expects every request to use.
        session.reset();
        session = std::make_unique<OnlineSession>(OnlineSettings{pin, 34570, lastServerPath},
                                                  std::make_unique<FakeWorker>(worker),
                                                  FakeKeyring::of(keyring));
    }
    // Opens the form and lets its automatic keyring read finish.
    void open(AccountEntry entry = AccountEntry::Login) {
        // open alone only shows the form; the poll starts the automatic keyring read and settle
        // waits for it and applies it.
        session->open(state, entry);
        session->poll(state);
        settle();
    }
    // Lets the keyring operation in flight finish and applies it, as the next frames would.
    void settle() {
        // waitForKeyring blocks until the operation in flight ends, and the following poll is what
        // moves its result into the form.
        session->waitForKeyring();
        session->poll(state);
    }
    void key(SDL_Scancode scancode, Uint16 mod = KMOD_NONE) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.keysym.scancode = scancode;
        event.key.keysym.mod = mod;
        // Keys pass the scancode separately from the event and no pointer position, the same entry
        // point clicks use.
        session->formEvent(state, event, scancode, std::nullopt);
    }
    // Text goes straight to textInput, as an SDL text-input event would deliver it, so it lands in
    // whichever field has focus.
    void type(const std::string& text) { session->textInput(text.c_str()); }
    void click(float x, float y) {
        SDL_Event event{};
        event.type = SDL_MOUSEBUTTONDOWN;
        // A click carries scancode 0 and the point in form coordinates; the form decides from the
        // point which field, tab or button was hit.
        session->formEvent(state, event, 0, Vec2{x, y});
    }
    void fill(int field, const std::string& text) {
        // Field rows start at y=110 and sit 80 apart, so field 2 is clicked at y=270; the click
        // focuses it, backspace empties it, then the new text is typed.
        click(60, 110.0f + 80.0f * static_cast<float>(field));
        while (!session->form().fields[static_cast<size_t>(field)].empty())
            key(SDL_SCANCODE_BACKSPACE);
        type(text);
    }
    void reply(Fields fields, std::string address = "127.0.0.1") {
        // The worker queues the answer with the peer address; poll is what lets the session take
        // it and move the form.
        worker->reply(std::move(fields), std::move(address));
        session->poll(state);
    }
    // A LOGIN submitted from the form, its request taken by the worker.
    void submitLogin(const std::string& endpoint = "127.0.0.1:40000") {
        // On the login step fields 0, 1 and 2 are endpoint, user and password; the final assertion
        // shows the request was accepted rather than refused by a check.
        fill(0, endpoint);
        fill(1, "Ace");
        fill(2, "secret-pass");
        key(SDL_SCANCODE_RETURN);
        ASSERT_EQ(session->form().message, "WORKING...");
    }

    // The shell state the session reads and changes: which screen is open, the title, the online
    // client.
    ShellState state;
    // Held by the fixture, not the session, so tests can set refuse or busy and read requests,
    // ports and cancels afterwards.
    std::shared_ptr<FakeWorkerScript> worker = std::make_shared<FakeWorkerScript>();
    std::shared_ptr<FakeKeyring> keyring = std::make_shared<FakeKeyring>();
    std::unique_ptr<OnlineSession> session;
};

// Each row gives the step tab, the field values by index, whether the pin is set, the expected
// message, the field that should get focus (-1 means not checked), and the request the worker
// should get (empty means none).
TEST_F(OnlineSessionTest, SubmissionChecksInOrder) {
    const struct {
        int step;
        Fields fields;  // 0 endpoint, 1 user, 2 password, 3 e-mail, 4 code
        bool pin;
        const char* message;
        int focus;
        Fields request;
    } cases[] = {
        {0, {"", "Ace", "pw"}, true, "PLEASE COMPLETE THE HIGHLIGHTED FIELD", 0, {}},
        {0, {"1.2.3.4", "", ""}, true, "PLEASE COMPLETE THE HIGHLIGHTED FIELD", 1, {}},
        {1,
         {"1.2.3.4", "Ace", "pw12345", ""},
         true,
         "PLEASE COMPLETE THE HIGHLIGHTED FIELD",
         3,
         {}},
        {1,
         {"1.2.3.4", "Ace", "pw12345", "a@b.c"},
         true,
         "PASSWORD MUST BE 8-64 CHARACTERS",
         2,
         {}},
        {4,
         {"1.2.3.4", "", std::string(65, 'p'), "", "CODE"},
         true,
         "PASSWORD MUST BE 8-64 CHARACTERS",
         2,
         {}},
        {0,
         {"1.2.3.4:99999", "Ace", "pw"},
         true,
         "INVALID ADDRESS OR MISSING TRUSTED ACCOUNTS.PIN",
         -1,
         {}},
        {0,
         {"1.2.3.4:34x", "Ace", "pw"},
         true,
         "INVALID ADDRESS OR MISSING TRUSTED ACCOUNTS.PIN",
         -1,
         {}},
        {0,
         {"1.2.3.4", "Ace", "pw"},
         false,
         "INVALID ADDRESS OR MISSING TRUSTED ACCOUNTS.PIN",
         -1,
         {}},
        // LOGIN takes any password length.
        {0, {"1.2.3.4", "Ace", "pw"}, true, "WORKING...", -1, {"login", "Ace", "pw"}},
        {1,
         {"1.2.3.4:5", "Ace", "password1", "a@b.c"},
         true,
         "WORKING...",
         -1,
         {"register", "Ace", "a@b.c", "password1"}},
        {2,
         {"1.2.3.4", "", "password1", "", "CODE"},
         true,
         "WORKING...",
         -1,
         {"verify", "CODE", "password1"}},
        {3, {"1.2.3.4", "", "", "a@b.c"}, true, "WORKING...", -1, {"recover", "", "a@b.c"}},
        {4,
         {"1.2.3.4", "", "password1", "", "CODE"},
         true,
         "WORKING...",
         -1,
         {"reset", "CODE", "password1"}},
        {5, {"1.2.3.4", "Ace", "pw"}, true, "WORKING...", -1, {"resend", "Ace", "pw"}},
    };
    // Each row gets a fresh session so no message, field or keyring state leaks from the previous
    // row.
    for (const auto& c : cases) {
        // An empty pin builds a session with no trusted accounts pin; as the eighth row shows, a
        // valid address is then refused with the address message.
        make(c.pin ? testPin : "");
        worker->requests.clear();
        open();
        // Step tabs lie along y=540, 198 apart from x=45, and +5 lands inside the tab: step 2 is
        // clicked at 45+396+5=446.
        click(45 + 198.0f * static_cast<float>(c.step) + 5, 540);
        ASSERT_EQ(session->form().step, c.step);
        // Only fields the step shows are filled, as accountFieldShown decides, so values for
        // hidden fields in a row are skipped.
        for (size_t f = 0; f < c.fields.size(); ++f)
            if (accountFieldShown(c.step, static_cast<int>(f)))
                fill(static_cast<int>(f), c.fields[f]);
        key(SDL_SCANCODE_RETURN);
        // The step and endpoint identify the failing row in the test output.
        const std::string label = std::to_string(c.step) + " " + c.fields[0];
        EXPECT_EQ(session->form().message, c.message) << label;
        if (c.focus >= 0) {
            EXPECT_EQ(session->form().focusedField, c.focus) << label;
        }
        if (c.request.empty()) {
            EXPECT_TRUE(worker->requests.empty()) << label;
        } else {
            ASSERT_EQ(worker->requests.size(), 1u) << label;
            EXPECT_EQ(worker->requests[0], c.request) << label;
            EXPECT_EQ(worker->ports[0], 34570u) << "requests go to the accounts port";
        }
        // Once the request was built, the password and the code are gone.
        if (c.focus < 0) {
            // Rows with focus -1 either sent a request or failed the address check; in both cases
            // the password and code must already be wiped.
            EXPECT_TRUE(session->form().fields[2].empty()) << label;
            EXPECT_TRUE(session->form().fields[4].empty()) << label;
        }
    }
}

// With refuse set the worker turns the request down, and the form reports it while still wiping
// the password.
TEST_F(OnlineSessionTest, RefusedRequestSaysBusy) {
    open();
    worker->refuse = true;
    fill(0, "1.2.3.4");
    fill(1, "Ace");
    fill(2, "pw");
    key(SDL_SCANCODE_RETURN);
    EXPECT_EQ(session->form().message, "BUSY OR INVALID REQUEST");
    EXPECT_TRUE(session->form().fields[2].empty());
}

// Covers focus order, UTF-8-aware backspace, the 256-byte field cap, paste, Shift+Tab, the F3 step
// cycle and the lockout while a request runs.
TEST_F(OnlineSessionTest, EditingKeys) {
    open();
    EXPECT_EQ(session->form().focusedField, 0) << "on first use the address comes first";
    key(SDL_SCANCODE_TAB);
    EXPECT_EQ(session->form().focusedField, 1);
    type("A\xC3\xA9");  // 'A' and a two-byte character
    key(SDL_SCANCODE_BACKSPACE);
    EXPECT_EQ(session->form().fields[1], "A") << "both bytes of the last character go";
    // 'A' plus 255 'b' makes exactly 256 bytes; the following "cc" is refused whole with FIELD TOO
    // LONG, leaving the size at 256.
    type(std::string(255, 'b'));
    type("cc");
    EXPECT_EQ(session->form().message, "FIELD TOO LONG");
    EXPECT_EQ(session->form().fields[1].size(), 256u);

    SDL_SetClipboardText("pasted");
    key(SDL_SCANCODE_TAB);
    EXPECT_EQ(session->form().focusedField, 2);
    // Ctrl+V reads the SDL clipboard set above into the focused password field.
    key(SDL_SCANCODE_V, KMOD_LCTRL);
    EXPECT_EQ(session->form().fields[2], "pasted");
    key(SDL_SCANCODE_TAB);
    // From the password, Tab wraps to the endpoint because the login step hides fields 3 and 4.
    EXPECT_EQ(session->form().focusedField, 0) << "LOGIN skips e-mail and code";
    key(SDL_SCANCODE_TAB, KMOD_LSHIFT);
    EXPECT_EQ(session->form().focusedField, 2);

    // F3 walks the steps; each wipes the secrets and focuses the step's first own field.
    const int focus[] = {1, 4, 3, 4, 1, 1};
    // Six presses from step 0 visit steps 1 to 5 and then 0 again (step % 6), so focus[5] is the
    // login step's field 1.
    for (int step = 1; step <= 6; ++step) {
        key(SDL_SCANCODE_F3);
        EXPECT_EQ(session->form().step, step % 6);
        EXPECT_EQ(session->form().focusedField, focus[step - 1]) << step;
        EXPECT_TRUE(session->form().fields[2].empty());
    }
    key(SDL_SCANCODE_TAB);
    EXPECT_EQ(session->form().focusedField, 2);

    // While a request runs only ESCAPE (and BACK) act.
    worker->busy = true;
    // With busy set the worker reports a request in flight, so the typed text, F3 and the field
    // click change nothing: the step stays 0 and the password stays empty.
    type("x");
    key(SDL_SCANCODE_F3);
    click(60, 110);
    EXPECT_EQ(session->form().step, 0);
    EXPECT_TRUE(session->form().fields[2].empty());
    // BACK at (710,580) closes the form even while busy and cancels the worker's request.
    click(710, 580);  // BACK
    EXPECT_FALSE(state.accountFormOpen);
    EXPECT_GE(worker->cancels, 1) << "the request in flight is dropped";
}

// A message about one field serves until the player edits that field; editing another keeps it.
TEST_F(OnlineSessionTest, AMessageGoesWhenItsFieldIsEdited) {
    // RETURN on an empty form flags the first missing field, the endpoint, and focuses it.
    open();
    key(SDL_SCANCODE_RETURN);
    EXPECT_EQ(session->form().message, "PLEASE COMPLETE THE HIGHLIGHTED FIELD");
    EXPECT_EQ(session->form().focusedField, 0);
    // Typing into the focused endpoint clears a message that was about that field.
    type("1");
    EXPECT_EQ(session->form().message, "");

    fill(0, "1.2.3.4:99999");
    fill(1, "Ace");
    fill(2, "secret-pass");
    key(SDL_SCANCODE_RETURN);
    EXPECT_EQ(session->form().message, "INVALID ADDRESS OR MISSING TRUSTED ACCOUNTS.PIN");
    type("x");  // the password field, which the message is not about
    EXPECT_EQ(session->form().message, "INVALID ADDRESS OR MISSING TRUSTED ACCOUNTS.PIN");
    click(60, 110);
    key(SDL_SCANCODE_BACKSPACE);
    EXPECT_EQ(session->form().message, "");

    // Each row pairs a reply with the field edited afterwards. LOGIN_FAILED is about the password
    // (2) and CONNECTION_FAILED about the endpoint (0), so only those edits clear the message;
    // LOGIN_PAUSED survives a password edit.
    const struct {
        Fields reply;
        int edited;
        bool cleared;
    } replies[] = {
        {{"LOGIN_FAILED"}, 2, true},        {{"LOGIN_FAILED"}, 0, false},
        {{"CONNECTION_FAILED"}, 1, false},  {{"CONNECTION_FAILED"}, 0, true},
        {{"LOGIN_PAUSED", "30"}, 2, false},
    };
    // Every round submits a fresh login, keeps the reply's message, then types one character into
    // the chosen field.
    for (const auto& c : replies) {
        submitLogin();
        reply(c.reply);
        const std::string message = session->form().message;
        click(60, 110.0f + 80.0f * static_cast<float>(c.edited));
        type("z");
        EXPECT_EQ(session->form().message, c.cleared ? "" : message)
            << c.reply[0] << " and field " << c.edited;
    }
}

// Expected messages and steps come from accounts::accountNextStep, the table the session uses,
// rather than copies of its strings.
TEST_F(OnlineSessionTest, RepliesMoveTheForm) {
    open();
    submitLogin();
    reply({"LOGIN_FAILED"});
    const auto next = accounts::accountNextStep(0, "LOGIN_FAILED");
    EXPECT_EQ(session->form().message, next.message);
    EXPECT_EQ(session->form().step, next.step);

    // 45 + 198*2 + 5 = 446, inside the third tab (step 2).
    click(45 + 198 * 2 + 5, 540);  // VERIFY EMAIL
    fill(0, "1.2.3.4");
    fill(2, "password1");
    fill(4, "CODE");
    key(SDL_SCANCODE_RETURN);
    // The second field of EMAIL_VERIFIED becomes the user field, so the player can log in as the
    // verified account.
    reply({"EMAIL_VERIFIED", "Newcomer"});
    EXPECT_EQ(session->form().fields[1], "Newcomer") << "the verified account's name";
    EXPECT_EQ(session->form().message, accounts::accountNextStep(2, "EMAIL_VERIFIED").message);

    submitLogin();
    // An empty reply is treated as the word "EMPTY RESPONSE" and leaves no client.
    reply({});
    EXPECT_EQ(session->form().message, accounts::accountNextStep(0, "EMPTY RESPONSE").message);
    EXPECT_FALSE(session->hasClient());

    // A login paused after failures says so, and for how long; never that the password is wrong.
    submitLogin();
    reply({"LOGIN_PAUSED", "42"});
    EXPECT_EQ(session->form().message, "TOO MANY FAILED LOGINS - LOGIN PAUSED, TRY AGAIN IN 42 S.");
    // Focus goes to the password, the field to retry once the pause ends.
    EXPECT_EQ(session->form().focusedField, 2);
}

// MY DATA: RETURN mails the player their data; deleting needs a second press, and anything
// done in between asks again.
TEST_F(OnlineSessionTest, MyDataMailsTheDataAndDeletesOnlyAfterConfirmation) {
    // The keyring succeeds here, so the forget that follows the deletion is recorded.
    keyring->ok = true;
    open();
    click(1000, 45);  // MY DATA, top right
    ASSERT_EQ(session->form().step, StepMyData);
    // Opening MY DATA focuses the user field.
    EXPECT_EQ(session->form().focusedField, 1);
    fill(0, "127.0.0.1:40000");
    fill(1, "Ace");
    fill(2, "secret-pass");
    key(SDL_SCANCODE_RETURN);
    ASSERT_EQ(worker->requests.size(), 1u);
    EXPECT_EQ(worker->requests[0], (Fields{"export-account", "Ace", "secret-pass"}));
    EXPECT_TRUE(session->form().fields[2].empty()) << "the password is wiped once sent";
    reply({"EXPORT_MAILED"});
    EXPECT_EQ(session->form().message, "CHECK EMAIL - YOUR DATA IS ATTACHED AS A TEXT FILE.");
    EXPECT_EQ(session->form().step, StepMyData);

    fill(2, "secret-pass");
    // The first F12 only arms the deletion; no request is built until it is confirmed.
    key(SDL_SCANCODE_F12);
    EXPECT_TRUE(session->form().confirmDelete);
    EXPECT_EQ(worker->requests.size(), 1u) << "nothing sent on the first press";
    type("x");  // an edit asks again
    EXPECT_FALSE(session->form().confirmDelete);
    // Backspace removes the 'x'; the first click re-arms the deletion and the second confirms it
    // and sends delete-account.
    key(SDL_SCANCODE_BACKSPACE);
    click(1000, 45);
    click(1000, 45);  // CONFIRM DELETE
    ASSERT_EQ(worker->requests.size(), 2u);
    EXPECT_EQ(worker->requests[1], (Fields{"delete-account", "Ace", "secret-pass"}));
    EXPECT_FALSE(session->form().confirmDelete);
    // Any keyring operation still running ends before the deletion reply is applied.
    session->waitForKeyring();
    reply({"ACCOUNT_DELETED"});
    EXPECT_EQ(session->form().step, StepLogin);
    EXPECT_EQ(session->form().message, "ACCOUNT DELETED - ITS DATA IS GONE AND ITS NAME IS FREE.");
    // settle lets the forget started by the deletion run and be recorded.
    settle();
    EXPECT_EQ(keyring->calls.back().action, "forget") << "a saved login of it would only fail";

    // An incomplete form asks for the field first; F3 leaves MY DATA for the first tab.
    key(SDL_SCANCODE_F12);
    // F12 from the login step switches to MY DATA.
    ASSERT_EQ(session->form().step, StepMyData);
    // With the password emptied, F12 asks for the field instead of arming, and nothing is sent.
    fill(2, "");
    key(SDL_SCANCODE_F12);
    EXPECT_EQ(session->form().message, "PLEASE COMPLETE THE HIGHLIGHTED FIELD");
    EXPECT_FALSE(session->form().confirmDelete);
    key(SDL_SCANCODE_F3);
    EXPECT_EQ(session->form().step, StepLogin);
    EXPECT_EQ(worker->requests.size(), 2u);
}

// Rows: an id of 0, non-digits, empty, or beyond 64 bits; a short key, or 64 non-hex characters; a
// ranked login missing its port or giving one outside 1-65535. A null message means the reply is
// read as an ordinary AUTHENTICATED word via accountNextStep.
TEST_F(OnlineSessionTest, MalformedLoginRepliesLeaveNoClient) {
    const struct {
        AccountEntry entry;
        Fields reply;
        const char* message;
    } cases[] = {
        {AccountEntry::Login, {"AUTHENTICATED", "0", goodKey}, "INVALID AUTHENTICATION RESPONSE"},
        {AccountEntry::Login, {"AUTHENTICATED", "12x", goodKey}, "INVALID AUTHENTICATION RESPONSE"},
        {AccountEntry::Login, {"AUTHENTICATED", "", goodKey}, "INVALID AUTHENTICATION RESPONSE"},
        {AccountEntry::Login,
         {"AUTHENTICATED", "99999999999999999999", goodKey},
         "INVALID AUTHENTICATION RESPONSE"},
        {AccountEntry::Login, {"AUTHENTICATED", "12", "short"}, "INVALID AUTHENTICATION RESPONSE"},
        {AccountEntry::Login,
         {"AUTHENTICATED", "12", std::string(64, 'g')},
         "INVALID AUTHENTICATION RESPONSE"},
        {AccountEntry::RankedLogin,
         {"AUTHENTICATED", "12", goodKey},
         "RANKED SERVER ENDPOINT MISSING"},
        {AccountEntry::RankedLogin,
         {"AUTHENTICATED", "12", goodKey, "0"},
         "INVALID RANKED ENDPOINT"},
        {AccountEntry::RankedLogin,
         {"AUTHENTICATED", "12", goodKey, "65536"},
         "INVALID RANKED ENDPOINT"},
        {AccountEntry::RankedLogin,
         {"AUTHENTICATED", "12", goodKey, "345x"},
         "INVALID RANKED ENDPOINT"},
        // Wrong field counts are not logins at all: the service's word decides.
        {AccountEntry::Login, {"AUTHENTICATED", "12"}, nullptr},
        {AccountEntry::Login, {"AUTHENTICATED", "12", goodKey, "1", "2"}, nullptr},
    };
    // Each row opens from its own entry point; ESC at the end closes the form so the next open
    // starts fresh.
    for (const auto& c : cases) {
        open(c.entry);
        submitLogin();
        reply(c.reply);
        const std::string expected =
            c.message ? c.message : accounts::accountNextStep(0, "AUTHENTICATED").message;
        EXPECT_EQ(session->form().message, expected) << c.reply[1];
        EXPECT_FALSE(session->hasClient()) << c.reply[1];
        EXPECT_TRUE(state.accountFormOpen) << c.reply[1];
        EXPECT_FALSE(state.onlineClient);
        key(SDL_SCANCODE_ESCAPE);
    }
}

TEST_F(OnlineSessionTest, LoginOpensTheOnlineMatch) {
    open(AccountEntry::RankedLogin);
    submitLogin("127.0.0.1:40000");
    // The fourth field is the ranked port, needed because the form was opened from RankedLogin.
    reply({"AUTHENTICATED", "12", goodKey, "40002"});
    ASSERT_TRUE(session->hasClient());
    EXPECT_FALSE(state.accountFormOpen);
    EXPECT_FALSE(state.inMenu);
    EXPECT_EQ(currentScreen(state), Screen::OnlineMatch);
    EXPECT_NE(session->statusLine().find(" | RANKED FFA - F7: RANKING"), std::string::npos);

    // matchKey takes the local game; ESC in a match drops the client and returns the shell to the
    // menu.
    Game local(1);
    session->matchKey(state, local, SDL_SCANCODE_ESCAPE);
    EXPECT_FALSE(session->hasClient());
    EXPECT_TRUE(state.inMenu);
    EXPECT_EQ(currentScreen(state), Screen::Menu);
}

// Each row is a server notice that ends the handshake; known notices get a longer explanation, an
// unknown one is shown as it came.
TEST_F(OnlineSessionTest, FailedClientReopensTheFormWithItsStatus) {
    const struct {
        const char* notice;
        const char* message;
    } cases[] = {
        {"SERVER FULL", "EVERY SEAT OF THIS ROOM IS TAKEN - TRY AGAIN LATER [SERVER FULL]"},
        {"NEW REFUSAL", "NEW REFUSAL"},
        {"RANKED MATCH IN PROGRESS",
         "RANKED MATCH IN PROGRESS - JOIN BETWEEN MATCHES. RETRY LATER."},
    };
    Audio audio;
    for (const auto& c : cases) {
        // A new scripted server per row, on its own port and with goodKey, so each handshake
        // starts clean.
        net::testing::ScriptedServer server(goodKey);
        open();
        submitLogin("127.0.0.1:" + std::to_string(server.port()));
        reply({"AUTHENTICATED", "12", goodKey});
        ASSERT_TRUE(session->hasClient());
        // The handshake up to the server's refusal, frame by frame.
        net::Message message;
        bool failed = false;
        // For Hello, then Auth, the session is stepped up to 200 frames of 0.01 s until the server
        // sees that message; only Hello is answered, with a challenge.
        for (const net::Kind kind : {net::Kind::Hello, net::Kind::Auth}) {
            for (int frame = 0; frame < 200 && !server.expect(kind, message, 0.01); ++frame)
                ASSERT_TRUE(session->step(state, audio, {}, 0.01f));
            if (kind == net::Kind::Hello) server.challenge(message);
        }
        server.sendNotice(c.notice, 0, 0);
        // After the notice the session is stepped, 2 ms apart for the socket, until step returns
        // false.
        for (int frame = 0; frame < 200 && !failed; ++frame) {
            SDL_Delay(2);
            failed = !session->step(state, audio, {}, 0.01f);
        }
        ASSERT_TRUE(failed) << c.notice;
        EXPECT_FALSE(session->hasClient());
        EXPECT_TRUE(state.accountFormOpen);
        EXPECT_TRUE(state.inMenu);
        EXPECT_EQ(currentScreen(state), Screen::AccountForm);
        EXPECT_EQ(session->form().message, c.message);
        EXPECT_EQ(session->form().focusedField, 2);
        // The call count is taken before poll and settle; no change means the reopened form
        // started no keyring read.
        const size_t calls = keyring->recorded().size();
        session->poll(state);
        settle();
        EXPECT_EQ(keyring->recorded().size(), calls) << "no automatic sign-in after a failure";
        key(SDL_SCANCODE_ESCAPE);
    }
}

// A session signed in to a scripted match server, seated and waiting, frame by frame.
class SeatedSessionTest : public OnlineSessionTest {
  public:
    // Signs in from `entry` and runs the handshake up to the Welcome for seat 0.
    void seat(AccountEntry entry) {
        // Same handshake as FailedClientReopensTheFormWithItsStatus, with the server in a fixture
        // field.
        open(entry);
        submitLogin("127.0.0.1:" + std::to_string(server.port()));
        reply({"AUTHENTICATED", "12", goodKey});
        ASSERT_TRUE(session->hasClient());
        net::Message message;
        for (const net::Kind kind : {net::Kind::Hello, net::Kind::Auth}) {
            for (int frame = 0; frame < 200 && !server.expect(kind, message, 0.01); ++frame)
                ASSERT_TRUE(session->step(state, audio, {}, 0.01f));
            if (kind == net::Kind::Hello) server.challenge(message);
        }
        // Welcome seats the client at seat 0, which framesUntil waits for.
        server.welcome(0x5E55, 0);
        ASSERT_TRUE(framesUntil([&] { return session->client()->seat() == 0; }));
    }
    // The room's map, as a room of these rules sends it.
    void sendMap(BattleRules rules) {
        // A local game set to the rules and arena and reset gives the map the server sends as
        // revision 1.
        Game room(3);
        room.configureBattle(rules);
        room.setArena(ArenaId::SitimusNova);
        room.resetMatch();
        server.sendMap(room, 1);
        ASSERT_TRUE(framesUntil([&] { return session->client()->mapRevision() == 1; }));
    }
    // Up to 400 frames, 2 ms apart, each stepped and polled; returns false at once if step ends
    // the session, otherwise whether done holds after the last frame.
    bool framesUntil(const std::function<bool()>& done) {
        for (int frame = 0; frame < 400 && !done(); ++frame) {
            SDL_Delay(2);
            if (!session->step(state, audio, {}, 0.01f)) return false;
            session->poll(state);
        }
        return done();
    }
    // True if any recorded worker request starts with the verb.
    bool asked(const std::string& verb) const {
        for (const Fields& request : worker->requests)
            if (!request.empty() && request[0] == verb) return true;
        return false;
    }

    // A fixture field, so each test has its own server and port.
    net::testing::ScriptedServer server{goodKey};
    Audio audio;
};

// The fault: before the first snapshot the waiting screen named a placeholder pilot ("P1") in
// a duel, whatever the room was.
TEST_F(SeatedSessionTest, TheWaitingScreenNamesTheAccountAndTheRoomFromTheStart) {
    seat(AccountEntry::Login);
    EXPECT_EQ(session->waiting().status, "ONLINE Ace - LOADING MAP");
    sendMap(BattleRules::FreeForAll);
    // Once the room's map arrives, the status names its kind.
    EXPECT_EQ(session->waiting().status, "ONLINE Ace FFA SYNCHRONIZING");
    EXPECT_EQ(session->waiting().reason, "");
    EXPECT_FALSE(session->waiting().stuck);
}

// The fault: a network test in a duel room waited for ever on "WAITING FOR OPPONENT", its
// error only in the status line of a match that never ran.
TEST_F(SeatedSessionTest, ANetworkTestInADuelRoomSaysWhyItCannotStart) {
    seat(AccountEntry::NetworkTest);
    // delegate is requested only after the room's rules are known from its map.
    EXPECT_FALSE(asked("delegate")) << "not before the room is known";
    sendMap(BattleRules::Duel);
    ASSERT_TRUE(framesUntil([&] { return session->waiting().stuck; }));
    const WaitingLines lines = session->waiting();
    EXPECT_EQ(lines.status, "8-PLAYER ROOM REQUIRED - ESC TO LEAVE");
    EXPECT_NE(lines.reason.find("8-PLAYER ROOM'S PORT"), std::string::npos);
    EXPECT_FALSE(asked("delegate")) << "no CPU seat joins a duel room";
    // cpuError holds the short reason without the ESC hint.
    EXPECT_EQ(session->cpuError(), "8-PLAYER ROOM REQUIRED");
    Game local(1);
    session->matchKey(state, local, SDL_SCANCODE_ESCAPE);
    EXPECT_FALSE(session->hasClient());
    EXPECT_EQ(currentScreen(state), Screen::Menu);
}

// In a free-for-all room the network test asks the accounts worker for delegate grants and does
// not get stuck.
TEST_F(SeatedSessionTest, ANetworkTestInAnEightSeatRoomAsksForItsCpuSeats) {
    seat(AccountEntry::NetworkTest);
    sendMap(BattleRules::FreeForAll);
    ASSERT_TRUE(framesUntil([&] { return asked("delegate"); }));
    EXPECT_FALSE(session->waiting().stuck);
}

// Each case changes the form while the automatic read is running; any edit, even a backspace on
// the endpoint, stops the saved login from being sent.
TEST_F(OnlineSessionTest, SavedLoginSignsInUnlessTheFormChanged) {
    keyring->ok = true;
    keyring->userName = "Ace";
    keyring->secret = "kept-secret";
    const struct {
        const char* name;
        std::function<void(OnlineSessionTest&)> meddle;
        bool signsIn;
    } cases[] = {
        {"untouched", [](OnlineSessionTest&) {}, true},
        {"typed", [](OnlineSessionTest& t) { t.type("x"); }, false},
        {"endpoint",
         [](OnlineSessionTest& t) {
             t.click(60, 110);
             t.key(SDL_SCANCODE_BACKSPACE);
         },
         false},
    };
    for (const auto& c : cases) {
        make(testPin);
        worker->requests.clear();
        // The shell state is reset so nothing from the previous case's sign-in remains.
        state = ShellState{};
        // CommandLine entry with the endpoint already given, the address the saved login is looked
        // up under.
        session->open(state, AccountEntry::CommandLine, "127.0.0.1:40000");
        session->poll(state);  // starts the automatic read
        ASSERT_TRUE(session->keyringRunning()) << c.name;
        c.meddle(*this);
        settle();
        if (c.signsIn) {
            EXPECT_EQ(session->form().message, "SIGNING IN WITH SAVED LOGIN...") << c.name;
            ASSERT_EQ(worker->requests.size(), 1u);
            EXPECT_EQ(worker->requests[0], (Fields{"login", "Ace", "kept-secret"}));
            EXPECT_EQ(session->form().fields[1], "Ace");
            EXPECT_TRUE(session->form().rememberLogin);
        } else {
            EXPECT_TRUE(worker->requests.empty()) << c.name;
        }
    }
}

// The remembered login is stored per address: after a restart the form must offer the address
// that last signed in, or the automatic read finds nothing.
TEST_F(OnlineSessionTest, AddressThatSignedInIsOfferedAfterARestart) {
    // A fresh folder, so the last-server file starts absent and the first form shows an empty
    // address.
    TempFolder folder;
    const std::string path = localPaths(folder.path()).lastServer;
    make(testPin, path);
    open();
    EXPECT_EQ(session->form().fields[0], "");
    submitLogin("127.0.0.1:40000");
    reply({"LOGIN_FAILED"});
    // Rebuilding the session with the same path stands for a restart.
    make(testPin, path);
    open();
    EXPECT_EQ(session->form().fields[0], "") << "a refused login is not remembered";

    submitLogin("127.0.0.1:40000");
    reply({"AUTHENTICATED", "12", goodKey});
    ASSERT_TRUE(session->hasClient());

    keyring->ok = true;
    keyring->userName = "Ace";
    keyring->secret = "kept-secret";
    worker->requests.clear();
    state = ShellState{};
    // After the successful login the restart offers its address, and the automatic read loads the
    // login saved for it and sends it.
    make(testPin, path);
    open();
    EXPECT_EQ(session->form().fields[0], "127.0.0.1:40000");
    const std::vector<FakeKeyring::Call> calls = keyring->recorded();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().action, "load");
    EXPECT_EQ(calls.back().endpoint, "127.0.0.1:40000");
    ASSERT_EQ(worker->requests.size(), 1u);
    EXPECT_EQ(worker->requests[0], (Fields{"login", "Ace", "kept-secret"}));
}

TEST_F(OnlineSessionTest, KeyringMessagesAndTitles) {
    // Without a Secret Service every operation fails; the game goes on with messages.
    open();
    EXPECT_EQ(keyring->recorded().size(), 1u) << "the automatic read";
    // F4 turns on remembering; the save happens only after an AUTHENTICATED reply.
    key(SDL_SCANCODE_F4);
    EXPECT_EQ(session->form().message, "LOGIN WILL BE SAVED IN DESKTOP KEYRING");
    submitLogin();
    reply({"AUTHENTICATED", "12", goodKey});
    // settle lets the failed save finish; the failure is shown in the form and in the window
    // title.
    settle();
    EXPECT_EQ(session->form().message, "KEYRING UNAVAILABLE - LOGIN NOT SAVED");
    EXPECT_EQ(state.title, "Vamor Skarvens - LOGIN NOT SAVED");
    const auto calls = keyring->recorded();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].action, "save");
    EXPECT_EQ(calls[1].user, "Ace");
    EXPECT_EQ(calls[1].secret, "secret-pass");
    Game local(1);
    // Leaving the match closes the client so the form can open again.
    session->leave(state, local);

    keyring->ok = true;
    open();
    // F5 starts the forget and turns remembering off at once.
    key(SDL_SCANCODE_F5);
    EXPECT_EQ(session->form().message, "REMOVING SAVED LOGIN...");
    EXPECT_FALSE(session->form().rememberLogin);
    // While the forget runs, F4 cannot start another keyring operation, so the form reports busy
    // instead.
    key(SDL_SCANCODE_F4);
    key(SDL_SCANCODE_F4);
    EXPECT_EQ(session->form().message, "KEYRING BUSY - TRY FORGET SAVED LOGIN AGAIN")
        << "one keyring operation at a time";
    settle();
    EXPECT_EQ(session->form().message, "SAVED LOGIN REMOVED");

    keyring->ok = false;
    key(SDL_SCANCODE_F5);
    settle();
    EXPECT_EQ(session->form().message, "COULD NOT REMOVE LOGIN - CHECK DESKTOP KEYRING");
    // With throws set the fake throws, and the session reports it like a failed removal.
    keyring->throws = true;
    key(SDL_SCANCODE_F5);
    settle();
    EXPECT_EQ(session->form().message, "COULD NOT REMOVE LOGIN - CHECK DESKTOP KEYRING")
        << "a keyring that throws reads as failed";
}

// A valid reply is the word DELEGATED followed by exactly seven "ticket:key" fields, each key 64
// lower-case hex digits; grants are kept up to the first bad field.
TEST(SeatGrants, ParsingStopsAtTheFirstBadGrant) {
    const std::string hex(64, 'a');
    Fields seven{"DELEGATED"};
    for (int i = 1; i <= 7; ++i)
        seven.push_back(std::to_string(i) + ":" + hex);
    EXPECT_EQ(parseSeatGrants(seven).size(), 7u);
    const std::vector<accounts::SeatGrant> grants = parseSeatGrants(seven);
    // The ticket comes from the digits before the colon; the key bytes come from hex pairs, so
    // "aa" becomes 0xaa.
    EXPECT_EQ(grants[6].ticket, 7u);
    EXPECT_EQ(grants[0].key[0], 0xaa);

    const struct {
        size_t index;
        std::string field;
        size_t grants;
    } cases[] = {
        {7, "7:" + std::string(64, 'A'), 6},  // upper-case hex
        {7, "7:" + std::string(63, 'a'), 6},
        {7, "x:" + hex, 6},
        {7, hex, 6},
        {3, "3:" + hex + "a", 2},
        {1, "18446744073709551616:" + hex, 0},
    };
    // Index 0 is the word, so a bad field 7 leaves six grants and a bad field 3 leaves two; a
    // first ticket beyond 64 bits leaves none.
    for (const auto& c : cases) {
        Fields reply = seven;
        reply[c.index] = c.field;
        EXPECT_EQ(parseSeatGrants(reply).size(), c.grants) << c.field;
    }
    // An eighth grant or any word other than DELEGATED yields no grants at all.
    Fields eight = seven;
    eight.push_back("8:" + hex);
    EXPECT_TRUE(parseSeatGrants(eight).empty()) << "exactly seven";
    seven[0] = "GRANTED";
    EXPECT_TRUE(parseSeatGrants(seven).empty());
}

}  // namespace
}  // namespace vs3
