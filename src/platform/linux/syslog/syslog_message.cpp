#include "platform/linux/syslog/syslog_message.h"

#include <cstdio>

namespace {
// User-level messages (facility 1) of severity notice (5): 1 * 8 + 5.
constexpr char priority[] = "<13>";
constexpr char appName[] = "kehrwerk";
// The longest a character of UTF-8 can be.
constexpr std::size_t longestCharacter = 4;

// The RFC 5424 lengths of the header fields.
constexpr std::size_t hostNameLength = 255;
constexpr std::size_t processIdLength = 128;
constexpr std::size_t messageIdLength = 32;

// A header field: printable ASCII (33 to 126) only, at most `longest`
// octets, the NILVALUE "-" when nothing is left.
std::string headerField(const std::string& value, std::size_t longest) {
    std::string field;
    for (char c : value) {
        if (c >= '!' && c <= '~' && field.size() < longest) {
            field += c;
        }
    }
    return field.empty() ? "-" : field;
}

// A PARAM-VALUE: '"', '\' and ']' escaped with a backslash.
std::string parameterValue(const std::string& value) {
    std::string escaped;
    for (char c : value) {
        if (c == '"' || c == '\\' || c == ']') {
            escaped += '\\';
        }
        escaped += c;
    }
    return escaped;
}

bool continuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The length of the next part of `text` from `start`, at most `room`
// octets: the rest where it fits, else up to the last line end within it,
// else up to its last whole character.
std::size_t partLength(const std::string& text, std::size_t start, std::size_t room) {
    const std::size_t rest = text.size() - start;
    if (rest <= room) {
        return rest;
    }
    const std::size_t lineEnd = text.rfind('\n', start + room - 1);
    if (lineEnd != std::string::npos && lineEnd >= start) {
        return lineEnd + 1 - start;
    }
    std::size_t cut = start + room;
    while (cut > start && continuationByte(text[cut])) {
        --cut;
    }
    return cut > start ? cut - start : room;
}

// The message's head up to the structured data's part numbers.
std::string headOf(const SyslogOrigin& origin, const RunRecordText& record) {
    return std::string(priority) + "1 " + syslogTimestamp(origin.time) + " " +
           headerField(origin.hostName, hostNameLength) + " " + appName + " " +
           headerField(std::to_string(origin.processId), processIdLength) + " " +
           headerField(record.kind, messageIdLength) + " [" + syslogDataId + " record=\"" +
           parameterValue(record.recordId) + "\"";
}

std::string partsData(std::size_t part, std::size_t parts) {
    return " part=\"" + std::to_string(part) + "\" parts=\"" + std::to_string(parts) + "\"]";
}
}  // namespace

std::string syslogTimestamp(const timespec& time) {
    tm utc{};
    gmtime_r(&time.tv_sec, &utc);
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%06dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<int>(time.tv_nsec / 1000 % 1000000));
    return text;
}

std::vector<std::string> syslogMessages(const SyslogOrigin& origin, const RunRecordText& record,
                                        std::size_t bound) {
    const std::string head = headOf(origin, record);
    const std::string& text = record.text;
    // The part numbers take as many digits as the count of parts: tried
    // with one digit each, then with more until the parts are few enough.
    std::string widest = "9";
    for (;;) {
        const std::size_t prefix = head.size() + partsData(0, 0).size() - 2 + 2 * widest.size() + 1;
        if (prefix + longestCharacter > bound) {
            return {};
        }
        const std::size_t room = bound - prefix;
        std::vector<std::size_t> lengths;
        for (std::size_t start = 0; start < text.size(); start += lengths.back()) {
            lengths.push_back(partLength(text, start, room));
        }
        if (lengths.empty()) {
            return {head + partsData(1, 1)};
        }
        if (lengths.size() > std::stoul(widest)) {
            widest += '9';
            continue;
        }
        std::vector<std::string> messages;
        std::size_t start = 0;
        for (std::size_t i = 0; i < lengths.size(); ++i) {
            messages.push_back(head + partsData(i + 1, lengths.size()) + " " +
                               text.substr(start, lengths[i]));
            start += lengths[i];
        }
        return messages;
    }
}
