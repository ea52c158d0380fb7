/*
 * Tests the Mailer. Without a command, each message is written as a .eml file into the given
 * folder, and the log records that a mail was written but never the code in it. With a command,
 * the whole message goes to the program's standard input, and its arguments stay exactly as
 * configured. A command that exits with failure, or cannot be started, makes send return false.
 */
#include "host/accounts/mail.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "host/log.hpp"
#include "temp_folder.hpp"

namespace vs3::host {
namespace {

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Mail, WithoutACommandEachMailIsAFileInTheOutbox) {
    TempFolder dir;
    Log log(dir / "server.log");
    log.setQuiet(true);
    // An empty command together with a folder makes the Mailer write each mail into that folder as
    // a file.
    Mailer mailer("", dir.path.string(), "host@example.org", log);
    ASSERT_TRUE(
        mailer.send(Mailer::Kind::Verification, "pilot@example.org", "Ace", "ABCD-EFGH-JKLM"));
    ASSERT_TRUE(mailer.send(Mailer::Kind::Reset, "pilot@example.org", "Ace", "NPQR-STUV-WXYZ"));
    std::vector<std::string> mails;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path))
        if (entry.path().extension() == ".eml") mails.push_back(readAll(entry.path().string()));
    ASSERT_EQ(mails.size(), 2u);
    std::string both = mails[0] + mails[1];
    EXPECT_NE(both.find("To: <pilot@example.org>"), std::string::npos);
    EXPECT_NE(both.find("ABCD-EFGH-JKLM"), std::string::npos);
    EXPECT_NE(both.find("NPQR-STUV-WXYZ"), std::string::npos);
    std::string logText = readAll(dir / "server.log");
    EXPECT_NE(logText.find("mail written to"), std::string::npos);
    // The code itself must never reach the log.
    EXPECT_EQ(logText.find("ABCD"), std::string::npos);
}

TEST(Mail, TheCommandGetsTheMessageOnItsInputNeverInItsArguments) {
    TempFolder dir;
    Log log;
    log.setQuiet(true);
    {
        std::ofstream script(dir / "capture.sh");
        // The script writes its arguments, one per line, and its standard input into files in its
        // own folder, which it finds from $0.
        script << "printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/arguments\"\n"
                  "cat > \"$(dirname \"$0\")/message\"\n";
    }
    Mailer mailer("/bin/sh " + (dir / "capture.sh") + " -t", "", "host@example.org", log);
    ASSERT_TRUE(
        mailer.send(Mailer::Kind::Verification, "pilot@example.org", "Ace", "ABCD-EFGH-JKLM"));
    // Only the configured -t reached the program; neither the recipient nor the code appeared on
    // its command line.
    EXPECT_EQ(readAll(dir / "arguments"), "-t\n");
    std::string message = readAll(dir / "message");
    EXPECT_NE(message.find("To: <pilot@example.org>"), std::string::npos);
    EXPECT_NE(message.find("ABCD-EFGH-JKLM"), std::string::npos);

    // /bin/false exits with a nonzero status, so send reports failure. The next Mailer's program
    // does not exist at all, and send must report failure there too.
    Mailer failing("/bin/false", "", "host@example.org", log);
    EXPECT_FALSE(failing.send(Mailer::Kind::Reset, "pilot@example.org", "Ace", "ABCD-EFGH-JKLM"));
    Mailer missing("/nonexistent/sendmail -t", "", "host@example.org", log);
    EXPECT_FALSE(missing.send(Mailer::Kind::Reset, "pilot@example.org", "Ace", "ABCD-EFGH-JKLM"));
}

}  // namespace
}  // namespace vs3::host
