/*
 * Turns the program's arguments into a CommandLineResult. parseCommandLine walks the list in
 * name/value pairs and fills CommandLine, then rejects combinations that cannot run together.
 * Every error goes through fail, which sets exit status 1 and one error line; --help instead exits
 * with status 0 and the usage text on standard output. Numbers go through parseUnsigned, which
 * saturates rather than wrapping, so oversized values still reach the later range checks.
 */
#include "app/command_line.hpp"

#include <cctype>
#include <cstdlib>
#include <optional>

namespace vs3 {

namespace {

constexpr const char* usage =
    "Vamor Skarvens\n"
    "--map FILE.vsmap (local custom map)\n"
    "--connect IPV4 --port 34569 (opens account login; no room keys)\n"
    "--replay FILE.vsreplay [--verify] (watch a replay; --verify checks it without a window)\n"
    "Or press F2 in the menu to join a server.\n";

// Matches the bare key options and any "--key=" form (rfind at 0 is a prefix test), so every
// spelling of a room key gets the same refusal.
bool roomKeyOption(const std::string& name) {
    return name == "--key" || name == "--key-file" || name == "--key-stdin" ||
           name.rfind("--key=", 0) == 0;
}

// An unsigned decimal number: leading blanks allowed, trailing garbage ignored.
std::optional<uint64_t> parseUnsigned(const std::string& value) {
    size_t i = 0;
    while (i < value.size() && std::isspace(static_cast<unsigned char>(value[i])))
        ++i;
    // One plus sign is accepted, while a minus sign fails the digit check below, so negative
    // numbers give nullopt. Example: " +42x" reads as 42.
    if (i < value.size() && value[i] == '+') ++i;
    if (i >= value.size() || !std::isdigit(static_cast<unsigned char>(value[i])))
        return std::nullopt;
    uint64_t number = 0;
    // Saturation example: twenty nines end at UINT64_MAX, which --port and --accounts-port then
    // reject as above 65535.
    for (; i < value.size() && std::isdigit(static_cast<unsigned char>(value[i])); ++i) {
        const uint64_t digit = static_cast<uint64_t>(value[i] - '0');
        // Saturate: any overflowing value is out of range anyway.
        number = number > (UINT64_MAX - digit) / 10 ? UINT64_MAX : number * 10 + digit;
    }
    return number;
}

// A link is any argument that does not start with a dash and contains "://"; the scheme itself is
// not checked here.
bool isLink(const std::string& argument) {
    return !argument.empty() && argument[0] != '-' && argument.find("://") != std::string::npos;
}

// An empty message gives an empty err, so nothing is printed; the numeric range failures use this.
CommandLineResult fail(std::string message) {
    CommandLineResult result;
    result.exit = true;
    result.status = 1;
    result.err = message.empty() ? "" : message + "\n";
    return result;
}

}  // namespace

CommandLineResult parseCommandLine(const std::vector<std::string>& args) {
    CommandLineResult result;
    // The port stays 64 bits until after the loop, so an oversized --port survives parsing and is
    // rejected once below. A later --port, like any repeated option, overwrites an earlier one.
    uint64_t port = result.options.port;
    size_t step = 2;
    for (size_t i = 0; i < args.size(); i += step) {
        const std::string& name = args[i];
        // The one option without a value, and a join link (the desktop hands it over as the only
        // argument), which stands alone: the confirmation screen tells what is wrong with one of
        // another scheme.
        step = name == "--verify" || isLink(name) ? 1 : 2;
        if (name == "--verify") {
            result.options.verify = true;
            continue;
        }
        if (isLink(name)) {
            if (!result.options.joinLink.empty()) return fail("Only one join link at a time");
            result.options.joinLink = name;
            continue;
        }
        if (roomKeyOption(name))
            return fail("Room keys are no longer supported by desktop client; use account login");
        if (name == "--help") {
            CommandLineResult help;
            help.exit = true;
            help.out = usage;
            return help;
        }
        // A value-taking option given as the last argument fails here instead of reading past the
        // end.
        if (i + 1 >= args.size()) return fail("Missing option value");
        const std::string& value = args[i + 1];
        if (name == "--map") {
            result.options.mapPath = value;
        } else if (name == "--replay") {
            result.options.replayPath = value;
        } else if (name == "--connect") {
            result.options.connectAddress = value;
        } else if (name == "--port") {
            const auto number = parseUnsigned(value);
            if (!number) return fail("");
            port = *number;
        } else if (name == "--accounts-port") {
            const auto number = parseUnsigned(value);
            if (!number || *number < 1 || *number > 65535) return fail("");
            result.options.accountsPort = static_cast<int>(*number);
        } else {
            return fail("Unknown option");
        }
    }
    // Also checks the default 34569 when --port is absent, which passes.
    if (port < 1 || port > 65535) return fail("");
    result.options.port = static_cast<uint16_t>(port);
    if (!result.options.mapPath.empty() && !result.options.joinLink.empty())
        return fail("Join links open the account form; do not combine them with --map");
    if (!result.options.connectAddress.empty() && !result.options.joinLink.empty())
        return fail("Give either a join link or --connect, not both");
    if (!result.options.replayPath.empty() && !result.options.joinLink.empty())
        return fail("Give either a join link or --replay, not both");
    if (!result.options.mapPath.empty() && !result.options.connectAddress.empty())
        return fail("Online maps are selected by the server; do not combine --map and --connect");
    // Example: "--verify --replay r.vsreplay" takes steps of 1 then 2 and passes, while "--verify"
    // alone fails here.
    const CommandLine& o = result.options;
    if (o.verify && o.replayPath.empty())
        return fail("--verify checks a replay: give --replay FILE");
    if (!o.replayPath.empty() && (!o.mapPath.empty() || !o.connectAddress.empty()))
        return fail(
            "A replay carries its own arena; do not combine --replay with --map or --connect");
    return result;
}

}  // namespace vs3
