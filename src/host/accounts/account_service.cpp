/*
 * Answers the game's account form: handle times each request and turns a storage outage or any
 * other exception into SERVICE_UNAVAILABLE, while dispatch routes the verb by its exact field
 * count to one handler. Players prove who they are in one of two ways: a name and password through
 * checkLogin, which counts each try under a per-name and a per-address limit before checking the
 * password, or a ticket and hex key through authorize, which asks the TicketDesk which table holds
 * the ticket. Mailed codes for verification and reset go out through sendCode and come back
 * through redeemCode, and mails_ limits mail per source address. Password changes and deletions
 * raise the account's epoch, and the desk then revokes tickets issued under older epochs.
 */
#include "host/accounts/account_service.hpp"

#include <openssl/crypto.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <optional>

#include "accounts/ranked_queue.hpp"
#include "host/accounts/account_export.hpp"
#include "host/accounts/email_codes.hpp"
#include "host/accounts/mail.hpp"
#include "host/accounts/moderation.hpp"
#include "host/accounts/validation.hpp"
#include "host/hex.hpp"
#include "host/log.hpp"
#include "host/metrics.hpp"
#include "host/pages/page_replies.hpp"
#include "host/pages/ranking_view.hpp"
#include "host/ranked/seasons.hpp"
#include "host/storage/storage.hpp"
#include "net/keys.hpp"
#include "server/tickets.hpp"

namespace vs3::host {

namespace {

// Status words the game's account form understands.
const std::string checkEmail = "IF_ELIGIBLE_CHECK_EMAIL";
// Answered for a malformed name or password, an unknown name and a wrong password alike, and by
// deleteAccount when the account vanished before its deletion.
const std::string loginFailed = "LOGIN_FAILED";
// Too many failed logins for the name or from the address: the reply says how many seconds
// until the next attempt is checked. Unknown names are paused alike.
const std::string loginPaused = "LOGIN_PAUSED";
// Also the answer when redeemCode refuses a code because the address used up its tries this
// minute.
const std::string codeInvalid = "CODE_INVALID_OR_EXPIRED";
// A failed mail send; exportAccount also answers it when the address has used its mail allowance.
const std::string mailUnavailable = "MAIL_UNAVAILABLE";
// Words of our own, shown to the player as they are.
const std::string invalidRequest = "INVALID_REQUEST";
// Any ticket and key that authorize cannot match to a live seat, malformed or unknown.
const std::string invalidTicket = "INVALID_TICKET";
const std::string serviceUnavailable = "SERVICE_UNAVAILABLE";
// Only ever the answer to the right password, so it tells no one else more than a wrong one.
const std::string accountSuspended = "ACCOUNT_SUSPENDED";
// deleteAccount's success word, followed by the export's success word.
const std::string accountDeleted = "ACCOUNT_DELETED";
const std::string exportMailed = "EXPORT_MAILED";
// checkLogin's status when the password matched and no ban stands but the address is not verified
// yet; resend acts only on this status, and deleteAccount lets it through.
const std::string verifyFirst = "VERIFY_EMAIL_FIRST";

// A double because mails_ takes its period as 10 * minute, that is 600; login and code windows
// cast it to 60 whole seconds.
constexpr double minute = 60;
// 604800 seconds: registrations older than this are dropped before a new one is tried.
constexpr int64_t staleRegistration = 7 * 24 * 3600;
// Kinds of counted failures.
const std::string loginByAccount = "login-account";
const std::string loginByAddress = "login-address";
const std::string codeByAddress = "code-address";
// Finished ranked matches whose mean length tells how long one takes.
constexpr int64_t rankedLengthSample = 20;

// Lowercase hex of the key bytes, the form in which replies hand keys out and authorize later
// reads them back.
std::string hexKey(const net::Key& key) {
    return lowerHex(key.data(), key.size());
}

// The viewer id pages and rankings are built for, e.g. account 42 gives "human:42".
std::string human(int64_t account) {
    return "human:" + std::to_string(account);
}

}  // namespace

TicketDesk singleTable(accounts::Tickets& tickets) {
    // Shares no ownership: the caller keeps the table alive.
    std::shared_ptr<accounts::Tickets> table(std::shared_ptr<accounts::Tickets>(), &tickets);
    // Each member answers the one table whatever the account, rank flag or ticket it is asked
    // about.
    TicketDesk desk;
    desk.place = [table](int64_t, bool) { return table; };
    desk.holder = [table](uint64_t) { return table; };
    desk.revoke = [table](int64_t accountId, int64_t epoch, const std::string& farewell) {
        return table->revokeAccount(accountId, epoch, farewell);
    };
    // Every ticket reads as waiting with a default RankedWait, so through this desk a ranked
    // player's own ticket never gets NOT_QUEUED from rankedQueue.
    desk.rankedWait = [](uint64_t) { return std::optional<RankedWait>(RankedWait{}); };
    return desk;
}

// The ticket and key of a "-ticket" verb, or nothing when they are malformed.
std::optional<accounts::SeatGrant> AccountService::authorize(const std::string& ticket,
                                                             const std::string& key) {
    // The ticket must be a canonical decimal number from 1 to UINT64_MAX, and the key exactly 64
    // characters that net::validKey accepts; anything else is refused before any table is
    // consulted.
    unsigned long long number = 0;
    if (!canonicalNumber(ticket, UINT64_MAX, number) || number == 0 || key.size() != 64 ||
        !net::validKey(key))
        return std::nullopt;
    std::shared_ptr<accounts::Tickets> table = tickets_.holder(number);
    // No table holds this ticket number, e.g. one already released or revoked.
    if (!table) return std::nullopt;
    net::Key secret = net::rootKey(key);
    std::optional<accounts::SeatGrant> grant = table->authorize(number, secret);
    // The derived secret is wiped whether or not the table granted the seat.
    net::wipe(secret);
    return grant;
}

// The result of checkLogin. account stays set only when the password matched, so callers may
// dereference it whenever status is empty or any status set after the match (suspended,
// unverified).
struct AccountService::Login {
    std::optional<Account> account;
    std::string status;  // empty when the password matched and the address is verified
    int64_t pausedFor = 0;

    // The refusal as a reply: the status word, and for a pause its seconds.
    std::vector<std::string> refusal() const {
        if (status != loginPaused) return {status};
        // The seconds are held to 1..3600, e.g. a pausedFor of 0 is sent as 1 and one of 5000 as
        // 3600.
        return {status, std::to_string(std::clamp<int64_t>(pausedFor, 1, 3600))};
    }
};

// A service over one ticket table, wrapped by singleTable into a desk that answers that table for
// every question.
AccountService::AccountService(Storage& storage, accounts::Tickets& tickets, Mailer& mailer,
                               Log& log, ServiceOptions options)
    : AccountService(storage, singleTable(tickets), mailer, log, std::move(options)) {}

// mails_ allows options.mailsPerAddress mails per source address in each 600 seconds, shared by
// registration, recovery, resend and export.
AccountService::AccountService(Storage& storage, TicketDesk tickets, Mailer& mailer, Log& log,
                               ServiceOptions options)
    : storage_(storage),
      tickets_(std::move(tickets)),
      mailer_(mailer),
      log_(log),
      options_(options),
      mails_(options.mailsPerAddress, 10 * minute) {}

namespace {

// The page verbs by stem, with the number of fields after the verb and the two credentials.
struct PageVerb {
    // The verb without its "-ticket" or "-login" ending.
    const char* stem;
    // Fields after the verb and the two credentials, e.g. a "history-ticket" request needs 3 + 5 =
    // 8 fields.
    size_t arguments;
    std::vector<std::string> (*reply)(const PageContext&, const std::vector<std::string>&);
};

// Each stem serves both ways of proving who asks, matched by exact equality, so
// "history-match-login" can only match the "history-match" row.
const PageVerb pageVerbs[] = {
    {"seasons", 3, seasonsReply},
    {"history", 5, historyReply},
    {"history-match", 2, historyMatchReply},
    {"profile", 1, profileReply},
    {"names", 1, namesReply},
    {"replay", 2, replayReply},
};

// The page verb of a "-ticket" or "-login" request, if it is one.
const PageVerb* pageVerb(const std::string& verb, bool& byLogin) {
    for (const PageVerb& page : pageVerbs) {
        const std::string stem = page.stem;
        // byLogin is written only on a match, so it keeps its old value when nullptr comes back.
        if (verb == stem + "-ticket" || verb == stem + "-login") {
            byLogin = verb.ends_with("-login");
            return &page;
        }
    }
    return nullptr;
}

}  // namespace

// True just for the verbs whose handler hashes or checks a password: the login forms,
// registration, verification, reset, resend, deletion, export and the "-login" page verbs; ticket
// page verbs and recovery are not counted.
bool AccountService::slowVerb(const std::string& verb) {
    bool byLogin = false;
    if (pageVerb(verb, byLogin)) return byLogin;
    return verb == "login" || verb == "ranked-login" || verb == "ranking-login" ||
           verb == "register" || verb == "verify" || verb == "reset" || verb == "resend" ||
           verb == "delete-account" || verb == "export-account";
}

std::vector<std::string> AccountService::handle(const Request& request) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::string> reply;
    try {
        // dispatch may throw from storage, mail or hashing; each failure becomes a single
        // SERVICE_UNAVAILABLE reply.
        reply = dispatch(request);
    } catch (const StorageUnavailable&) {
        // The storage logs the outage once; a line per request would bury it.
        reply = {serviceUnavailable};
    } catch (const std::exception& e) {
        log_.event("request_failed",
                   std::string("request failed from ") + request.source + ": " + e.what(),
                   {{"address", request.source}, {"reason", e.what()}});
        reply = {serviceUnavailable};
    }
    // Metrics are optional; a request with no fields is recorded under an empty verb.
    if (metrics_)
        metrics_->accountRequest(
            request.fields.empty() ? std::string() : request.fields[0], reply[0],
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return reply;
}

// A known verb with the wrong field count is not refused here but falls through to pageRequest,
// which answers INVALID_REQUEST, e.g. "login" with four fields.
std::vector<std::string> AccountService::dispatch(const Request& r) {
    if (r.fields.empty()) return {invalidRequest};
    const std::string& verb = r.fields[0];
    size_t n = r.fields.size();
    if (verb == "login" && n == 3) return login(r, false);
    if (verb == "ranked-login" && n == 3) return login(r, true);
    // The fourth field, when present, is the ranking page number.
    if (verb == "ranking-login" && (n == 3 || n == 4)) return rankingLogin(r);
    if (verb == "ranked-view" && n == 3) return rankedView(r);
    if (verb == "ranked-queue" && n == 3) return rankedQueue(r);
    if (verb == "delegate" && n == 3) return delegate(r);
    if (verb == "cpu-profiles" && n == 3) return cpuProfiles(r);
    if (verb == "register" && n == 4) return registerAccount(r);
    if (verb == "verify" && n == 3) return verify(r);
    if (verb == "recover" && n == 3) return recover(r);
    if (verb == "reset" && n == 3) return reset(r);
    if (verb == "resend" && n == 3) return resend(r);
    if (verb == "delete-account" && n == 3) return deleteAccount(r);
    if (verb == "export-account" && n == 3) return exportAccount(r);
    return pageRequest(r);
}

// Fields 1 and 2 are a name and password for "-login" verbs and a ticket and key for "-ticket"
// verbs; the rest go to the page's reply function, e.g. "profile-ticket", ticket, key and one
// argument make 3 + 1 fields.
std::vector<std::string> AccountService::pageRequest(const Request& r) {
    bool byLogin = false;
    const PageVerb* page = pageVerb(r.fields[0], byLogin);
    if (!page || r.fields.size() != 3 + page->arguments) return {invalidRequest};
    std::string viewer;
    if (byLogin) {
        Login check = checkLogin(r, r.fields[1], r.fields[2]);
        // Page verbs by login need an empty status: suspended, unverified and paused players all
        // get their refusal.
        if (!check.status.empty()) return check.refusal();
        viewer = human(check.account->id);
    } else {
        std::optional<accounts::SeatGrant> grant = authorize(r.fields[1], r.fields[2]);
        if (!grant) return {invalidTicket};
        // Only the account id is needed, so the seat key is wiped at once.
        net::wipe(grant->key);
        viewer = human(grant->accountId);
    }
    const std::vector<std::string> args(r.fields.begin() + 3, r.fields.end());
    return page->reply({storage_, options_.seasonStart, r.wallTime, viewer}, args);
}

// Order matters: shape checks, then counting the try, then the password, then forgetting the try,
// then the ban, then verification. A failed shape check returns LOGIN_FAILED without counting
// anything.
AccountService::Login AccountService::checkLogin(const Request& r, const std::string& name,
                                                 const std::string& password, bool despiteBan) {
    Login result;
    result.status = loginFailed;
    // Passwords over 64 bytes are refused before any hashing work.
    if (!validUserName(name) || password.empty() || password.size() > 64) return result;
    // Each try takes its place under both limits before the password is checked, so tries that
    // arrive at once, on this host or another, cannot slip past the limit together.
    const int64_t limit = options_.loginFailuresPerMinute;
    const std::vector<AttemptLimit> limits = {{loginByAccount, nameKey(name), limit},
                                              {loginByAddress, r.source, limit}};
    const auto window = static_cast<int64_t>(minute);
    // takeAttempts records this try under both limits in the 60-second window and hands back its
    // entries, or nothing when either limit is already full.
    std::optional<std::vector<int64_t>> attempt = storage_.takeAttempts(limits, r.wallTime, window);
    if (!attempt) {
        // Known and unknown names alike: the pause comes from the counted failures alone.
        log_.event("login_throttled",
                   "login refused (too many failures) for " + name + " from " + r.source,
                   {{"user", name}, {"address", r.source}});
        result.status = loginPaused;
        result.pausedFor = storage_.attemptsPausedFor(limits, r.wallTime, window);
        return result;
    }
    result.account = storage_.accountByName(name);
    bool match = false;
    if (result.account)
        match = verifyPassword(result.account->passwordHash, password);
    else
        burnPasswordCheck(password, options_.cost);
    if (!match) {
        log_.event("login_failed", "login failed for " + name + " from " + r.source,
                   {{"user", name}, {"address", r.source}});
        // The recorded try stays counted, so a wrong password moves the player toward
        // LOGIN_PAUSED.
        result.account.reset();
        return result;
    }
    // Only a matching password forgets this try, so correct logins never use up the limit.
    storage_.forgetAttempts(*attempt);
    // Only exportAccount passes despiteBan, letting a suspended player still reach their data.
    if (!despiteBan) {
        if (std::optional<Ban> ban = storage_.banOf(result.account->id, r.wallTime)) {
            log_.event(
                "login_banned",
                "login refused for " + result.account->name + " from " + r.source +
                    ": suspended (" + printable(ban->reason) + ")",
                {{"user", result.account->name}, {"address", r.source}, {"reason", ban->reason}});
            result.status = accountSuspended;
            return result;
        }
    }
    // Empty, meaning success, only when the account's address is verified.
    result.status = result.account->verified ? "" : verifyFirst;
    return result;
}

std::vector<std::string> AccountService::login(const Request& r, bool ranked) {
    // A ranked login needs a configured ranked port, which the reply carries as its fourth field.
    if (ranked && options_.rankedPort == 0) return {"RANKED_UNAVAILABLE"};
    Login check = checkLogin(r, r.fields[1], r.fields[2]);
    if (!check.status.empty()) return check.refusal();
    const Account& account = *check.account;
    // The room the player will most likely play in holds the ticket.
    std::shared_ptr<accounts::Tickets> table = tickets_.place(account.id, ranked);
    std::optional<accounts::SeatGrant> grant;
    if (table) grant = table->issue(account.id, account.epoch, 0, 0, account.name, ranked);
    if (!grant) {
        // Reported as full when there is no table or the table holds maxEntries; any other refusal
        // is reported as the player being already in a match.
        bool full = !table || table->size() >= accounts::Tickets::maxEntries;
        log_.event("login_refused",
                   "login refused for " + account.name + " from " + r.source +
                       (full ? ": server full" : ": already in a match"),
                   {{"user", account.name},
                    {"address", r.source},
                    {"reason", full ? "server full" : "already in a match"}});
        return {full ? "SERVER_FULL" : "ALREADY_IN_MATCH"};
    }
    log_.event("login_ok",
               std::string(ranked ? "ranked login ok for " : "login ok for ") + account.name +
                   " from " + r.source,
               {{"user", account.name}, {"address", r.source}, {"ranked", ranked ? 1 : 0}});
    std::vector<std::string> reply = {"AUTHENTICATED", std::to_string(grant->ticket),
                                      hexKey(grant->key)};
    // The key has been copied into the reply as hex, so the grant's bytes are wiped.
    net::wipe(grant->key);
    if (ranked) reply.push_back(std::to_string(options_.rankedPort));
    return reply;
}

std::vector<std::string> AccountService::viewReply(const std::string& viewer, int64_t page,
                                                   int64_t now) {
    // The season comes from the configured season start and the request's wall time; the reply is
    // the tag, four text blocks, the page number and "1" or "0" for a next page.
    RankingTexts texts = rankingTexts(storage_, seasonAt(options_.seasonStart, now), viewer, page);
    return {"RANKED_VIEW",   texts.blocks[0],      texts.blocks[1],          texts.blocks[2],
            texts.blocks[3], std::to_string(page), texts.hasNext ? "1" : "0"};
}

std::vector<std::string> AccountService::rankingLogin(const Request& r) {
    unsigned long long page = 0;
    // Without a fourth field the page is 0; with one it must be a canonical number up to 100000.
    if (r.fields.size() == 4 && !canonicalNumber(r.fields[3], 100000, page))
        return {invalidRequest};
    Login check = checkLogin(r, r.fields[1], r.fields[2]);
    if (!check.status.empty()) return check.refusal();
    return viewReply(human(check.account->id), static_cast<int64_t>(page), r.wallTime);
}

std::vector<std::string> AccountService::rankedView(const Request& r) {
    std::optional<accounts::SeatGrant> grant = authorize(r.fields[1], r.fields[2]);
    if (!grant) return {invalidTicket};
    net::wipe(grant->key);
    std::vector<std::string> reply = viewReply(human(grant->accountId), 0, r.wallTime);
    // Keeps the tag and the four blocks, dropping the page number and next-page flag.
    reply.resize(5);
    return reply;
}

// What a pilot in the ranked queue waits for: the ladder's seats and fill time, the pilots in
// the queue, and, when every ranked room of the host is in a match, about when the first of
// those ends (from the lengths of the last ranked matches).
std::vector<std::string> AccountService::rankedQueue(const Request& r) {
    std::optional<accounts::SeatGrant> grant = authorize(r.fields[1], r.fields[2]);
    if (!grant) return {invalidTicket};
    net::wipe(grant->key);
    // A wait is looked up only for a ranked player's own seat (kind 0) and only when the desk can
    // tell.
    const std::optional<RankedWait> wait = grant->ranked && grant->kind == 0 && tickets_.rankedWait
                                               ? tickets_.rankedWait(grant->ticket)
                                               : std::nullopt;
    if (!wait) return {"NOT_QUEUED"};
    accounts::RankedQueueInfo info;
    info.players = static_cast<int32_t>(options_.rankedPlayers);
    // The fill time is given only when CPUs may fill the ranked seats.
    if (options_.rankedCpus) info.fillSeconds = options_.rankedFillSeconds;
    info.queued = wait->queued;
    if (wait->roomsBusy) {
        info.matchUnderWay = true;
        // The estimate is the mean length less the time the busy room has run, never below zero: a
        // mean of 300 seconds with busyFor 120.4 leaves 180, with busyFor 400 leaves 0.
        if (const std::optional<int64_t> length = storage_.rankedMatchLength(rankedLengthSample))
            info.matchLeft =
                std::max<int64_t>(0, *length - static_cast<int64_t>(std::lround(wait->busyFor)));
    }
    return accounts::rankedQueueReply(info);
}

// Only a player's own seat (kind 0) may delegate; delegated seats cannot delegate again.
std::vector<std::string> AccountService::delegate(const Request& r) {
    std::optional<accounts::SeatGrant> parent = authorize(r.fields[1], r.fields[2]);
    if (!parent || parent->kind != 0) return {invalidTicket};
    net::wipe(parent->key);
    // Delegated seats live in the table of their player's room.
    std::shared_ptr<accounts::Tickets> table = tickets_.holder(parent->ticket);
    if (!table) return {"DELEGATION_FAILED"};
    std::vector<std::string> reply = {"DELEGATED"};
    std::vector<uint64_t> issued;
    // Seven seats of kind 1 under the parent ticket, issued one by one; the loop stops at the
    // first refusal.
    for (int i = 0; i < 7; ++i) {
        std::optional<accounts::SeatGrant> seat =
            table->issue(parent->accountId, parent->epoch, 1, parent->ticket, "", parent->ranked);
        if (!seat) break;
        issued.push_back(seat->ticket);
        reply.push_back(std::to_string(seat->ticket) + ":" + hexKey(seat->key));
        net::wipe(seat->key);
    }
    // All seven or none: a partial set is released seat by seat and its reply text, which holds
    // keys, is cleansed before refusing.
    if (issued.size() == 7) {
        log_.event("delegated", "delegated 7 CPU seats for " + parent->name + " from " + r.source,
                   {{"user", parent->name}, {"address", r.source}});
        return reply;
    }
    for (uint64_t ticket : issued)
        table->release(ticket);
    for (std::string& field : reply)
        OPENSSL_cleanse(field.data(), field.size());
    return {"DELEGATION_FAILED"};
}

// Any valid ticket, of any kind, gets the configured profile text.
std::vector<std::string> AccountService::cpuProfiles(const Request& r) {
    std::optional<accounts::SeatGrant> grant = authorize(r.fields[1], r.fields[2]);
    if (!grant) return {invalidTicket};
    net::wipe(grant->key);
    return {"CPU_PROFILES", options_.cpuProfileText};
}

// kind 0 mails a verification code and any other kind a reset code. When storeCode refuses a code
// a fresh one is made, at most four times; four refusals give false like a failed mail. The mail
// is sent once, and the code text is cleansed after it.
bool AccountService::sendCode(int64_t account, int kind, const std::string& email,
                              const std::string& name, int64_t now) {
    CodePurpose purpose = kind == 0 ? CodePurpose::Verify : CodePurpose::Reset;
    for (int attempt = 0; attempt < 4; ++attempt) {
        MailCode code = makeMailCode();
        bool stored = storage_.storeCode(account, purpose, code.selector, code.digest,
                                         now + options_.codeLifetime);
        if (!stored) continue;
        bool sent = mailer_.send(kind == 0 ? Mailer::Kind::Verification : Mailer::Kind::Reset,
                                 email, name, code.text);
        OPENSSL_cleanse(code.text.data(), code.text.size());
        return sent;
    }
    return false;
}

std::vector<std::string> AccountService::registerAccount(const Request& r) {
    const std::string& name = r.fields[1];
    const std::string& email = r.fields[2];
    const std::string& password = r.fields[3];
    if (!validUserName(name) || !validEmail(email) || !validPassword(password))
        return {"INVALID_REGISTRATION"};
    // take spends the address's mail allowance before any other work; a throttled registration
    // gets the same word as a successful one.
    if (!mails_.take(r.source, r.monotonic)) {
        log_.event("registration_throttled", "registration throttled from " + r.source,
                   {{"address", r.source}});
        return {checkEmail};
    }
    // Registrations past the seven-day cutoff with this name or address are dropped first, so they
    // no longer block this one.
    storage_.dropStaleRegistrations(name, email, r.wallTime - staleRegistration);
    int64_t id = 0;
    // The name deleted pilots go by answers like a taken one.
    NewAccount created =
        reservedName(name)
            ? NewAccount::NameTaken
            : storage_.createAccount(name, email, hashPassword(password, options_.cost), r.wallTime,
                                     id);
    // A taken name or address answers CHECK_EMAIL like success; only the log tells the cases
    // apart.
    if (created != NewAccount::Created) {
        const char* why = created == NewAccount::NameTaken ? "name taken" : "e-mail in use";
        log_.event("registration_refused",
                   "registration of " + name + " from " + r.source + " refused: " + why,
                   {{"user", name}, {"address", r.source}, {"reason", why}});
        return {checkEmail};
    }
    if (!sendCode(id, 0, email, name, r.wallTime)) {
        // With no code mailed, the fresh account is deleted so the name and address stay free for
        // a retry.
        storage_.deleteAccount(id);
        return {mailUnavailable};
    }
    log_.event("registered", "registered " + name + " from " + r.source,
               {{"user", name}, {"address", r.source}});
    return {checkEmail};
}

std::optional<Account> AccountService::redeemCode(const Request& r, CodePurpose purpose) {
    // One try per request counted per address in a 60-second window; a throttled address gets
    // nothing back, which callers answer as CODE_INVALID_OR_EXPIRED.
    std::optional<std::vector<int64_t>> attempt =
        storage_.takeAttempts({{codeByAddress, r.source, options_.codeFailuresPerAddress}},
                              r.wallTime, static_cast<int64_t>(minute));
    if (!attempt) {
        log_.event("code_throttled", "code refused (too many failures) from " + r.source,
                   {{"address", r.source}});
        return std::nullopt;
    }
    std::string selector, digest;
    std::optional<int64_t> id;
    // A code that does not split into selector and digest counts as a failed try without touching
    // storage; useCode is given the per-code try limit.
    if (readMailCode(r.fields[1], selector, digest))
        id = storage_.useCode(purpose, selector, digest, r.wallTime, options_.codeAttempts);
    std::optional<Account> account = id ? storage_.accountById(*id) : std::nullopt;
    if (account) {
        // Only a redeemed code forgets its try; failures stay counted toward the address's limit.
        storage_.forgetAttempts(*attempt);
    } else {
        const bool verifying = purpose == CodePurpose::Verify;
        log_.event(
            verifying ? "verification_failed" : "reset_failed",
            (verifying ? "verification failed from " : "password reset failed from ") + r.source,
            {{"address", r.source}});
    }
    return account;
}

std::vector<std::string> AccountService::verify(const Request& r) {
    // The new password is checked before the code is spent, so a bad password neither uses the
    // code nor counts a try.
    if (!validPassword(r.fields[2])) return {"INVALID_VERIFICATION_PASSWORD"};
    std::optional<Account> account = redeemCode(r, CodePurpose::Verify);
    if (!account) return {codeInvalid};
    // Verification also sets the password sent with the code.
    storage_.completeVerification(account->id, hashPassword(r.fields[2], options_.cost));
    log_.event("verified", "verified " + account->name + " from " + r.source,
               {{"user", account->name}, {"address", r.source}});
    return {"EMAIL_VERIFIED", account->name};
}

std::vector<std::string> AccountService::recover(const Request& r) {
    const std::string& name = r.fields[1];
    const std::string& email = r.fields[2];
    // An empty name matches by address alone; malformed input answers CHECK_EMAIL like every other
    // outcome except a mail failure.
    if (!validEmail(email) || (!name.empty() && !validUserName(name))) return {checkEmail};
    if (!mails_.take(r.source, r.monotonic)) {
        log_.event("recovery_throttled", "recovery throttled from " + r.source,
                   {{"address", r.source}});
        return {checkEmail};
    }
    std::optional<Account> account = storage_.accountByEmail(email);
    // Unverified accounts get no reset code, and a given name must match the address's account
    // under nameKey.
    if (!account || !account->verified ||
        (!name.empty() && nameKey(name) != nameKey(account->name))) {
        log_.event("recovery_unmatched", "recovery without a matching account from " + r.source,
                   {{"address", r.source}});
        return {checkEmail};
    }
    if (!sendCode(account->id, 1, account->email, account->name, r.wallTime))
        return {mailUnavailable};
    log_.event("reset_code_sent", "reset code sent for " + account->name + " from " + r.source,
               {{"user", account->name}, {"address", r.source}});
    return {checkEmail};
}

std::vector<std::string> AccountService::reset(const Request& r) {
    if (!validPassword(r.fields[2])) return {"INVALID_RESET"};
    std::optional<Account> account = redeemCode(r, CodePurpose::Reset);
    if (!account) return {codeInvalid};
    // changePassword hands back the raised epoch; tickets issued under older epochs are revoked
    // with the password farewell.
    int64_t epoch =
        storage_.changePassword(account->id, hashPassword(r.fields[2], options_.cost), r.wallTime);
    tickets_.revoke(account->id, epoch, farewellFor("password"));
    // Clears the name's counted login failures, so the new password works at once.
    storage_.clearAttempts(loginByAccount, nameKey(account->name));
    log_.event("password_changed", "password changed for " + account->name + " from " + r.source,
               {{"user", account->name}, {"address", r.source}});
    return {"PASSWORD_CHANGED", account->name};
}

std::vector<std::string> AccountService::resend(const Request& r) {
    // allowed only checks the allowance; it is spent by record after the login, so a wrong
    // password or an already verified account uses no mail.
    if (!mails_.allowed(r.source, r.monotonic)) {
        log_.event("resend_throttled", "resend throttled from " + r.source,
                   {{"address", r.source}});
        return {checkEmail};
    }
    Login check = checkLogin(r, r.fields[1], r.fields[2]);
    // Every status but VERIFY_EMAIL_FIRST, success included, answers CHECK_EMAIL and sends
    // nothing.
    if (check.status != verifyFirst) return {checkEmail};
    mails_.record(r.source, r.monotonic);
    const Account& account = *check.account;
    if (!sendCode(account.id, 0, account.email, account.name, r.wallTime)) return {mailUnavailable};
    log_.event("code_resent",
               "verification code sent again for " + account.name + " from " + r.source,
               {{"user", account.name}, {"address", r.source}});
    return {checkEmail};
}

// The player's own request to delete the account, as `vs3-server delete` does. An unverified
// account may go too (its owner knows the password); a suspended one stays until the ban ends
// or an admin deletes it, so that deleting cannot undo a ban.
std::vector<std::string> AccountService::deleteAccount(const Request& r) {
    Login check = checkLogin(r, r.fields[1], r.fields[2]);
    // Success and VERIFY_EMAIL_FIRST go on; any other status is answered as the bare word.
    if (!check.status.empty() && check.status != verifyFirst) return {check.status};
    const Account& account = *check.account;
    // The account's matches stay under anonymousName; nothing comes back when the account is
    // already gone.
    std::optional<AccountChange> change =
        storage_.deleteKeepingHistory(account.id, anonymousName, r.wallTime);
    if (!change) return {loginFailed};  // deleted meanwhile by an admin or another host
    // The deletion's epoch revokes every ticket issued before it on this host.
    const size_t ended = tickets_.revoke(account.id, change->epoch, farewellFor("delete"));
    log_.event("account_deleted",
               "account " + account.name + " deleted by its player from " + r.source +
                   "; its matches stay under " + anonymousName,
               {{"user", account.name},
                {"address", r.source},
                {"by", "player"},
                {"account", account.id},
                {"tickets", ended}});
    return {accountDeleted};
}

// Mails the player everything kept about the account. Only to a verified address, which the
// player has shown to be theirs; a suspended player may still ask for their data.
std::vector<std::string> AccountService::exportAccount(const Request& r) {
    // Throttled export answers MAIL_UNAVAILABLE; the allowance is spent only after the password
    // matched, and only a verified address passes checkLogin.
    if (!mails_.allowed(r.source, r.monotonic)) {
        log_.event("export_throttled", "account data export throttled from " + r.source,
                   {{"address", r.source}});
        return {mailUnavailable};
    }
    Login check = checkLogin(r, r.fields[1], r.fields[2], true);
    if (!check.status.empty()) return {check.status};
    mails_.record(r.source, r.monotonic);
    const Account& account = *check.account;
    std::string data = accountExportText(storage_, account, r.wallTime);
    const bool sent = mailer_.sendExport(account.email, account.name, data);
    // The exported text is cleansed whether or not the mail went out.
    OPENSSL_cleanse(data.data(), data.size());
    if (!sent) return {mailUnavailable};
    log_.event("account_exported",
               "account data of " + account.name + " mailed to its address, asked from " + r.source,
               {{"user", account.name}, {"address", r.source}});
    return {exportMailed};
}

}  // namespace vs3::host
