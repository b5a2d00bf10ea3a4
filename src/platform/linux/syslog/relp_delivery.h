// Delivery of syslog messages to a server over RELP, through librelp, with
// the server's acknowledgement of every message. rsyslog takes them with
// its module imrelp.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The server: a host name or address, and a port.
struct SyslogServer {
    std::string host;
    std::string port;
};

// "HOST:PORT", an IPv6 address in brackets ("[::1]:2514"), the port a
// number from 1 to 65535; nothing when `text` is not of that form.
std::optional<SyslogServer> syslogServerOf(const std::string& text);

// "HOST:PORT" again, the brackets kept around an IPv6 address.
std::string syslogServerText(const SyslogServer& server);

struct DeliveryAttempt {
    bool acknowledged = false;
    // Why not, when not.
    std::string cause;
};

// One attempt at `message`: a RELP session of its own is opened, the
// message sent in one syslog command and the session closed. Acknowledged
// only when the server answered the command with 200 and then answered
// the close: RELP's server answers in the order of the commands, so the
// answer to the close comes after the one to the message. Each step waits
// at most `timeoutSeconds`.
DeliveryAttempt deliverOverRelp(const SyslogServer& server, const std::string& message,
                                int timeoutSeconds);

// Delivers `messages` in order, each in attempts of deliverOverRelp until
// the server acknowledges it. After an attempt that failed,
// `waitBeforeRetry(failures, cause)` is asked, with the count of that
// message's failed attempts so far: it waits and returns true to try
// again, or returns false to give up. Returns how many messages were
// acknowledged: all of them unless it gave up.
//
// A message is sent again only when no acknowledgement came. The server
// has it twice only when the connection broke after the server had taken
// it and before its answer arrived; the copy is the same message, with the
// same timestamp, record id and part, by which a reader drops it.
std::size_t deliverAll(
    const SyslogServer& server, const std::vector<std::string>& messages, int timeoutSeconds,
    const std::function<bool(int failures, const std::string& cause)>& waitBeforeRetry);
