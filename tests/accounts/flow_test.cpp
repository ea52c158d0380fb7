/*
 * Checks the account form's helpers against tables of expected results. These cover how a step and
 * status word choose the next step, focus and message, and how known words become sentences. Also
 * covered are how a whole reply, including a paused login's seconds, is read, which screen area a
 * click hits at each step and while busy, and that a moved-from RememberedLogin keeps no secret.
 * Each row runs under SCOPED_TRACE, so a failure names the row that caused it.
 */
#include "accounts/flow.hpp"

#include <gtest/gtest.h>

namespace vs3::accounts {
namespace {

// Rows pin the status table entry by entry; one word can lead to different places depending on the
// current step, as IF_ELIGIBLE_CHECK_EMAIL moves steps 1 and 5 to 2 but step 3 to 4.
TEST(AccountNextStep, FollowsTheStatusTable) {
    struct Case {
        int step;
        const char* status;
        int next, focus;
        const char* message;
    };
    const char* checkCode = "CHECK EMAIL - PASTE THE CODE AND ENTER YOUR PASSWORD AGAIN.";
    const char* mail = "EMAIL SERVICE UNAVAILABLE - PLEASE TRY AGAIN LATER.";
    const char* eligible =
        "IF THE ACCOUNT IS ELIGIBLE, A CODE IS IN YOUR EMAIL [IF_ELIGIBLE_CHECK_EMAIL]";
    // Unknown words keep the step, focus field 1 where shown, and are echoed in brackets; the
    // lowercase login_failed row shows that words match case-sensitively.
    const Case cases[] = {
        {1, "IF_ELIGIBLE_CHECK_EMAIL", 2, 4, checkCode},
        {5, "IF_ELIGIBLE_CHECK_EMAIL", 2, 4, checkCode},
        {3, "IF_ELIGIBLE_CHECK_EMAIL", 4, 4, "CHECK EMAIL - ENTER RESET CODE AND A NEW PASSWORD."},
        // Steps 0, 2 and 4 fall through to the last row: a sentence with the word, step kept.
        {0, "IF_ELIGIBLE_CHECK_EMAIL", 0, 1, eligible},
        {2, "IF_ELIGIBLE_CHECK_EMAIL", 2, 4, eligible},
        {4, "IF_ELIGIBLE_CHECK_EMAIL", 4, 4, eligible},
        {0, "VERIFY_EMAIL_FIRST", 2, 4, "VERIFY EMAIL - ENTER THE CODE AND YOUR PASSWORD."},
        {4, "PASSWORD_CHANGED", 0, 2, "PASSWORD CHANGED - LOG IN WITH YOUR NEW PASSWORD."},
        {2, "EMAIL_VERIFIED", 0, 2, "EMAIL VERIFIED - ENTER YOUR PASSWORD TO LOG IN."},
        {2, "INVALID_VERIFICATION_PASSWORD", 2, 2,
         "ENTER YOUR PASSWORD OF 8-64 CHARACTERS, THEN THE CODE."},
        {1, "INVALID_REGISTRATION", 1, 1, "ENTER USERNAME, EMAIL AND PASSWORD OF 8-64 CHARACTERS."},
        {4, "CODE_INVALID_OR_EXPIRED", 4, 4,
         "CODE INVALID OR EXPIRED - CHECK CODE OR REQUEST A NEW ONE."},
        {0, "LOGIN_FAILED", 0, 2, "CHECK USERNAME AND PASSWORD, THEN TRY AGAIN."},
        {5, "LOGIN_FAILED", 5, 2, "CHECK USERNAME AND PASSWORD, THEN TRY AGAIN."},
        {0, "MAIL_UNAVAILABLE", 0, 1, mail},
        {1, "MAIL_UNAVAILABLE", 1, 1, mail},
        {2, "MAIL_UNAVAILABLE", 2, 4, mail},
        {3, "MAIL_UNAVAILABLE", 3, 3, mail},
        {4, "MAIL_UNAVAILABLE", 4, 4, mail},
        {5, "MAIL_UNAVAILABLE", 5, 1, mail},
        {3, "INVALID_RESET", 4, 4, "CHECK RESET CODE AND ENTER A PASSWORD OF 8-64 CHARACTERS."},
        {0, "LOGIN_PAUSED", 0, 2, "TOO MANY FAILED LOGINS - LOGIN PAUSED, TRY AGAIN IN A MINUTE."},
        {3, "CONNECTION_FAILED", 3, 3,
         "NO ACCOUNT SERVICE AT THIS ADDRESS, OR ITS PIN DIFFERS [CONNECTION_FAILED]"},
        {1, "", 1, 1, "UNEXPECTED REPLY FROM THE SERVER []"},
        {0, "login_failed", 0, 1, "UNEXPECTED REPLY FROM THE SERVER [login_failed]"},
        // Moderation and the player's own data.
        {0, "ACCOUNT_SUSPENDED", 0, 2, "ACCOUNT SUSPENDED BY THE SERVER ADMIN."},
        {6, "ACCOUNT_SUSPENDED", 6, 2, "ACCOUNT SUSPENDED BY THE SERVER ADMIN."},
        {6, "ACCOUNT_DELETED", 0, 1, "ACCOUNT DELETED - ITS DATA IS GONE AND ITS NAME IS FREE."},
        {6, "EXPORT_MAILED", 6, 2, "CHECK EMAIL - YOUR DATA IS ATTACHED AS A TEXT FILE."},
        {6, "MAIL_UNAVAILABLE", 6, 1, mail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.step) + " " + c.status);
        // The result unpacks in the order step, focus, message.
        auto [step, focus, message] = accountNextStep(c.step, c.status);
        EXPECT_EQ(step, c.next);
        EXPECT_EQ(focus, c.focus);
        EXPECT_EQ(message, c.message);
    }
}

// Raw status words on the form read as sentences, each short enough for the message line and
// keeping the word for support.
TEST(AccountNextStep, EveryKnownWordIsASentenceThatFits) {
    for (const char* word :
         {"CONNECTION_FAILED", "EMPTY RESPONSE", "INVALID_REQUEST", "SERVICE_UNAVAILABLE",
          "SERVER_FULL", "ALREADY_IN_MATCH", "RANKED_UNAVAILABLE", "INVALID_TICKET", "SERVER FULL",
          "HUMAN PRIORITY", "RANKED QUEUE FULL", "WRONG GAME MODE", "RANKED USES SERVER CPUS",
          "SERVER CONNECTION LOST", "CONNECTION TIMED OUT", "CANNOT RESOLVE SERVER",
          "SERVER NOT ACKNOWLEDGING INPUT"}) {
        // Each known word's sentence ends with the word in brackets, fits in 84 characters, and is
        // what accountNextStep shows at step 0.
        const std::string sentence = statusSentence(word);
        EXPECT_TRUE(sentence.ends_with(std::string(" [") + word + "]")) << sentence;
        EXPECT_LE(sentence.size(), 84u) << sentence;
        EXPECT_EQ(accountNextStep(0, word).message, sentence);
    }
    // A word outside the known list gets no sentence from statusSentence.
    EXPECT_EQ(statusSentence("SOMETHING_NEW"), "");
    // A 50-character unknown word is cut to its first 40 inside the brackets.
    EXPECT_EQ(accountNextStep(0, std::string(50, 'W')).message,
              "UNEXPECTED REPLY FROM THE SERVER [" + std::string(40, 'W') + "]");
}

// The seconds appear only for the values these rows accept, 42 and 3600; zero, a leading zero,
// 3601, non-digits or a missing number fall back to the general sentence. Every row keeps step 0.
TEST(AccountNextStep, APausedLoginSaysForHowLong) {
    const struct {
        std::vector<std::string> reply;
        const char* message;
    } cases[] = {
        {{"LOGIN_PAUSED", "42"}, "TOO MANY FAILED LOGINS - LOGIN PAUSED, TRY AGAIN IN 42 S."},
        {{"LOGIN_PAUSED", "3600"}, "TOO MANY FAILED LOGINS - LOGIN PAUSED, TRY AGAIN IN 3600 S."},
        // A number the host would never send leaves the general sentence.
        {{"LOGIN_PAUSED", "0"}, "TOO MANY FAILED LOGINS - LOGIN PAUSED, TRY AGAIN IN A MINUTE."},
        {{"LOGIN_PAUSED", "042"}, "TOO MANY FAILED LOGINS - LOGIN PAUSED, TRY AGAIN IN A MINUTE."},
        {{"LOGIN_PAUSED", "3601"}, "TOO MANY FAILED LOGINS - LOGIN PAUSED, TRY AGAIN IN A MINUTE."},
        {{"LOGIN_PAUSED", "4x"}, "TOO MANY FAILED LOGINS - LOGIN PAUSED, TRY AGAIN IN A MINUTE."},
        {{"LOGIN_PAUSED"}, "TOO MANY FAILED LOGINS - LOGIN PAUSED, TRY AGAIN IN A MINUTE."},
        {{"LOGIN_FAILED", "42"}, "CHECK USERNAME AND PASSWORD, THEN TRY AGAIN."},
        {{}, "THE ACCOUNT SERVICE SENT AN EMPTY REPLY - TRY AGAIN [EMPTY RESPONSE]"},
    };
    for (const auto& c : cases) {
        // An empty reply gives the EMPTY RESPONSE sentence rather than the unexpected-reply one.
        const AccountNextStep next = accountReplyStep(0, c.reply);
        EXPECT_EQ(next.message, c.message);
        EXPECT_EQ(next.step, 0);
    }
    // A paused login focuses field 2.
    EXPECT_EQ(accountReplyStep(0, {"LOGIN_PAUSED", "42"}).focus, 2);
}

// Edge rows check half-open bounds: at step 0 area 0 takes x 45 and 1224.9 and y 171.9, while x
// 1225, x 44.9 and y 172 miss.
TEST(AccountClickAction, AreasByStepAndBusy) {
    struct Case {
        int step;
        float x, y;
        bool busy;
        int action;
    };
    // The same point can mean different actions by step: (600, 200) is 1 at steps 0 and 6 but
    // nothing at 2; (600, 300) is 2 at step 2 but nothing at 3.
    const Case cases[] = {
        {0, 45, 100, false, 0},
        {0, 1224.9f, 171.9f, false, 0},
        {0, 1225, 120, false, -1},
        {0, 44.9f, 120, false, -1},
        {0, 600, 172, false, -1},
        {0, 600, 200, false, 1},
        {2, 600, 200, false, -1},
        {3, 600, 300, false, -1},
        {2, 600, 300, false, 2},
        {3, 600, 350, false, 3},
        {0, 600, 350, false, -1},
        {4, 600, 450, false, 4},
        {1, 600, 450, false, -1},
        {5, 50, 540, false, 10},
        {5, 240, 540, false, -1},
        {0, 243, 540, false, 11},
        {0, 500, 540, false, 12},
        {0, 700, 540, false, 13},
        {0, 900, 540, false, 14},
        {0, 1100, 540, false, 15},
        {0, 100, 590, false, 20},
        {0, 500, 590, false, 21},
        {0, 800, 590, false, 22},
        {0, 100, 510, false, 23},
        {0, 600, 510, false, 24},
        {0, 585, 510, false, -1},
        {0, 600, 680, false, 25},
        {0, 600, 700, false, -1},
        {0, 1000, 590, false, -1},
        // MY DATA at the top right in every step; in it, the user name and password.
        {0, 905, 30, false, 26},
        {5, 1224.9f, 65.9f, false, 26},
        {6, 1000, 45, false, 26},
        {0, 904.9f, 45, false, -1},
        {0, 1000, 66, false, -1},
        {6, 600, 200, false, 1},
        {6, 600, 300, false, 2},
        {6, 600, 350, false, -1},
        {6, 100, 540, false, 10},
        {6, 1000, 45, true, -1},
        // While a request runs only "back" answers.
        {0, 800, 590, true, 22},
        {0, 100, 590, true, -1},
        {0, 600, 120, true, -1},
        {1, 600, 540, true, -1},
        {3, 925, 590, true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.step) + " (" + std::to_string(c.x) + ", " +
                     std::to_string(c.y) + ")" + (c.busy ? " busy" : ""));
        // A result of -1 means the click hits no area.
        EXPECT_EQ(accountClickAction(c.step, c.x, c.y, c.busy), c.action);
    }
}

// Both move construction and move assignment must leave the source's secret empty while the target
// receives it intact.
TEST(RememberedLogin, MovedFromRecordKeepsNoSecret) {
    RememberedLogin login;
    login.ok = true;
    login.userName = "ada";
    login.secret = "correct horse battery staple";
    RememberedLogin moved(std::move(login));
    EXPECT_EQ(moved.secret, "correct horse battery staple");
    EXPECT_TRUE(login.secret.empty());
    RememberedLogin assigned;
    assigned = std::move(moved);
    EXPECT_EQ(assigned.userName, "ada");
    EXPECT_EQ(assigned.secret, "correct horse battery staple");
    EXPECT_TRUE(moved.secret.empty());
}

}  // namespace
}  // namespace vs3::accounts
