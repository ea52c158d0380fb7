#include "accounts/flow.hpp"

#include <initializer_list>

namespace vs3::accounts {

namespace {

// MAIL_UNAVAILABLE and unknown words focus the field the step's request depends on.
int mailFocus(int step) {
    if (step == 2 || step == 4) return 4;
    if (step == 3) return 3;
    return 1;
}

struct StatusRow {
    const char* status;
    int step;  // -1 keeps the step
    int focus;
    const char* message;
};

const StatusRow statusRows[] = {
    {"VERIFY_EMAIL_FIRST", 2, 4, "VERIFY EMAIL - ENTER CODE AND CHOOSE YOUR PASSWORD."},
    {"PASSWORD_CHANGED", 0, 2, "PASSWORD CHANGED - LOG IN WITH YOUR NEW PASSWORD."},
    {"EMAIL_VERIFIED", 0, 2, "EMAIL VERIFIED - ENTER YOUR PASSWORD TO LOG IN."},
    {"INVALID_VERIFICATION_PASSWORD", 2, 2,
     "CHOOSE A PASSWORD OF 8-64 CHARACTERS, THEN ENTER CODE."},
    {"INVALID_REGISTRATION", 1, 1, "ENTER USERNAME, EMAIL AND PASSWORD OF 8-64 CHARACTERS."},
    {"CODE_INVALID_OR_EXPIRED", -1, 4,
     "CODE INVALID OR EXPIRED - CHECK CODE OR REQUEST A NEW ONE."},
    {"LOGIN_FAILED", -1, 2, "CHECK USERNAME AND PASSWORD, THEN TRY AGAIN."},
    {"MAIL_UNAVAILABLE", -1, -1, "EMAIL SERVICE UNAVAILABLE - PLEASE TRY AGAIN LATER."},
    {"INVALID_RESET", 4, 4, "CHECK RESET CODE AND ENTER A PASSWORD OF 8-64 CHARACTERS."},
    {"ACCOUNT_SUSPENDED", -1, 2, "ACCOUNT SUSPENDED BY THE SERVER ADMIN."},
    {"ACCOUNT_DELETED", 0, 1, "ACCOUNT DELETED - ITS DATA IS GONE AND ITS NAME IS FREE."},
    {"EXPORT_MAILED", -1, 2, "CHECK EMAIL - YOUR DATA IS ATTACHED AS A TEXT FILE."},
};

struct Area {
    int action;
    float left, right, top, bottom;
    unsigned steps;  // bit s set: shown in step s
};

constexpr unsigned allSteps = 0x7f;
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

AccountNextStep accountNextStep(int step, const std::string& status) {
    if (status == "IF_ELIGIBLE_CHECK_EMAIL") {
        if (step == 1 || step == 5)
            return {2, 4, "CHECK EMAIL - PASTE CODE AND CHOOSE YOUR PASSWORD."};
        if (step == 3) return {4, 4, "CHECK EMAIL - ENTER RESET CODE AND A NEW PASSWORD."};
    } else {
        for (const StatusRow& row : statusRows) {
            if (status != row.status) continue;
            return {row.step < 0 ? step : row.step, row.focus < 0 ? mailFocus(step) : row.focus,
                    row.message};
        }
    }
    return {step, mailFocus(step), status};
}

int accountClickAction(int step, float x, float y, bool busy) {
    unsigned stepBit = step >= 0 && step < 7 ? 1u << step : 0;
    for (const Area& area : areas) {
        if ((area.steps != allSteps && (area.steps & stepBit) == 0) || !inside(area, x, y))
            continue;
        if (busy && area.action != 22) return -1;
        return area.action;
    }
    return -1;
}

}  // namespace vs3::accounts
