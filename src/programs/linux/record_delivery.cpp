/*
 * Turns the run's records into syslog messages and sends them as one list, trying again with
 * growing waits until all are acknowledged or a stop signal ends the attempt. The callback given
 * to deliverAll runs after a failed attempt: it tells the operator, waits, and answers whether to
 * go on. The wait doubles as the check for stop signals, which stay blocked from before the first
 * attempt until the function returns.
 */
#include "programs/linux/record_delivery.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "platform/linux/record_id.h"
#include "programs/linux/closing_messages.h"

namespace {
// How long one step of a RELP session may wait for the server.
constexpr int stepTimeoutSeconds = 10;
constexpr int firstWaitSeconds = 2;
constexpr int longestWaitSeconds = 30;

// The signals that ask the program to end; held back from it during the
// delivery, so that one of them ends the waiting instead of the program.
// One that arrived is taken before the mask is given back.
class StopSignalsHeld {
  public:
    StopSignalsHeld() {
        sigemptyset(&stops_);
        for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
            sigaddset(&stops_, signal);
        }
        // SIG_BLOCK adds to the mask, so signals the caller already held back, such as SIGPIPE,
        // stay blocked.
        sigprocmask(SIG_BLOCK, &stops_, &before_);
    }
    ~StopSignalsHeld() {
        // A zero timeout only polls, so the loop ends once no stop signal is pending. One left
        // pending would strike when the mask is restored and could end the program before it
        // returns its exit status.
        const timespec now{};
        while (sigtimedwait(&stops_, nullptr, &now) > 0) {
        }
        sigprocmask(SIG_SETMASK, &before_, nullptr);
    }
    StopSignalsHeld(const StopSignalsHeld&) = delete;
    StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;

    // Waits `seconds`; false when a stop signal came, before or meanwhile.
    bool wait(int seconds) const {
        // A timeout yields -1, hence true; a signal already pending is taken at once and its
        // positive number gives false.
        timespec left{seconds, 0};
        return sigtimedwait(&stops_, nullptr, &left) < 0;
    }

  private:
    sigset_t stops_{};
    sigset_t before_{};
};
}  // namespace

RunRecordText reportRecord(const std::string& reportText) {
    std::string text;
    // Only a CR directly before an LF is dropped: "a\r\nb\rc" becomes "a\nb\rc".
    for (std::size_t i = 0; i < reportText.size(); ++i) {
        if (!(reportText[i] == '\r' && i + 1 < reportText.size() && reportText[i + 1] == '\n')) {
            text += reportText[i];
        }
    }
    return {freshRecordId(), "report", text};
}

SyslogOrigin thisRunsOrigin() {
    SyslogOrigin origin;
    // The last byte is kept out of the call and stays zero, as gethostname may leave a truncated
    // name unterminated.
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) == 0) {
        origin.hostName = name;
    }
    origin.processId = static_cast<long>(getpid());
    clock_gettime(CLOCK_REALTIME, &origin.time);
    return origin;
}

bool deliverRunRecords(const SyslogServer& server, const std::vector<RunRecordText>& records,
                       const SyslogOrigin& origin) {
    std::vector<std::string> messages;
    for (const RunRecordText& record : records) {
        for (std::string& message : syslogMessages(origin, record)) {
            messages.push_back(std::move(message));
        }
    }
    const std::string where = "the syslog server " + syslogServerText(server);
    const StopSignalsHeld stopSignals;
    bool gaveUp = false;
    const std::size_t delivered = deliverAll(
        server, messages, stepTimeoutSeconds, [&](int failures, const std::string& cause) {
            // Failures 1 to 4 wait 2, 4, 8 and 16 seconds; from the fifth on, 2 << 4 = 32 is cut
            // to 30. The limit on the shift keeps a long series of failures from overflowing the
            // int.
            const int seconds =
                std::min(longestWaitSeconds, firstWaitSeconds << std::min(failures - 1, 4));
            if (failures == 1) {
                complain(where + " has not taken the run's records: " + cause +
                         "; they are sent again until it acknowledges them (Ctrl-C gives up), "
                         "and follow here meanwhile");
                for (const RunRecordText& record : records) {
                    std::fwrite(record.text.data(), 1, record.text.size(), stdout);
                    // A record line has no line end of its own.
                    if (!record.text.empty() && record.text.back() != '\n') {
                        std::fputc('\n', stdout);
                    }
                }
                std::fflush(stdout);
            } else {
                complain(where + ": " + cause + "; trying again in " + std::to_string(seconds) +
                         " s");
            }
            gaveUp = !stopSignals.wait(seconds);
            return !gaveUp;
        });
    for (const RunRecordText& record : records) {
        // Messages are counted, not records: with 5 of 6 acknowledged, every record is told as not
        // delivered, and the result is false.
        if (delivered == messages.size()) {
            complain("the " + record.kind + " of the run was delivered to " + where +
                     " as record " + record.recordId);
        } else {
            complain("the " + record.kind + " of the run was NOT delivered to " + where +
                     (gaveUp ? ": given up" : ""));
        }
    }
    return delivered == messages.size();
}
