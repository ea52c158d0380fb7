#include "host/service.hpp"

#include <gtest/gtest.h>

#include "host/seasons.hpp"
#include "net/keys.hpp"
#include "service_fixture.hpp"

namespace vs3::host {
namespace {

using Fields = std::vector<std::string>;

// Every test runs on both storage engines.
class AccountServiceTest : public testing::TestWithParam<Backend> {
  protected:
    void SetUp() override { VS3_NEED_BACKEND(); }
    ServiceOptions options() const { return ServiceFixture::cheap(); }
};
VS3_BOTH_BACKENDS(AccountServiceTest);

TEST_P(AccountServiceTest, RegisterVerifyAndLogIn) {
    ServiceFixture f(options(), GetParam());
    EXPECT_EQ(f.ask({"register", "Ace", "ace@example.org", "first-password"}),
              Fields{"IF_ELIGIBLE_CHECK_EMAIL"});
    std::string code = f.lastCode();
    ASSERT_FALSE(code.empty());
    EXPECT_EQ(f.ask({"login", "Ace", "first-password"}), Fields{"VERIFY_EMAIL_FIRST"});
    EXPECT_EQ(f.ask({"verify", code, "short"}), Fields{"INVALID_VERIFICATION_PASSWORD"});
    EXPECT_EQ(f.ask({"verify", code, "chosen-password"}), (Fields{"EMAIL_VERIFIED", "Ace"}));
    EXPECT_EQ(f.ask({"verify", code, "chosen-password"}), Fields{"CODE_INVALID_OR_EXPIRED"});
    EXPECT_EQ(f.ask({"login", "Ace", "first-password"}), Fields{"LOGIN_FAILED"})
        << "the password chosen at verification counts";

    Fields reply = f.ask({"login", "ace", "chosen-password"});
    ASSERT_EQ(reply.size(), 3u);
    EXPECT_EQ(reply[0], "AUTHENTICATED");
    EXPECT_NE(reply[1], "0");
    EXPECT_EQ(reply[2].size(), 64u);
    EXPECT_EQ(reply[2].find_first_not_of("0123456789abcdef"), std::string::npos);
    std::optional<accounts::SeatGrant> grant = f.tickets.pending(std::stoull(reply[1]));
    ASSERT_TRUE(grant);
    EXPECT_EQ(grant->name, "Ace");
    EXPECT_FALSE(grant->ranked);
    EXPECT_EQ(grant->key, net::rootKey(reply[2]));

    Fields ranked = f.ask({"ranked-login", "Ace", "chosen-password"});
    ASSERT_EQ(ranked.size(), 4u);
    EXPECT_EQ(ranked[3], "34572");
    EXPECT_TRUE(f.tickets.pending(std::stoull(ranked[1]))->ranked);
}

TEST_P(AccountServiceTest, RegistrationRulesAndNoEnumeration) {
    ServiceFixture f(options(), GetParam());
    f.makeAccount("Ace", "password-1");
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
        f.clock += 200;  // keep clear of the mail limit
        EXPECT_EQ(f.ask(c.request), c.reply) << c.request[1];
        EXPECT_EQ(!f.lastCode().empty(), c.mails) << c.request[1];
    }
}

TEST_P(AccountServiceTest, ResetChangesThePasswordAndRevokesTickets) {
    ServiceFixture f(options(), GetParam());
    f.makeAccount("Ace", "old-password");
    Fields login = f.ask({"login", "Ace", "old-password"});
    ASSERT_EQ(login[0], "AUTHENTICATED");
    uint64_t ticket = std::stoull(login[1]);
    ASSERT_TRUE(f.tickets.claim(ticket, 1, 2));

    EXPECT_EQ(f.ask({"recover", "Ace", "ACE@example.org"}), Fields{"IF_ELIGIBLE_CHECK_EMAIL"});
    std::string code = f.lastCode();
    EXPECT_EQ(f.ask({"reset", code, "short"}), Fields{"INVALID_RESET"});
    EXPECT_EQ(f.ask({"verify", code, "new-password"}), Fields{"CODE_INVALID_OR_EXPIRED"})
        << "a reset code does not verify";
    EXPECT_EQ(f.ask({"reset", code, "new-password"}), (Fields{"PASSWORD_CHANGED", "Ace"}));
    EXPECT_FALSE(f.tickets.active(ticket)) << "the old session is over";
    EXPECT_EQ(f.ask({"login", "Ace", "old-password"}), Fields{"LOGIN_FAILED"});
    EXPECT_EQ(f.ask({"login", "Ace", "new-password"})[0], "AUTHENTICATED")
        << "tickets follow the raised epoch";
    EXPECT_EQ(f.storage.accountByName("Ace")->epoch, 1);
}

TEST_P(AccountServiceTest, CodesExpireAfterFifteenMinutesAndFiveAttempts) {
    ServiceFixture f(options(), GetParam());
    f.ask({"register", "Ace", "ace@example.org", "password-1"});
    std::string code = f.lastCode();
    f.wall += 901;
    EXPECT_EQ(f.ask({"verify", code, "password-1"}), Fields{"CODE_INVALID_OR_EXPIRED"});
    f.wall -= 901;
    EXPECT_EQ(f.ask({"verify", code, "password-1"}), Fields{"CODE_INVALID_OR_EXPIRED"})
        << "an expired code is gone";

    f.clock += 700;
    EXPECT_EQ(f.ask({"resend", "Ace", "password-1"}), Fields{"IF_ELIGIBLE_CHECK_EMAIL"});
    code = f.lastCode();
    ASSERT_FALSE(code.empty());
    std::string wrong = code;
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
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(f.ask({"login", "Ace", "guess-" + std::to_string(i)}), Fields{"LOGIN_FAILED"});
    EXPECT_EQ(f.ask({"login", "Ace", "password-1"}), Fields{"LOGIN_FAILED"})
        << "limited: the right password is not even checked";
    f.source = "192.0.2.2";
    EXPECT_EQ(f.ask({"login", "Ace", "password-1"}), Fields{"LOGIN_FAILED"}) << "per account";
    EXPECT_EQ(f.ask({"login", "Bob", "password-2"})[0], "AUTHENTICATED");
    f.source = "192.0.2.1";
    EXPECT_EQ(f.ask({"login", "Bob", "password-2"}), Fields{"LOGIN_FAILED"}) << "per address";
    f.wall += 61;
    EXPECT_EQ(f.ask({"login", "Ace", "password-1"})[0], "AUTHENTICATED") << "a minute later";
    EXPECT_NE(f.logText().find("login refused (too many failures) for Ace from 192.0.2.1"),
              std::string::npos);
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
    EXPECT_EQ(f.ask({"verify", code, "password-1"}), Fields{"CODE_INVALID_OR_EXPIRED"});
    EXPECT_NE(f.logText().find("code refused (too many failures) from 192.0.2.1"),
              std::string::npos);
    f.source = "192.0.2.9";
    EXPECT_EQ(f.ask({"verify", code, "password-1"}), (Fields{"EMAIL_VERIFIED", "Ace"}))
        << "another address, and the refused tries did not use up the code";
}

TEST_P(AccountServiceTest, TicketVerbsNeedTheTicketAndItsKey) {
    ServiceFixture f(options(), GetParam());
    f.makeAccount("Ace", "password-1");
    Fields login = f.ask({"login", "Ace", "password-1"});
    uint64_t ticket = std::stoull(login[1]);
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
    for (size_t i = 1; i < 8; ++i) {
        size_t colon = delegated[i].find(':');
        ASSERT_NE(colon, std::string::npos);
        EXPECT_EQ(delegated[i].size() - colon - 1, 64u);
        std::optional<accounts::SeatGrant> seat = f.tickets.pending(std::stoull(delegated[i]));
        ASSERT_TRUE(seat);
        EXPECT_EQ(seat->kind, 1u);
        EXPECT_EQ(seat->parent, ticket);
    }
    EXPECT_EQ(f.ask({"delegate", login[1], login[2]}), Fields{"DELEGATION_FAILED"})
        << "seven seats per player";
    EXPECT_EQ(f.ask({"cpu-profiles", login[1], login[2]}), (Fields{"CPU_PROFILES", "0 1 2\n"}));

    std::string otherKey = login[2];
    otherKey[0] = otherKey[0] == 'a' ? 'b' : 'a';
    std::string upper = login[2];
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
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
    int64_t season = seasonAt(ServiceFixture::cheap().seasonStart, f.wall);
    std::vector<MatchPlayer> players;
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
    ASSERT_EQ(first.size(), 7u);
    EXPECT_EQ(first[0], "RANKED_VIEW");
    EXPECT_EQ(first[5], "0");
    EXPECT_EQ(first[6], "1");
    EXPECT_EQ(first[2].rfind("#1 P1 3400\thuman:101\n", 0), 0u) << first[2];
    Fields second = f.ask({"ranking-login", "Ace", "password-1", "1"});
    ASSERT_EQ(second.size(), 7u);
    EXPECT_EQ(second[5], "1");
    EXPECT_EQ(second[6], "0");
    EXPECT_EQ(second[2], "#11 P11 2400\thuman:111\n#12 P12 2300\thuman:112\n");
    EXPECT_NE(second[4].find("1 P1\thuman:101\n"), std::string::npos) << second[4];
    EXPECT_EQ(f.ask({"ranking-login", "Ace", "password-1", "01"}), Fields{"INVALID_REQUEST"});
    EXPECT_EQ(f.ask({"ranking-login", "Ace", "wrong-password"}), Fields{"LOGIN_FAILED"});
}

TEST_P(AccountServiceTest, MalformedRequestsGetAPlainRefusal) {
    ServiceFixture f(options(), GetParam());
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
    Mailer broken("/bin/false", "", "host@example.org", f.log);
    AccountService service(f.storage, f.tickets, broken, f.log, ServiceFixture::cheap());
    Request request{{"register", "Ace", "ace@example.org", "password-1"}, "192.0.2.1", f.wall, 0};
    EXPECT_EQ(service.handle(request), Fields{"MAIL_UNAVAILABLE"});
    EXPECT_FALSE(f.storage.accountByName("Ace"));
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
    std::string log = f.logText();
    EXPECT_NE(log.find("registered Ace from 192.0.2.1"), std::string::npos);
    EXPECT_NE(log.find("login failed for Ace from 192.0.2.1"), std::string::npos);
    EXPECT_NE(log.find("login ok for Ace from 192.0.2.1"), std::string::npos);
    for (const std::string& secret :
         {std::string("first-secret-pw"), std::string("second-secret-pw"),
          std::string("wrong-secret-pw"), code, code.substr(5, 4), login[1], login[2]})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

}  // namespace
}  // namespace vs3::host
