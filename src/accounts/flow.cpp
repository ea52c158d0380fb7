/*
 * Turns account service replies into the next form step, the field to focus and a message, and
 * turns clicks on the form into actions. A status word is looked up first in statusRows, which can
 * change step and focus, and then in sentences, which only describe what happened. Any other word
 * becomes an "UNEXPECTED REPLY" message that keeps the step. accountReplyStep builds on
 * accountNextStep and swaps in a login-pause countdown when the reply carries a valid number of
 * seconds. Clicks are matched against the areas table in order, and each area has a bit mask of
 * the steps it is shown in.
 */
#include "accounts/flow.hpp"

#include <charconv>
#include <initializer_list>

namespace vs3::accounts {

namespace {

// MAIL_UNAVAILABLE and unknown words focus the field the step's request depends on.
int mailFocus(int step) {
    // Steps 2 and 4 send an e-mail code, so focus goes to field 4. Step 3 sends an e-mail address,
    // so focus goes to field 3. Every other step focuses the user name, field 1. For example,
    // MAIL_UNAVAILABLE in step 3 keeps step 3 and focuses field 3.
    if (step == 2 || step == 4) return 4;
    if (step == 3) return 3;
    return 1;
}

struct StatusRow {
    const char* status;
    // A focus of -1 means mailFocus(step) chooses the field; only the MAIL_UNAVAILABLE row uses
    // it.
    int step;  // -1 keeps the step
    int focus;
    const char* message;
};

// Rows are matched by exact word, and the first match wins. IF_ELIGIBLE_CHECK_EMAIL is handled
// before this table is consulted.
const StatusRow statusRows[] = {
    {"VERIFY_EMAIL_FIRST", 2, 4, "VERIFY EMAIL - ENTER THE CODE AND YOUR PASSWORD."},
    {"PASSWORD_CHANGED", 0, 2, "PASSWORD CHANGED - LOG IN WITH YOUR NEW PASSWORD."},
    {"EMAIL_VERIFIED", 0, 2, "EMAIL VERIFIED - ENTER YOUR PASSWORD TO LOG IN."},
    {"INVALID_VERIFICATION_PASSWORD", 2, 2,
     "ENTER YOUR PASSWORD OF 8-64 CHARACTERS, THEN THE CODE."},
    {"INVALID_REGISTRATION", 1, 1, "ENTER USERNAME, EMAIL AND PASSWORD OF 8-64 CHARACTERS."},
    {"CODE_INVALID_OR_EXPIRED", -1, 4,
     "CODE INVALID OR EXPIRED - CHECK CODE OR REQUEST A NEW ONE."},
    {"LOGIN_FAILED", -1, 2, "CHECK USERNAME AND PASSWORD, THEN TRY AGAIN."},
    {"MAIL_UNAVAILABLE", -1, -1, "EMAIL SERVICE UNAVAILABLE - PLEASE TRY AGAIN LATER."},
    {"INVALID_RESET", 4, 4, "CHECK RESET CODE AND ENTER A PASSWORD OF 8-64 CHARACTERS."},
    {"LOGIN_PAUSED", -1, 2, "TOO MANY FAILED LOGINS - LOGIN PAUSED, TRY AGAIN IN A MINUTE."},
    {"ACCOUNT_SUSPENDED", -1, 2, "ACCOUNT SUSPENDED BY THE SERVER ADMIN."},
    {"ACCOUNT_DELETED", 0, 1, "ACCOUNT DELETED - ITS DATA IS GONE AND ITS NAME IS FREE."},
    {"EXPORT_MAILED", -1, 2, "CHECK EMAIL - YOUR DATA IS ATTACHED AS A TEXT FILE."},
};

// Words the form does not act on: what happened, in a sentence. The word follows in brackets
// so that a player can quote it to the host.
struct Sentence {
    const char* status;
    const char* text;
};

// statusSentence appends the word itself, so "SERVER_FULL" becomes "THE SERVER IS FULL - TRY AGAIN
// LATER [SERVER_FULL]".
const Sentence sentences[] = {
    {"CONNECTION_FAILED", "NO ACCOUNT SERVICE AT THIS ADDRESS, OR ITS PIN DIFFERS"},
    {"EMPTY RESPONSE", "THE ACCOUNT SERVICE SENT AN EMPTY REPLY - TRY AGAIN"},
    {"INVALID_REQUEST", "THE SERVER DID NOT UNDERSTAND - UPDATE THE GAME"},
    {"SERVICE_UNAVAILABLE", "THE ACCOUNT SERVICE HAS A PROBLEM - TRY AGAIN LATER"},
    {"SERVER_FULL", "THE SERVER IS FULL - TRY AGAIN LATER"},
    {"ALREADY_IN_MATCH", "THIS ACCOUNT IS IN A MATCH ALREADY - LEAVE IT FIRST"},
    {"RANKED_UNAVAILABLE", "THIS SERVER HAS NO RANKED ROOM"},
    {"INVALID_TICKET", "YOUR SESSION HAS ENDED - LOG IN AGAIN"},
    {"IF_ELIGIBLE_CHECK_EMAIL", "IF THE ACCOUNT IS ELIGIBLE, A CODE IS IN YOUR EMAIL"},
    // The match server's refusals, which reopen the form.
    {"SERVER FULL", "EVERY SEAT OF THIS ROOM IS TAKEN - TRY AGAIN LATER"},
    {"HUMAN PRIORITY", "A PLAYER TOOK THIS CPU SEAT"},
    {"RANKED QUEUE FULL", "THE RANKED QUEUE IS FULL - TRY AGAIN LATER"},
    {"WRONG GAME MODE", "THIS PORT IS A RANKED ROOM - USE F7, OR THE CASUAL PORT"},
    {"RANKED USES SERVER CPUS", "THE NETWORK TEST NEEDS A CASUAL ROOM"},
    {"SERVER CONNECTION LOST", "THE SERVER STOPPED ANSWERING"},
    {"CONNECTION TIMED OUT", "NO MATCH SERVER ANSWERED AT THIS ADDRESS AND PORT"},
    {"CANNOT RESOLVE SERVER", "THE SERVER ADDRESS IS NOT A VALID IPV4 ADDRESS"},
    {"SERVER NOT ACKNOWLEDGING INPUT", "THE SERVER STOPPED TAKING YOUR INPUT"},
};

struct Area {
    int action;
    float left, right, top, bottom;
    // Coordinates are form pixels. inside() treats left and top as inclusive and right and bottom
    // as exclusive.
    unsigned steps;  // bit s set: shown in step s
};

// The seven low bits cover steps 0 to 6. accountClickAction skips the step test for areas with
// exactly this mask, so they match even for a step outside that range.
constexpr unsigned allSteps = 0x7f;
// For example, stepsOf({2, 4}) sets bits 2 and 4, giving 20.
constexpr unsigned stepsOf(std::initializer_list<int> steps) {
    unsigned mask = 0;
    for (int s : steps)
        mask |= 1u << s;
    return mask;
}

// In the order clicks are tested.
const Area areas[] = {
    {0, 45, 1225, 100, 172, allSteps},
    {1, 45, 1225, 180, 252, stepsOf({0, 1, 5, 6})},
    {2, 45, 1225, 260, 332, stepsOf({0, 1, 2, 4, 5, 6})},
    {3, 45, 1225, 340, 412, stepsOf({1, 3})},
    {4, 45, 1225, 420, 492, stepsOf({2, 4})},
    {10, 45, 235, 535, 569, allSteps},
    {11, 243, 433, 535, 569, allSteps},
    {12, 441, 631, 535, 569, allSteps},
    {13, 639, 829, 535, 569, allSteps},
    {14, 837, 1027, 535, 569, allSteps},
    {15, 1035, 1225, 535, 569, allSteps},
    {20, 45, 445, 575, 611, allSteps},
    {21, 465, 685, 575, 611, allSteps},
    {22, 705, 925, 575, 611, allSteps},
    {23, 45, 575, 498, 528, allSteps},
    {24, 595, 1225, 498, 528, allSteps},
    {25, 45, 1225, 655, 695, allSteps},
    {26, 905, 1225, 30, 66, allSteps},
};

bool inside(const Area& area, float x, float y) {
    return x >= area.left && x < area.right && y >= area.top && y < area.bottom;
}

}  // namespace

std::string statusSentence(const std::string& status) {
    for (const Sentence& sentence : sentences)
        if (status == sentence.status) return std::string(sentence.text) + " [" + status + "]";
    return {};
}

std::string loginPausedMessage(const std::vector<std::string>& reply) {
    // The seconds must be plain decimal with no leading zero, sign or trailing text, and must be
    // from 1 to 3600. "90" gives "... TRY AGAIN IN 90 S.", while "090", "90s" or "0" give an empty
    // string, so the generic LOGIN_PAUSED message stays.
    if (reply.size() != 2 || reply[0] != "LOGIN_PAUSED") return {};
    const std::string& text = reply[1];
    int seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (text.empty() || text[0] == '0' || error != std::errc{} ||
        end != text.data() + text.size() || seconds < 1 || seconds > 3600)
        return {};
    return "TOO MANY FAILED LOGINS - LOGIN PAUSED, TRY AGAIN IN " + std::to_string(seconds) + " S.";
}

AccountNextStep accountReplyStep(int step, const std::vector<std::string>& reply) {
    // An empty reply is treated as the word "EMPTY RESPONSE", which the sentences table knows.
    AccountNextStep next = accountNextStep(step, reply.empty() ? "EMPTY RESPONSE" : reply[0]);
    if (std::string paused = loginPausedMessage(reply); !paused.empty())
        next.message = std::move(paused);
    return next;
}

AccountNextStep accountNextStep(int step, const std::string& status) {
    // Only steps 1 and 5 (go to verify) and step 3 (go to reset) act on this word. From any other
    // step it falls through to its sentence and keeps the step.
    if (status == "IF_ELIGIBLE_CHECK_EMAIL") {
        if (step == 1 || step == 5)
            return {2, 4, "CHECK EMAIL - PASTE THE CODE AND ENTER YOUR PASSWORD AGAIN."};
        if (step == 3) return {4, 4, "CHECK EMAIL - ENTER RESET CODE AND A NEW PASSWORD."};
    } else {
        for (const StatusRow& row : statusRows) {
            if (status != row.status) continue;
            // For example, LOGIN_FAILED sent from step 0 keeps step 0 and focuses field 2, the
            // password.
            return {row.step < 0 ? step : row.step, row.focus < 0 ? mailFocus(step) : row.focus,
                    row.message};
        }
    }
    std::string sentence = statusSentence(status);
    if (sentence.empty())
        sentence = "UNEXPECTED REPLY FROM THE SERVER [" + status.substr(0, 40) + "]";
    return {step, mailFocus(step), sentence};
}

int accountClickAction(int step, float x, float y, bool busy) {
    // A step outside 0..6 gets no bit, so only areas shown in all steps can match it.
    unsigned stepBit = step >= 0 && step < 7 ? 1u << step : 0;
    for (const Area& area : areas) {
        if ((area.steps != allSteps && (area.steps & stepBit) == 0) || !inside(area, x, y))
            continue;
        // The first area containing the point decides. When busy, that area yields -1 unless it is
        // the back button.
        if (busy && area.action != 22) return -1;
        return area.action;
    }
    return -1;
}

}  // namespace vs3::accounts
