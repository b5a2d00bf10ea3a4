/*
 * Reads and writes server addresses, and delivers messages through librelp with an engine, client
 * and session made anew for each attempt. deliverAll repeats deliverOverRelp for one message until
 * it is acknowledged or the caller gives up, and only then moves on. Within an attempt, librelp's
 * error callback notes the first error in a SessionErrors that the attempt owns; that text both
 * explains a failure and decides, after the close, whether the message counts as acknowledged.
 */
#include "platform/linux/syslog/relp_delivery.h"

#include <signal.h>

#include <cstddef>
#include <vector>

extern "C" {
#include <librelp.h>
}

namespace {
// What went wrong in a session, as librelp tells it through its error
// callback: the first of it.
struct SessionErrors {
    std::string first;
};

// `user` is the pointer given to relpCltSetUsrPtr. The text is copied into the string, so nothing
// here depends on how long librelp keeps `message`.
void noteSessionError(void* user, char* /*object*/, char* message, relpRetVal /*code*/) {
    auto* errors = static_cast<SessionErrors*>(user);
    if (errors != nullptr && errors->first.empty() && message != nullptr) {
        errors->first = message;
    }
}

// librelp calls its debug printer unasked, and has none of its own.
void printNoDebugLine(char* /*format*/, ...) {}

std::string relpErrorText(relpRetVal code) {
    switch (code) {
        case RELP_RET_IO_ERR:
            return "the connection failed";
        case RELP_RET_TIMED_OUT:
            return "no answer in time";
        case RELP_RET_SESSION_BROKEN:
            return "the session broke";
        case RELP_RET_RSP_STATE_ERR:
            return "the server refused the message";
        case RELP_RET_RQD_FEAT_MISSING:
        case RELP_RET_CMD_DISABLED:
            return "the server takes no syslog messages over RELP";
        case RELP_RET_INCOMPAT_OFFERS:
            return "the server speaks another version of RELP";
        case RELP_RET_INVALID_PORT:
            return "no such port";
        case RELP_RET_OUT_OF_MEMORY:
            return "out of memory";
        default:
            return "librelp error " + std::to_string(code);
    }
}

// A writable copy of `text` with its terminating zero, for librelp's
// parameters that are not const.
std::vector<unsigned char> writableText(const std::string& text) {
    std::vector<unsigned char> bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

// librelp writes to a socket with send(2) without MSG_NOSIGNAL: while one
// exists, SIGPIPE is held back from the calling thread, and one that the
// session raised is taken before the mask is given back.
class BrokenPipeHeld {
  public:
    BrokenPipeHeld() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_, &before_);
    }
    ~BrokenPipeHeld() {
        // When the caller had SIGPIPE blocked already, a pending one may be the caller's own and
        // is left pending. Otherwise it is taken here, before the mask is restored, since
        // unblocking it would deliver it and by default end the process. The zero timeout makes
        // sigtimedwait return at once when none is pending.
        if (sigismember(&before_, SIGPIPE) == 0) {
            const timespec now{};
            while (sigtimedwait(&pipe_, nullptr, &now) == SIGPIPE) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &before_, nullptr);
    }
    BrokenPipeHeld(const BrokenPipeHeld&) = delete;
    BrokenPipeHeld& operator=(const BrokenPipeHeld&) = delete;

  private:
    sigset_t pipe_{};
    sigset_t before_{};
};

// A librelp engine with one client, destroyed with its scope: the client
// first, which closes its session and waits for the server's answer.
class RelpClient {
  public:
    // A failure at either construction leaves `client_` null, which the caller must check through
    // get(). `errors` must outlive this object, because closing the session can still report to
    // it.
    explicit RelpClient(SessionErrors& errors) {
        if (relpEngineConstruct(&engine_) != RELP_RET_OK) {
            engine_ = nullptr;
            return;
        }
        relpEngineSetDbgprint(engine_, printNoDebugLine);
        relpEngineSetOnErr(engine_, noteSessionError);
        unsigned char syslogCommand[] = "syslog";
        // Required makes the opening of the session fail when the server does not offer the syslog
        // command, instead of leaving that to the first message.
        relpEngineSetEnableCmd(engine_, syslogCommand, eRelpCmdState_Required);
        if (relpEngineCltConstruct(engine_, &client_) != RELP_RET_OK) {
            client_ = nullptr;
            return;
        }
        relpCltSetUsrPtr(client_, &errors);
    }
    ~RelpClient() {
        close();
        if (engine_ != nullptr) {
            relpEngineDestruct(&engine_);
        }
    }
    RelpClient(const RelpClient&) = delete;
    RelpClient& operator=(const RelpClient&) = delete;

    relpClt_t* get() const { return client_; }

    // May be called early, to end the session while its errors can still be read; the destructor's
    // call then finds `client_` null and does nothing.
    void close() {
        if (client_ != nullptr) {
            relpEngineCltDestruct(engine_, &client_);
            client_ = nullptr;
        }
    }

  private:
    relpEngine_t* engine_ = nullptr;
    relpClt_t* client_ = nullptr;
};

// Gives, for example, "cannot send the message: the session broke (...)", with librelp's own first
// error in the parentheses when there is one.
DeliveryAttempt failed(const std::string& step, relpRetVal code, const SessionErrors& errors) {
    std::string cause = step + ": " + relpErrorText(code);
    if (!errors.first.empty()) {
        cause += " (" + errors.first + ")";
    }
    return {false, cause};
}

bool allDigits(const std::string& text) {
    if (text.empty()) {
        return false;
    }
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}
}  // namespace

// In "[::1]:2514" the bracket closes at 4, so the host is "::1" and the port starts at 6. Without
// a leading bracket exactly one colon is allowed: "::1:2514" is refused, because it does not show
// where the address ends.
std::optional<SyslogServer> syslogServerOf(const std::string& text) {
    SyslogServer server;
    std::string port;
    if (!text.empty() && text[0] == '[') {
        const std::size_t closing = text.find(']');
        if (closing == std::string::npos || closing + 1 >= text.size() ||
            text[closing + 1] != ':') {
            return std::nullopt;
        }
        server.host = text.substr(1, closing - 1);
        port = text.substr(closing + 2);
    } else {
        const std::size_t colon = text.rfind(':');
        if (colon == std::string::npos || text.find(':') != colon) {
            return std::nullopt;
        }
        server.host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    constexpr std::size_t longestPort = 5;
    constexpr unsigned long highestPort = 65535;
    // The order matters: std::stoul throws on text without digits and on numbers too large for it,
    // so the digits and the length are checked first.
    if (server.host.empty() || !allDigits(port) || port.size() > longestPort ||
        std::stoul(port) == 0 || std::stoul(port) > highestPort) {
        return std::nullopt;
    }
    // Going through the number drops leading zeros: "00514" becomes "514".
    server.port = std::to_string(std::stoul(port));
    return server;
}

std::string syslogServerText(const SyslogServer& server) {
    const bool bracketed = server.host.find(':') != std::string::npos;
    return (bracketed ? "[" + server.host + "]" : server.host) + ":" + server.port;
}

DeliveryAttempt deliverOverRelp(const SyslogServer& server, const std::string& message,
                                int timeoutSeconds) {
    // These three are destroyed in reverse order: the client first, while `errors` still exists
    // for its callback and SIGPIPE is still blocked for whatever the closing session writes.
    // Moving either declaration below the client would break that.
    const BrokenPipeHeld pipeHeld;
    SessionErrors errors;
    RelpClient client(errors);
    if (client.get() == nullptr) {
        return {false, "librelp cannot start a client"};
    }
    relpCltSetTimeout(client.get(), static_cast<unsigned>(timeoutSeconds));
    relpCltSetConnTimeout(client.get(), timeoutSeconds);
    std::vector<unsigned char> host = writableText(server.host);
    std::vector<unsigned char> port = writableText(server.port);
    // The protocol family 0 is the unspecified one, so the host may be an IPv4 or an IPv6 address.
    if (const relpRetVal opened = relpCltConnect(client.get(), 0, port.data(), host.data());
        opened != RELP_RET_OK) {
        return failed("cannot open a RELP session", opened, errors);
    }
    // Sent with an explicit length, so unlike host and port it needs no terminating zero.
    std::vector<unsigned char> bytes(message.begin(), message.end());
    if (const relpRetVal sent = relpCltSendSyslog(client.get(), bytes.data(), bytes.size());
        sent != RELP_RET_OK) {
        return failed("cannot send the message", sent, errors);
    }
    // The close waits for the server's answers; what fails meanwhile is
    // noted in `errors`.
    client.close();
    // Any error noted since the attempt began counts, not just one from the close. A message that
    // was sent but whose session reported an error is therefore treated as undelivered and may be
    // sent again.
    if (!errors.first.empty()) {
        return {false, "no acknowledgement (" + errors.first + ")"};
    }
    return {true, {}};
}

std::size_t deliverAll(
    const SyslogServer& server, const std::vector<std::string>& messages, int timeoutSeconds,
    const std::function<bool(int failures, const std::string& cause)>& waitBeforeRetry) {
    std::size_t delivered = 0;
    for (const std::string& message : messages) {
        // The count starts afresh for each message, and the callback sees 1 after the first
        // failure. There is no limit on attempts here: only the callback's false ends the loop.
        for (int failures = 0;;) {
            const DeliveryAttempt attempt = deliverOverRelp(server, message, timeoutSeconds);
            if (attempt.acknowledged) {
                break;
            }
            if (!waitBeforeRetry(++failures, attempt.cause)) {
                // The messages delivered are always the first ones of the list: giving up on the
                // third returns 2, and `messages[2]` is the first one without an acknowledgement.
                return delivered;
            }
        }
        ++delivered;
    }
    return delivered;
}
