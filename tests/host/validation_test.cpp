/*
 * Checks the account input rules: user names, email addresses, password lengths, strict parsing of
 * decimal numbers, and mail codes that a person may type in several forms.
 */
#include "host/accounts/validation.hpp"

#include <gtest/gtest.h>

#include "host/accounts/email_codes.hpp"

namespace vs3::host {
namespace {

// Per these cases a name is 1 to 24 bytes; spaces may sit inside but not at either end; tab,
// newline, DEL and non-ASCII bytes are refused.
TEST(Validation, UserNames) {
    struct Case {
        std::string name;
        bool ok;
    } cases[] = {
        {"a", true},
        {"Ace Pilot", true},
        {std::string(24, 'x'), true},
        {std::string(25, 'x'), false},
        {"", false},
        {" lead", false},
        {"trail ", false},
        {"tab\tname", false},
        {"line\nfeed", false},
        {"caf\xc3\xa9", false},
        {"del\x7f", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(validUserName(c.name), c.ok) << c.name;
    // nameKey folds case, so names differing only in case share a key.
    EXPECT_EQ(nameKey("AcE"), nameKey("aCe"));
}

// A newline or carriage return fails, so an address can never carry an extra mail header line.
TEST(Validation, EmailShapesKeepHeadersSafe) {
    struct Case {
        std::string email;
        bool ok;
    } cases[] = {
        {"pilot@example.org", true},
        {"first.last+game@mail.example.co.uk", true},
        {"a@b.c", true},
        {"pilot@localhost", false},
        {"pilot@@example.org", false},
        {"@example.org", false},
        {"pilot@", false},
        {"pi lot@example.org", false},
        {"pilot@example.org\nBcc: victim@example.org", false},
        {"pilot@example.org\r", false},
        {"<pilot@example.org>", false},
        {"pilot@-example.org", false},
        {"pilot@example..org", false},
        {".pilot@example.org", false},
        {"pi..lot@example.org", false},
        {std::string(65, 'a') + "@example.org", false},
        {"a@" + std::string(250, 'b') + ".org", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(validEmail(c.email), c.ok) << c.email;
}

TEST(Validation, PasswordsAndNumbers) {
    // Passwords of 8 through 64 bytes pass; 7 and 65 fail.
    EXPECT_FALSE(validPassword(std::string(7, 'p')));
    EXPECT_TRUE(validPassword(std::string(8, 'p')));
    EXPECT_TRUE(validPassword(std::string(64, 'p')));
    EXPECT_FALSE(validPassword(std::string(65, 'p')));
    // Only plain digits pass, with no sign, space or leading zero except "0" itself, and the value
    // may not exceed max: "10" passes at max 10, "9" fails at max 8, and one past UINT64_MAX fails
    // rather than wrapping.
    struct Case {
        const char* text;
        unsigned long long max;
        bool ok;
        unsigned long long value;
    } cases[] = {
        {"0", 10, true, 0},
        {"9", 8, false, 0},
        {"10", 10, true, 10},
        {"11", 10, false, 0},
        {"007", 100, false, 0},
        {"-1", 100, false, 0},
        {"", 100, false, 0},
        {"1 ", 100, false, 0},
        {"18446744073709551615", UINT64_MAX, true, UINT64_MAX},
        {"18446744073709551616", UINT64_MAX, false, 0},
    };
    for (const Case& c : cases) {
        // Set beforehand so a failed parse is shown to leave out untouched.
        unsigned long long out = 12345;
        EXPECT_EQ(canonicalNumber(c.text, c.max, out), c.ok) << c.text;
        EXPECT_EQ(out, c.ok ? c.value : 12345) << c.text;
    }
}

TEST(MailCodes, TypedFormsOfTheSameCodeAgree) {
    MailCode code = makeMailCode();
    // The text is three groups of four characters with one separator at positions 4 and 9, as the
    // substr calls below assume.
    ASSERT_EQ(code.text.size(), 14u);
    ASSERT_EQ(code.digest.size(), 64u);
    std::string plain = code.text.substr(0, 4) + code.text.substr(5, 4) + code.text.substr(10, 4);
    std::string lower = code.text;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The text as given, without separators, in lower case, or padded with spaces all read to the
    // same selector and digest.
    for (const std::string& typed : {code.text, plain, lower, " " + code.text + " "}) {
        std::string selector, digest;
        ASSERT_TRUE(readMailCode(typed, selector, digest)) << typed;
        EXPECT_EQ(selector, code.selector);
        EXPECT_EQ(digest, code.digest);
    }
    std::string selector = "keep", digest = "keep";
    for (const std::string& typed :
         {std::string(), plain.substr(0, 11), plain + "A", plain.substr(0, 11) + "0",
          plain.substr(0, 11) + "I", std::string(200, 'A')}) {
        EXPECT_FALSE(readMailCode(typed, selector, digest)) << typed;
    }
    // Failed reads leave the outputs as they were.
    EXPECT_EQ(selector, "keep");
    // Two calls give different codes.
    EXPECT_NE(makeMailCode().text, code.text);
}

}  // namespace
}  // namespace vs3::host
