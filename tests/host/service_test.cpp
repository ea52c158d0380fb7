/*
 * Drives AccountService end to end through ServiceFixture on both storage backends. Each request
 * is a list of fields, and each reply is a list whose first word is a status. The tests cover
 * registration and verification by mailed code, password reset and ticket revocation, and limits
 * per account and per address, driven by moving wall or clock. They also cover verbs that need a
 * ticket and its key, ranked queue information, season board paging, malformed requests, a failing
 * mail command, and what the log may hold.
 */
#include "host/accounts/account_service.hpp"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>

#include "accounts/ranked_queue.hpp"
#include "host/ranked/seasons.hpp"
#include "net/keys.hpp"
#include "service_fixture.hpp"

namespace vs3::host {
namespace {

using Fields = std::vector<std::string>;

// Every test runs on both storage engines.
class AccountServiceTest : public testing::TestWithParam<Backend> {
  protected:
    void SetUp() override { VS3_NEED_BACKEND(); }
    // A fresh copy of the cheap options for each fixture.
    ServiceOptions options() const { return ServiceFixture::cheap(); }
};
VS3_BOTH_BACKENDS(AccountServiceTest);

TEST_P(AccountServiceTest, RegisterVerifyAndLogIn) {
    ServiceFixture f(options(), GetParam());
    // The same reply whether or not the name is free; only the mailed code shows success.
    EXPECT_EQ(f.ask({"register", "Ace", "ace@example.org", "first-password"}),
              Fields{"IF_ELIGIBLE_CHECK_EMAIL"});
    std::string code = f.lastCode();
    ASSERT_FALSE(code.empty());
    // An unverified account cannot log in yet.
    EXPECT_EQ(f.ask({"login", "Ace", "first-password"}), Fields{"VERIFY_EMAIL_FIRST"});
    // The too-short password is refused without using up the code, which verifies on the next
    // call.
    EXPECT_EQ(f.ask({"verify", code, "short"}), Fields{"INVALID_VERIFICATION_PASSWORD"});
    EXPECT_EQ(f.ask({"verify", code, "chosen-password"}), (Fields{"EMAIL_VERIFIED", "Ace"}));
    // A code works once.
    EXPECT_EQ(f.ask({"verify", code, "chosen-password"}), Fields{"CODE_INVALID_OR_EXPIRED"});
    EXPECT_EQ(f.ask({"login", "Ace", "first-password"}), Fields{"LOGIN_FAILED"})
        << "the password chosen at verification counts";

    // Lower-case "ace" logs in as "Ace".
    Fields reply = f.ask({"login", "ace", "chosen-password"});
    ASSERT_EQ(reply.size(), 3u);
    EXPECT_EQ(reply[0], "AUTHENTICATED");
    EXPECT_NE(reply[1], "0");
    // The key is 64 lower-case hex characters; net::rootKey of it equals the grant's key.
    EXPECT_EQ(reply[2].size(), 64u);
    EXPECT_EQ(reply[2].find_first_not_of("0123456789abcdef"), std::string::npos);
    // The ticket waits as pending before any room claims it.
    std::optional<accounts::SeatGrant> grant = f.tickets.pending(std::stoull(reply[1]));
    ASSERT_TRUE(grant);
    EXPECT_EQ(grant->name, "Ace");
    EXPECT_FALSE(grant->ranked);
    EXPECT_EQ(grant->key, net::rootKey(reply[2]));

    Fields ranked = f.ask({"ranked-login", "Ace", "chosen-password"});
    ASSERT_EQ(ranked.size(), 4u);
    // ranked-login adds the ranked port from the options as a fourth field.
    EXPECT_EQ(ranked[3], "34572");
    EXPECT_TRUE(f.tickets.pending(std::stoull(ranked[1]))->ranked);
}

TEST_P(AccountServiceTest, RegistrationRulesAndNoEnumeration) {
    ServiceFixture f(options(), GetParam());
    f.makeAccount("Ace", "password-1");
    // Names of 25 characters, passwords of 7 or 65, and addresses without @ are refused. A taken
    // name or address gets the same reply as success, and only recovery by the registered address
    // mails.
    struct Case {
        Fields request;
        Fields reply;
        bool mails;
    } cases[] = {
        {{"register", "", "x@example.org", "password-1"}, {"INVALID_REGISTRATION"}, false},
        {{"register", std::string(25, 'n'), "x@example.org", "password-1"},
         {"INVALID_REGISTRATION"},
         false},
        {{"register", "New", "not-an-address", "password-1"}, {"INVALID_REGISTRATION"}, false},
        {{"register", "New", "x@example.org", "seven77"}, {"INVALID_REGISTRATION"}, false},
        {{"register", "New", "x@example.org", std::string(65, 'p')},
         {"INVALID_REGISTRATION"},
         false},
        {{"register", "ACE", "other@example.org", "password-1"},
         {"IF_ELIGIBLE_CHECK_EMAIL"},
         false},
        {{"register", "Other", "ACE@example.org", "password-1"},
         {"IF_ELIGIBLE_CHECK_EMAIL"},
         false},
        {{"recover", "", "nobody@example.org"}, {"IF_ELIGIBLE_CHECK_EMAIL"}, false},
        {{"recover", "Bob", "ace@example.org"}, {"IF_ELIGIBLE_CHECK_EMAIL"}, false},
        {{"recover", "", "ace@example.org"}, {"IF_ELIGIBLE_CHECK_EMAIL"}, true},
    };
    for (const Case& c : cases) {
        // 200 s of clock between cases keeps each under the mail limit.
        f.clock += 200;  // keep clear of the mail limit
        EXPECT_EQ(f.ask(c.request), c.reply) << c.request[1];
        // lastCode also empties the outbox, so each case sees only its own mail.
        EXPECT_EQ(!f.lastCode().empty(), c.mails) << c.request[1];
    }
}

TEST_P(AccountServiceTest, ResetChangesThePasswordAndRevokesTickets) {
    ServiceFixture f(options(), GetParam());
    f.makeAccount("Ace", "old-password");
    Fields login = f.ask({"login", "Ace", "old-password"});
    ASSERT_EQ(login[0], "AUTHENTICATED");
    uint64_t ticket = std::stoull(login[1]);
    // Claiming makes the ticket active, so revocation can be checked below.
    ASSERT_TRUE(f.tickets.claim(ticket, 1, 2));

    // The address matches in any letter case.
    EXPECT_EQ(f.ask({"recover", "Ace", "ACE@example.org"}), Fields{"IF_ELIGIBLE_CHECK_EMAIL"});
    std::string code = f.lastCode();
    EXPECT_EQ(f.ask({"reset", code, "short"}), Fields{"INVALID_RESET"});
    // A failed verify does not use up the reset code; it still resets below.
    EXPECT_EQ(f.ask({"verify", code, "new-password"}), Fields{"CODE_INVALID_OR_EXPIRED"})
        << "a reset code does not verify";
    EXPECT_EQ(f.ask({"reset", code, "new-password"}), (Fields{"PASSWORD_CHANGED", "Ace"}));
    // Resetting the password ends tickets issued before it.
    EXPECT_FALSE(f.tickets.active(ticket)) << "the old session is over";
    EXPECT_EQ(f.ask({"login", "Ace", "old-password"}), Fields{"LOGIN_FAILED"});
    EXPECT_EQ(f.ask({"login", "Ace", "new-password"})[0], "AUTHENTICATED")
        << "tickets follow the raised epoch";
    // One reset has raised the epoch to 1.
    EXPECT_EQ(f.storage.accountByName("Ace")->epoch, 1);
}

TEST_P(AccountServiceTest, CodesExpireAfterFifteenMinutesAndFiveAttempts) {
    ServiceFixture f(options(), GetParam());
    f.ask({"register", "Ace", "ace@example.org", "password-1"});
    std::string code = f.lastCode();
    // 901 s is one second past fifteen minutes.
    f.wall += 901;
    EXPECT_EQ(f.ask({"verify", code, "password-1"}), Fields{"CODE_INVALID_OR_EXPIRED"});
    f.wall -= 901;
    // Back inside fifteen minutes the code still fails, since expiry removed it.
    EXPECT_EQ(f.ask({"verify", code, "password-1"}), Fields{"CODE_INVALID_OR_EXPIRED"})
        << "an expired code is gone";

    // 700 s of clock keeps resend clear of the mail limit.
    f.clock += 700;
    EXPECT_EQ(f.ask({"resend", "Ace", "password-1"}), Fields{"IF_ELIGIBLE_CHECK_EMAIL"});
    code = f.lastCode();
    ASSERT_FALSE(code.empty());
    std::string wrong = code;
    // Swapping the last character keeps the code's shape but makes it wrong.
    wrong.back() = wrong.back() == 'A' ? 'B' : 'A';
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(f.ask({"verify", wrong, "password-1"}), Fields{"CODE_INVALID_OR_EXPIRED"});
    EXPECT_EQ(f.ask({"verify", code, "password-1"}), Fields{"CODE_INVALID_OR_EXPIRED"})
        << "five wrong attempts end the code";
}

TEST_P(AccountServiceTest, FailedLoginsAreLimitedPerAccountAndPerAddress) {
    ServiceFixture f(options(), GetParam());
    f.makeAccount("Ace", "password-1");
    f.makeAccount("Bob", "password-2");
    // Five failures one second apart, from 192.0.2.1.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(f.ask({"login", "Ace", "guess-" + std::to_string(i)}), Fields{"LOGIN_FAILED"});
        f.wall += 1;
    }
    // The fifth failure was 4 s after the first, which leaves the minute's window 55 s from now.
    EXPECT_EQ(f.ask({"login", "Ace", "password-1"}), (Fields{"LOGIN_PAUSED", "55"}))
        << "limited: the right password is not even checked, and the reply says so";
    // Another address is still paused for Ace, so the limit follows the account.
    f.source = "192.0.2.2";
    EXPECT_EQ(f.ask({"login", "Ace", "password-1"}), (Fields{"LOGIN_PAUSED", "55"}))
        << "per account";
    // Bob is not paused from the new address.
    EXPECT_EQ(f.ask({"login", "Bob", "password-2"})[0], "AUTHENTICATED");
    f.source = "192.0.2.1";
    // Bob is paused from the first address, which used up its failures on Ace.
    EXPECT_EQ(f.ask({"login", "Bob", "password-2"}), (Fields{"LOGIN_PAUSED", "55"}))
        << "per address";
    // 55 − 54 leaves 1 s, so the refused tries above did not extend the pause.
    f.wall += 54;
    EXPECT_EQ(f.ask({"login", "Ace", "password-1"}), (Fields{"LOGIN_PAUSED", "1"}))
        << "refused tries do not count";
    // At 55 s the window ends and the right password works.
    f.wall += 1;
    EXPECT_EQ(f.ask({"login", "Ace", "password-1"})[0], "AUTHENTICATED")
        << "once the pause is over";
    EXPECT_NE(f.logText().find("login refused (too many failures) for Ace from 192.0.2.1"),
              std::string::npos);
}

// A pause after failed logins tells nothing about the name: an unknown one is paused after as
// many failures, for as long, with the same reply, and so are the verbs that log in for a page.
TEST_P(AccountServiceTest, PausedLoginsAnswerKnownAndUnknownNamesAlike) {
    ServiceFixture f(options(), GetParam());
    f.makeAccount("Ace", "password-1");
    std::map<std::string, Fields> replies;
    for (const char* name : {"Ace", "Nobody"}) {
        // Each name uses its own address, so the per-address limit from one cannot touch the
        // other.
        f.source = std::string("198.51.100.") + (name[0] == 'A' ? "1" : "2");
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(f.ask({"login", name, "guess-" + std::to_string(i)}), Fields{"LOGIN_FAILED"});
        // All five failures came at the same wall time, so 20 s later 60 − 20 = 40 s remain.
        f.wall += 20;
        replies[name] = f.ask({"login", name, "password-1"});
        EXPECT_EQ(f.ask({"ranking-login", name, "password-1"}), replies[name]);
        EXPECT_EQ(f.ask({"profile-login", name, "password-1", "self"}), replies[name]);
        // Restores wall so the second name sees the same timeline as the first.
        f.wall -= 20;
    }
    EXPECT_EQ(replies["Ace"], (Fields{"LOGIN_PAUSED", "40"}));
    EXPECT_EQ(replies["Nobody"], replies["Ace"]);
}

// A pilot in the ranked queue learns what it waits for: the pilots queued and the ladder's fill
// time, or, when every ranked room of the host is in a match, about when the first ends, from
// the lengths of the last ranked matches of the database.
TEST_P(AccountServiceTest, RankedQueueTellsWhatTheQueueWaitsFor) {
    ServiceFixture f(options(), GetParam());
    RankedWait wait;  // as the host's ranked rooms would tell it
    TicketDesk desk = singleTable(f.tickets);
    // Every table gets the same RankedWait, which the test edits between asks.
    desk.rankedWait = [&wait](uint64_t) { return std::optional<RankedWait>(wait); };
    // The service is rebuilt over a desk that answers rankedWait, replacing the fixture's own.
    f.service = std::make_unique<AccountService>(f.storage, desk, f.mailer, f.log, options());
    f.makeAccount("Ace", "password-1");
    const Fields login = f.ask({"ranked-login", "Ace", "password-1"});
    ASSERT_TRUE(f.tickets.claim(std::stoull(login[1]), 1, 2)) << "waiting in the queue";
    const auto queue = [&] { return f.ask({"ranked-queue", login[1], login[2]}); };
    // Fields: ranked players, fill time, wait for a running match, then the number queued.
    EXPECT_EQ(queue(), (Fields{"RANKED_QUEUE", "8", "20", "NONE", "1"}));
    wait.queued = 3;
    EXPECT_EQ(queue()[4], "3");

    const std::vector<MatchPlayer> pilots = {{"human:1", "Ace", false},
                                             {"cpu-profile:1", "CPU", true}};
    // A negative length leaves the match unfinished. A finished one gives places 1 to n and keeps
    // each rating unchanged.
    const auto play = [&](int64_t start, int64_t length) {
        const int64_t id = f.storage.startMatch("ranked", 1, start, pilots);
        if (length >= 0)
            f.storage.finishMatch(id, 1, start + length, pilots, [](const std::vector<Rating>& b) {
                std::vector<MatchOutcome> outcomes(b.size());
                for (size_t i = 0; i < b.size(); ++i)
                    outcomes[i] = {static_cast<uint32_t>(i + 1), 0, 0, b[i], b[i]};
                return outcomes;
            });
    };
    play(f.wall - 100, -1);
    EXPECT_EQ(queue()[3], "NONE") << "a match under way in one room holds up no queue";
    wait.roomsBusy = true;
    wait.busyFor = 100;
    // Every room busy, but no finished match to estimate from.
    EXPECT_EQ(queue()[3], "UNKNOWN") << "no finished match to go by";
    play(f.wall - 5000, 200);
    play(f.wall - 4000, 400);
    play(f.wall - 3000, 0);  // simulated: took no time
    // The zero-length match is left out: (200 + 400) / 2 = 300, less busyFor 100 gives 200;
    // counting it would give 100.
    EXPECT_EQ(queue()[3], "200") << "a mean of 300 s, 100 of them gone";
    wait.busyFor = 1100;
    // busyFor 1100 exceeds the 300 s mean, and the reply is 0, not negative.
    EXPECT_EQ(queue()[3], "0") << "overdue: any moment";
    wait = RankedWait{};
    accounts::RankedQueueInfo info;
    EXPECT_TRUE(accounts::parseRankedQueue(queue(), info));
    EXPECT_FALSE(info.matchUnderWay);
    EXPECT_EQ(info.fillSeconds, 20);

    // A wrong key for a valid ticket is refused.
    EXPECT_EQ(f.ask({"ranked-queue", login[1], std::string(64, 'a')}), Fields{"INVALID_TICKET"});
    f.makeAccount("Cid", "password-3");
    const Fields casual = f.ask({"login", "Cid", "password-3"});
    ASSERT_TRUE(f.tickets.claim(std::stoull(casual[1]), 3, 4));
    EXPECT_EQ(f.ask({"ranked-queue", casual[1], casual[2]}), Fields{"NOT_QUEUED"})
        << "a casual seat waits in no ranked queue";

    ServiceOptions noCpus = options();
    noCpus.rankedCpus = false;
    // With CPUs off and 6 ranked players, the fill field reads OFF.
    noCpus.rankedPlayers = 6;
    ServiceFixture g(noCpus, GetParam());
    g.makeAccount("Bob", "password-2");
    const Fields bob = g.ask({"ranked-login", "Bob", "password-2"});
    ASSERT_TRUE(g.tickets.claim(std::stoull(bob[1]), 1, 2));
    EXPECT_EQ(g.ask({"ranked-queue", bob[1], bob[2]}),
              (Fields{"RANKED_QUEUE", "6", "OFF", "NONE", "1"}));
}

TEST_P(AccountServiceTest, CodeAttemptsAreLimitedPerAddress) {
    ServiceFixture f(options(), GetParam());
    f.ask({"register", "Ace", "ace@example.org", "password-1"});
    const std::string code = f.lastCode();
    // Guesses at other codes from one address: ten a minute, then even the right code waits.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(
            f.ask({"verify", "ZZZZ-ZZZZ-ZZZ" + std::string(1, "23456789AB"[i]), "password-1"}),
            Fields{"CODE_INVALID_OR_EXPIRED"});
    // The eleventh try is refused even with the right code.
    EXPECT_EQ(f.ask({"verify", code, "password-1"}), Fields{"CODE_INVALID_OR_EXPIRED"});
    EXPECT_NE(f.logText().find("code refused (too many failures) from 192.0.2.1"),
              std::string::npos);
    f.source = "192.0.2.9";
    // From another address the code still works.
    EXPECT_EQ(f.ask({"verify", code, "password-1"}), (Fields{"EMAIL_VERIFIED", "Ace"}))
        << "another address, and the refused tries did not use up the code";
}

TEST_P(AccountServiceTest, TicketVerbsNeedTheTicketAndItsKey) {
    ServiceFixture f(options(), GetParam());
    f.makeAccount("Ace", "password-1");
    Fields login = f.ask({"login", "Ace", "password-1"});
    uint64_t ticket = std::stoull(login[1]);
    // Before a room claims the ticket, ticket verbs refuse it.
    EXPECT_EQ(f.ask({"ranked-view", login[1], login[2]}), Fields{"INVALID_TICKET"})
        << "not claimed by a room yet";
    ASSERT_TRUE(f.tickets.claim(ticket, 1, 2));

    Fields view = f.ask({"ranked-view", login[1], login[2]});
    ASSERT_EQ(view.size(), 5u);
    EXPECT_EQ(view[0], "RANKED_VIEW");
    EXPECT_NE(view[1].find("NOT RANKED YET"), std::string::npos);

    Fields delegated = f.ask({"delegate", login[1], login[2]});
    ASSERT_EQ(delegated.size(), 8u);
    EXPECT_EQ(delegated[0], "DELEGATED");
    // Each of the seven fields is "ticket:key" with a 64-character key, kind 1, and the login's
    // ticket as parent.
    for (size_t i = 1; i < 8; ++i) {
        size_t colon = delegated[i].find(':');
        ASSERT_NE(colon, std::string::npos);
        EXPECT_EQ(delegated[i].size() - colon - 1, 64u);
        std::optional<accounts::SeatGrant> seat = f.tickets.pending(std::stoull(delegated[i]));
        ASSERT_TRUE(seat);
        EXPECT_EQ(seat->kind, 1u);
        EXPECT_EQ(seat->parent, ticket);
    }
    // A second delegate fails once seven seats are out.
    EXPECT_EQ(f.ask({"delegate", login[1], login[2]}), Fields{"DELEGATION_FAILED"})
        << "seven seats per player";
    EXPECT_EQ(f.ask({"cpu-profiles", login[1], login[2]}), (Fields{"CPU_PROFILES", "0 1 2\n"}));

    std::string otherKey = login[2];
    otherKey[0] = otherKey[0] == 'a' ? 'b' : 'a';
    std::string upper = login[2];
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // A changed key character, a leading zero, a key one short, a wrong ticket, and a delegated
    // seat's own credentials must not get a RANKED_ reply.
    for (const Fields& bad : {Fields{"ranked-view", login[1], otherKey},
                              Fields{"ranked-view", "0" + login[1], login[2]},
                              Fields{"ranked-view", login[1], login[2].substr(1)},
                              Fields{"cpu-profiles", "1", login[2]},
                              Fields{"delegate", delegated[1].substr(0, delegated[1].find(':')),
                                     delegated[1].substr(delegated[1].find(':') + 1)}})
        EXPECT_NE(f.ask(bad)[0].substr(0, 7), "RANKED_") << bad[0];
}

TEST_P(AccountServiceTest, RankingLoginPagesTheSeasonBoard) {
    ServiceFixture f(options(), GetParam());
    f.makeAccount("Ace", "password-1");
    // The season the wall time falls in, counted from the options' start.
    int64_t season = seasonAt(ServiceFixture::cheap().seasonStart, f.wall);
    std::vector<MatchPlayer> players;
    // Twelve humans; player i gets mu 40 − (i − 1) and sigma 2, so P1 rates highest.
    for (int i = 1; i <= 12; ++i)
        players.push_back({"human:" + std::to_string(100 + i), "P" + std::to_string(i), false});
    int64_t match = f.storage.startMatch("ranked", season, f.wall, players);
    std::vector<MatchOutcome> outcomes(players.size());
    for (size_t i = 0; i < players.size(); ++i) {
        outcomes[i].place = static_cast<uint32_t>(i + 1);
        outcomes[i].after = {
            players[i].identity, players[i].name, false, 40.0 - i, 2, 1, 0, 0, 0, 0};
    }
    f.storage.finishMatch(match, season, f.wall, players,
                          [&](const std::vector<Rating>&) { return outcomes; });

    Fields first = f.ask({"ranking-login", "Ace", "password-1"});
    // Field 5 is the page shown and field 6 tells whether another follows; ten players fill page
    // 0.
    ASSERT_EQ(first.size(), 7u);
    EXPECT_EQ(first[0], "RANKED_VIEW");
    EXPECT_EQ(first[5], "0");
    EXPECT_EQ(first[6], "1");
    // Ratings as players read them: 1500 + 20 (mu - 3 sigma); mu 40, sigma 2 reads 2180.
    EXPECT_EQ(first[2].rfind("#1 P1 2180\thuman:101\n", 0), 0u) << first[2];
    Fields second = f.ask({"ranking-login", "Ace", "password-1", "1"});
    ASSERT_EQ(second.size(), 7u);
    EXPECT_EQ(second[5], "1");
    EXPECT_EQ(second[6], "0");
    // P11 has mu 30: 1500 + 20 × (30 − 6) = 1980; P12 has mu 29: 1960.
    EXPECT_EQ(second[2], "#11 P11 1980\thuman:111\n#12 P12 1960\thuman:112\n");
    EXPECT_NE(second[4].find("1 P1\thuman:101\n"), std::string::npos) << second[4];
    // A page number with a leading zero is refused.
    EXPECT_EQ(f.ask({"ranking-login", "Ace", "password-1", "01"}), Fields{"INVALID_REQUEST"});
    EXPECT_EQ(f.ask({"ranking-login", "Ace", "wrong-password"}), Fields{"LOGIN_FAILED"});
}

TEST_P(AccountServiceTest, MalformedRequestsGetAPlainRefusal) {
    ServiceFixture f(options(), GetParam());
    // Empty, too few or too many fields, an unknown verb and an upper-case verb all get the
    // one-field refusal.
    for (const Fields& bad :
         {Fields{}, Fields{"login"}, Fields{"login", "a", "b", "c"}, Fields{"nonsense", "a"},
          Fields{"LOGIN", "a", "b"}, Fields{"register", "a", "b"}, Fields{"ranked-view", "1"}}) {
        Fields reply = f.ask(bad);
        ASSERT_EQ(reply.size(), 1u);
        EXPECT_EQ(reply[0], "INVALID_REQUEST");
    }
}

TEST_P(AccountServiceTest, AFailingMailCommandGivesMailUnavailableAndKeepsTheNameFree) {
    ServiceFixture f(options(), GetParam());
    // The mail command always fails, so register answers MAIL_UNAVAILABLE and stores no account.
    Mailer broken("/bin/false", "", "host@example.org", f.log);
    AccountService service(f.storage, f.tickets, broken, f.log, ServiceFixture::cheap());
    Request request{{"register", "Ace", "ace@example.org", "password-1"}, "192.0.2.1", f.wall, 0};
    EXPECT_EQ(service.handle(request), Fields{"MAIL_UNAVAILABLE"});
    EXPECT_FALSE(f.storage.accountByName("Ace"));
    // The fixture's working mailer then registers the same name.
    EXPECT_EQ(f.ask({"register", "Ace", "ace@example.org", "password-1"}),
              Fields{"IF_ELIGIBLE_CHECK_EMAIL"});
    EXPECT_TRUE(f.storage.accountByName("Ace"));
}

TEST_P(AccountServiceTest, TheLogNamesEventsButNoSecret) {
    ServiceFixture f(options(), GetParam());
    f.ask({"register", "Ace", "ace@example.org", "first-secret-pw"});
    std::string code = f.lastCode();
    f.ask({"verify", code, "second-secret-pw"});
    f.ask({"login", "Ace", "wrong-secret-pw"});
    Fields login = f.ask({"login", "Ace", "second-secret-pw"});
    ASSERT_EQ(login[0], "AUTHENTICATED");
    // 1000 s of clock keeps the export mail clear of the mail limit.
    f.clock += 1000;
    ASSERT_EQ(f.ask({"export-account", "Ace", "second-secret-pw"}), Fields{"EXPORT_MAILED"});
    ASSERT_EQ(f.ask({"delete-account", "Ace", "second-secret-pw"}), Fields{"ACCOUNT_DELETED"});
    std::string log = f.logText();
    EXPECT_NE(log.find("registered Ace from 192.0.2.1"), std::string::npos);
    EXPECT_NE(log.find("login failed for Ace from 192.0.2.1"), std::string::npos);
    EXPECT_NE(log.find("login ok for Ace from 192.0.2.1"), std::string::npos);
    // The secrets include the code's middle group, the ticket, its key and the address.
    for (const std::string& secret :
         {std::string("first-secret-pw"), std::string("second-secret-pw"),
          std::string("wrong-secret-pw"), code, code.substr(5, 4), login[1], login[2],
          std::string("ace@example.org")})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    // One line per event: the time, the text, then a stable event word and its fields.
    static const std::regex shape(
        R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ [^\n]* event=[a-z_]+( [a-z_]+=("[^"]*"|[^ "=]+))*)");
    std::istringstream lines(log);
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count)
        EXPECT_TRUE(std::regex_match(line, shape)) << line;
    // Register, verify, two logins, export and delete give at least six lines.
    EXPECT_GE(count, 6);
}

}  // namespace
}  // namespace vs3::host
