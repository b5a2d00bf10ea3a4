// The messages that carry a run's records to a syslog server: RFC 5424
// messages of at most 8 KiB, each with its record's id in its structured
// data, so that a server collects the records of many machines in one
// place and tells them apart.
#pragma once

#include <cstddef>
#include <ctime>
#include <string>
#include <vector>

// One record of a run, as the sender takes it: its id, which every message
// that carries it names, what kind of record it is (the messages' MSGID:
// "report" for the run's report) and its text.
struct RunRecordText {
    std::string recordId;
    std::string kind;
    std::string text;
};

// What the header of every message of a run says of its sender.
struct SyslogOrigin {
    // HOSTNAME: the machine's name; "-" where it has none.
    std::string hostName;
    // PROCID: the program's process.
    long processId = 0;
    // TIMESTAMP: when the run's records were made, in UTC.
    timespec time{};
};

// The largest message, in octets: the largest that rsyslog takes unless
// told otherwise (its maxMessageSize, which its RELP input keeps to), 8 KiB
// less 96 octets.
inline constexpr std::size_t syslogMessageBound = 8096;

// The SD-ID of the structured data. Kehrwerk has no private enterprise
// number of its own; 32473 is the one set aside for examples (RFC 5612).
inline constexpr char syslogDataId[] = "kehrwerk@32473";

// TIMESTAMP for `time`: UTC to the microsecond, as in
// "2025-01-03T16:48:05.123456Z".
std::string syslogTimestamp(const timespec& time);

// The messages that carry `record`, each at most `bound` octets:
//   <13>1 TIMESTAMP HOSTNAME kehrwerk PROCID KIND
//       [kehrwerk@32473 record="ID" part="N" parts="M"] TEXT
// (facility user, severity notice, one line). A text that does not fit in
// one message is cut into parts, in order, each in a message of its own
// with the same header and record id: cut after the last line end that
// fits, or where no line end fits, at the last whole UTF-8 character; the
// parts' texts put together are the whole text. Header fields keep only
// printable ASCII within RFC 5424's lengths ("-" when nothing is left);
// the parameter values escape '"', '\' and ']'. An empty text gives one
// message without MSG. Nothing when `bound` leaves no room for text.
std::vector<std::string> syslogMessages(const SyslogOrigin& origin, const RunRecordText& record,
                                        std::size_t bound = syslogMessageBound);
