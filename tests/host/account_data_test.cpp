// A player's own data through the account service: a banned player's login, deleting one's
// account, and the export mailed as an attachment.
#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "host/accounts/account_service.hpp"
#include "host/accounts/moderation.hpp"
#include "service_fixture.hpp"

namespace vs3::host {
namespace {

using Fields = std::vector<std::string>;

// Parameterised by Backend: ServiceFixture is built from GetParam(), so each test below runs once
// for every Backend value VS3_BOTH_BACKENDS instantiates it with.
class AccountDataTest : public testing::TestWithParam<Backend> {
  protected:
    void SetUp() override { VS3_NEED_BACKEND(); }
};
VS3_BOTH_BACKENDS(AccountDataTest);

// The mails of the outbox that carry an attachment, each taken out.
std::vector<std::string> takeExports(const std::filesystem::path& folder) {
    // Only .eml files whose text has an attachment disposition are taken; every other mail stays
    // in the folder.
    std::vector<std::string> mails;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".eml") continue;
        std::ifstream in(entry.path());
        std::string text((std::istreambuf_iterator<char>(in)), {});
        if (text.find("Content-Disposition: attachment") == std::string::npos) continue;
        // Each taken mail is removed, so a later call returns only mails sent since; the tests
        // rely on this to show that a refused export mailed nothing.
        std::filesystem::remove(entry.path());
        mails.push_back(text);
    }
    return mails;
}

// Decodes the base64 body after the first base64 transfer-encoding header, line by line, and
// returns it as text; a mail without that header, or a line EVP_DecodeBlock rejects, gives an
// empty string.
std::string attachment(const std::string& mail) {
    const size_t start = mail.find("Content-Transfer-Encoding: base64\n\n");
    if (start == std::string::npos) return {};
    std::string text;
    // 35 is the length of the searched header with its two newlines, so decoding starts on the
    // first body line.
    std::istringstream lines(mail.substr(start + 35));
    // Reading ends at the first line that opens with the MIME boundary marker "--", or at the end
    // of the mail.
    for (std::string line; std::getline(lines, line) && !line.starts_with("--");) {
        // Each line is decoded on its own into this buffer, so one line may decode to at most 80
        // bytes.
        unsigned char out[80];
        const int n = EVP_DecodeBlock(out, reinterpret_cast<const unsigned char*>(line.data()),
                                      static_cast<int>(line.size()));
        if (n < 0) return {};
        size_t length = static_cast<size_t>(n);
        // EVP_DecodeBlock counts padding as decoded zero bytes, so each '=' among the last two
        // characters takes one byte off: "QUI=" decodes to 3 bytes, and its one '=' leaves the 2
        // bytes "AB".
        length -= static_cast<size_t>(std::count(line.end() - 2, line.end(), '='));
        text.append(reinterpret_cast<const char*>(out), length);
    }
    return text;
}

// A ban shows only to someone who knows the password, export stays open to a banned player, and
// the ban lapses once the wall clock passes its end.
TEST_P(AccountDataTest, ABannedPlayerHearsItOnlyWithTheRightPassword) {
    ServiceFixture f(ServiceFixture::cheap(), GetParam());
    f.makeAccount("Ace", "password-1");
    const int64_t id = f.storage.accountByName("Ace")->id;
    // The ban runs from f.wall for 86,400 seconds, one day.
    f.storage.banAccount(id, f.wall, f.wall + 86'400, "cheating");
    // Each of these verbs checks the password before the ban: a wrong one gets the ordinary
    // failure and the right one gets the suspension.
    for (const char* verb : {"login", "ranked-login", "ranking-login", "delete-account"}) {
        SCOPED_TRACE(verb);
        EXPECT_EQ(f.ask({verb, "Ace", "wrong-password"}), Fields{"LOGIN_FAILED"})
            << "a wrong password hears what it always hears";
        EXPECT_EQ(f.ask({verb, "Ace", "password-1"}), Fields{"ACCOUNT_SUSPENDED"});
    }
    EXPECT_EQ(f.ask({"profile-login", "Ace", "password-1", "self"}), Fields{"ACCOUNT_SUSPENDED"});
    EXPECT_EQ(f.ask({"export-account", "Ace", "password-1"}), Fields{"EXPORT_MAILED"})
        << "a suspended player may still have their data";
    // delete-account was among the verbs answered ACCOUNT_SUSPENDED above, so the account must
    // still exist.
    EXPECT_TRUE(f.storage.accountByName("Ace")) << "deleting cannot undo a ban";
    const std::string log = f.logText();
    EXPECT_NE(log.find("event=login_banned user=Ace address=192.0.2.1 reason=cheating"),
              std::string::npos)
        << log;

    f.wall += 86'400;  // the ban is over
    EXPECT_EQ(f.ask({"login", "Ace", "password-1"})[0], "AUTHENTICATED");
}

// Besides deleting: a refused deletion deletes nothing, the live ticket ends with a farewell, the
// old row keeps its id under anonymousName, and a new account can take the name.
TEST_P(AccountDataTest, DeletingOnesAccountSignsOutFreesTheNameAndKeepsTheMatches) {
    ServiceFixture f(ServiceFixture::cheap(), GetParam());
    f.makeAccount("Ace", "password-1");
    const int64_t id = f.storage.accountByName("Ace")->id;
    Fields login = f.ask({"login", "Ace", "password-1"});
    ASSERT_EQ(login[0], "AUTHENTICATED");
    const uint64_t ticket = std::stoull(login[1]);
    // The login's ticket is claimed here so the deletion has a ticket in use to end; it is checked
    // inactive right after.
    ASSERT_TRUE(f.tickets.claim(ticket, 1, 2));
    const std::vector<MatchPlayer> players = {{"human:" + std::to_string(id), "Ace", false}};
    // A match is started and never finished; its participants are read again after the deletion.
    const int64_t match = f.storage.startMatch("ranked", 1, f.wall, players);

    // Each refusal must leave the account in place: a wrong field count gives INVALID_REQUEST,
    // while a 65-character password is answered like any wrong one, LOGIN_FAILED.
    struct Case {
        Fields request;
        Fields reply;
    } refused[] = {
        {{"delete-account", "Ace", "wrong-password"}, {"LOGIN_FAILED"}},
        {{"delete-account", "Nobody", "password-1"}, {"LOGIN_FAILED"}},
        {{"delete-account", "Ace"}, {"INVALID_REQUEST"}},
        {{"delete-account", "Ace", "password-1", "extra"}, {"INVALID_REQUEST"}},
        {{"delete-account", "Ace", std::string(65, 'p')}, {"LOGIN_FAILED"}},
        {{"export-account", "Ace"}, {"INVALID_REQUEST"}},
    };
    for (const Case& c : refused)
        EXPECT_EQ(f.ask(c.request), c.reply) << c.request.size() << " " << c.request[1];
    ASSERT_TRUE(f.storage.accountByName("Ace")) << "nothing was deleted";

    EXPECT_EQ(f.ask({"delete-account", "Ace", "password-1"}), Fields{"ACCOUNT_DELETED"});
    EXPECT_FALSE(f.tickets.active(ticket)) << "signed out at once";
    EXPECT_EQ(f.tickets.farewell(ticket), "ACCOUNT DELETED");
    EXPECT_EQ(f.ask({"login", "Ace", "password-1"}), Fields{"LOGIN_FAILED"});
    EXPECT_EQ(f.storage.matchParticipants(match).size(), 0u) << "unfinished, as before";
    // The row survives under anonymousName and keeps its id, so accountById still finds it.
    EXPECT_EQ(f.storage.accountById(id)->name, anonymousName);

    f.clock += 1000;
    // Registering the freed name must give a new row; the deleted one's id is not handed out
    // again.
    f.makeAccount("Ace", "password-2");
    ASSERT_TRUE(f.storage.accountByName("Ace"));
    EXPECT_NE(f.storage.accountByName("Ace")->id, id) << "a new pilot under the freed name";
    EXPECT_NE(f.logText().find("event=account_deleted user=Ace"), std::string::npos);
}

// Only a correct password with a verified address gets a mail; the attachment holds the player's
// own fields, ratings and matches, and nothing of the other pilot or of the password.
TEST_P(AccountDataTest, TheExportIsMailedAsATextAttachmentToTheVerifiedAddress) {
    ServiceFixture f(ServiceFixture::cheap(), GetParam());
    f.makeAccount("Ace", "password-1");
    f.makeAccount("Bob", "password-2");
    const int64_t ace = f.storage.accountByName("Ace")->id;
    const int64_t bob = f.storage.accountByName("Bob")->id;
    const std::vector<MatchPlayer> players = {{"human:" + std::to_string(ace), "Ace", false},
                                              {"human:" + std::to_string(bob), "Bob", false}};
    const int64_t match = f.storage.startMatch("ranked", 1, f.wall, players);
    // The outcome function gives places 1 and 2 in the order of the players and copies each rating
    // unchanged except that matches becomes 1, so both pilots have a finished match in their data.
    ASSERT_TRUE(f.storage.finishMatch(match, 1, f.wall + 60, players, [](const auto& before) {
        std::vector<MatchOutcome> out(before.size());
        for (size_t i = 0; i < out.size(); ++i) {
            out[i].place = static_cast<uint32_t>(i + 1);
            out[i].before = out[i].after = before[i];
            out[i].after.matches = 1;
        }
        return out;
    }));

    EXPECT_EQ(f.ask({"export-account", "Ace", "wrong-password"}), Fields{"LOGIN_FAILED"});
    // The wrong password must not have mailed anything.
    EXPECT_TRUE(takeExports(f.folder.path).empty());
    f.clock += 1000;
    EXPECT_EQ(f.ask({"export-account", "Ace", "password-1"}), Fields{"EXPORT_MAILED"});
    const std::vector<std::string> mails = takeExports(f.folder.path);
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_NE(mails[0].find("To: <Ace@example.org>"), std::string::npos);
    EXPECT_NE(mails[0].find("Content-Type: multipart/mixed"), std::string::npos);
    EXPECT_NE(mails[0].find("filename=\"vamor-skarvens-account.txt\""), std::string::npos);
    const std::string data = attachment(mails[0]);
    // The padded labels are matched with their spaces, so the text's column layout is checked too;
    // the match id must be followed by a space, so a longer number that merely starts with it does
    // not count.
    for (const std::string& part :
         {std::string("name:            Ace"), std::string("e-mail:          Ace@example.org"),
          std::string("human:" + std::to_string(ace)), std::string("RATINGS"),
          std::string("MATCHES"), std::to_string(match) + " "})
        EXPECT_NE(data.find(part), std::string::npos) << part << "\n" << data;
    EXPECT_EQ(data.find("Bob"), std::string::npos) << "other pilots are not the player's data";
    EXPECT_EQ(data.find("password-1"), std::string::npos);
    // The stored hash must not appear either.
    EXPECT_EQ(data.find(f.storage.accountById(ace)->passwordHash), std::string::npos);

    // An address never verified may not be the player's: no data goes there.
    f.clock += 1000;
    // Cid registers, but the code is never sent back through verify, so the address stays
    // unverified.
    f.ask({"register", "Cid", "cid@example.org", "password-3"});
    f.lastCode();
    f.clock += 1000;
    EXPECT_EQ(f.ask({"export-account", "Cid", "password-3"}), Fields{"VERIFY_EMAIL_FIRST"});
    EXPECT_TRUE(takeExports(f.folder.path).empty());

    // /bin/false exits with failure, so sending through this mailer fails; a second service over
    // the same storage and tickets uses it.
    Mailer broken("/bin/false", "", "host@example.org", f.log);
    AccountService service(f.storage, f.tickets, broken, f.log, ServiceFixture::cheap());
    // The request is built directly rather than through f.ask; Ace's address is verified, so the
    // mail is the only step left to fail.
    EXPECT_EQ(service.handle({{"export-account", "Ace", "password-1"}, "192.0.2.9", f.wall, 0}),
              Fields{"MAIL_UNAVAILABLE"});
}

// The name that rename refuses as what deleted pilots are called cannot be registered: the reply
// is the one any registration gets, but no account is made and no code is mailed.
TEST_P(AccountDataTest, NobodyMayRegisterTheNameOfDeletedPilots) {
    ServiceFixture f(ServiceFixture::cheap(), GetParam());
    EXPECT_EQ(f.ask({"register", "Deleted Pilot", "x@example.org", "password-1"}),
              Fields{"IF_ELIGIBLE_CHECK_EMAIL"});
    EXPECT_FALSE(f.storage.accountByName("Deleted Pilot"));
    EXPECT_TRUE(f.lastCode().empty());
}

}  // namespace
}  // namespace vs3::host
