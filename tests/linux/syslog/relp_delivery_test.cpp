/*
 * Checks that syslog messages sent over RELP arrive whole and once, and that a message counts as
 * acknowledged only when the server has answered both it and the session's close. Two tests run a
 * real rsyslog in a temporary folder: its configuration makes it write raw messages to a file,
 * which is split again and compared with what was sent. Another test plays the server itself on a
 * thread, reading frames and answering them as a table of cases says. The remaining tests need no
 * server: one gives up on a port without a listener, one turns server addresses into host and port
 * and back.
 */
#include "platform/linux/syslog/relp_delivery.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/syslog/syslog_message.h"

extern char** environ;

namespace {
using namespace std::chrono_literals;

constexpr char rsyslogDaemon[] = "/usr/sbin/rsyslogd";
// What the test's rsyslog writes after each message it took.
constexpr char messageEnd[] = "\n<<<end of message>>>\n";

// A port on the loopback that no one listens on now.
std::string freePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in `address` is still 0, which makes the kernel choose a free one; getsockname()
    // then writes the chosen port back into `address`, in network byte order.
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return std::to_string(ntohs(address.sin_port));
}

// Tries a real connection and closes it at once without sending a frame, so the server sees a
// session that ends before it opens.
bool accepting(const std::string& port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(std::stoi(port)));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return connected;
}

// A file that does not exist yet gives an empty string, so messages() can poll before rsyslog has
// written anything.
std::string contentsOf(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Debian's rsyslog with imrelp on a port of the loopback of its own, in a
// folder of its own, writing each message it takes as it came (the raw
// message, control characters and a line end at its end kept) followed by
// messageEnd.
class TestRsyslog {
  public:
    // mkdtemp() replaces the X's in the buffer it is given, so the pattern needs a writable copy;
    // folder_ holds the pattern until the real name takes its place.
    TestRsyslog() : folder_(std::filesystem::temp_directory_path() / "kehrwerk-rsyslog-XXXXXX") {
        std::string pattern = folder_.string();
        folder_ = mkdtemp(pattern.data());
        port_ = freePort();
        // The stream is a temporary, closed at the end of this statement, so the configuration is
        // complete on disk before start() can run. Both parser settings matter to the comparison:
        // with their defaults rsyslog would rewrite control characters such as CR and drop a final
        // line end. The template's doubled backslashes reach rsyslog as \n, which it turns into
        // the line ends of messageEnd.
        std::ofstream(folder_ / "rsyslog.conf")
            << "global(workDirectory=\"" << folder_.string()
            << "\" parser.escapeControlCharactersOnReceive=\"off\""
               " parser.dropTrailingLFOnReception=\"off\")\n"
               "module(load=\"imrelp\")\n"
               "template(name=\"whole\" type=\"string\" string=\"%rawmsg%\\n<<<end of "
               "message>>>\\n\")\n"
               "ruleset(name=\"kehrwerk\") {\n"
               "  action(type=\"omfile\" file=\""
            << (folder_ / "messages").string()
            << "\" template=\"whole\")\n"
               "}\n"
               "input(type=\"imrelp\" address=\"127.0.0.1\" port=\""
            << port_ << "\" ruleset=\"kehrwerk\")\n";
    }
    ~TestRsyslog() {
        // The daemon has to be gone before its folder is removed, or it could still write there.
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        stop();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    // A copy would stop the same process and remove the same folder a second time.
    TestRsyslog(const TestRsyslog&) = delete;
    TestRsyslog& operator=(const TestRsyslog&) = delete;

    SyslogServer server() const { return {"127.0.0.1", port_}; }

    // Starts it and waits until it listens; false when it does not.
    bool start() {
        const std::string config = (folder_ / "rsyslog.conf").string();
        const std::string pidFile = (folder_ / "rsyslogd.pid").string();
        // With -n the daemon stays in the foreground, so the process spawned is the daemon itself
        // and stop() can signal it and wait for it.
        std::vector<std::string> words = {rsyslogDaemon, "-n", "-f", config, "-i", pidFile};
        std::vector<char*> argv;
        for (std::string& word : words) {
            // The pointers lead into the strings of `words`, which must therefore stay unchanged
            // until posix_spawn() has returned.
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        // What it says goes to a file of its folder, not into the test's output.
        posix_spawn_file_actions_t output;
        posix_spawn_file_actions_init(&output);
        const std::string log = (folder_ / "rsyslogd.log").string();
        posix_spawn_file_actions_addopen(&output, STDOUT_FILENO, log.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The actions run in the order they were added: standard output is the log file by now, so
        // standard error goes to the same file.
        posix_spawn_file_actions_adddup2(&output, STDOUT_FILENO, STDERR_FILENO);
        const int spawned =
            posix_spawn(&pid_, rsyslogDaemon, &output, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&output);
        // posix_spawn() returns the error number itself. After a failure pid_ has no dependable
        // value, so it goes back to -1 and stop() leaves it alone.
        if (spawned != 0) {
            pid_ = -1;
            return false;
        }
        // Connects every 50 ms until it succeeds. When the time runs out pid_ stays set, so the
        // destructor still ends a daemon that runs but does not listen.
        for (auto deadline = std::chrono::steady_clock::now() + 10s;
             std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(50ms)) {
            if (accepting(port_)) {
                return true;
            }
        }
        return false;
    }

    void stop() {
        // The check also keeps kill() from getting -1, which would signal every process the user
        // may signal. Waiting reaps the child, and resetting pid_ makes a further call do nothing.
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

    // The messages it has written, once `count` are there (or after a few
    // seconds), and a little later, so that a copy would be there too.
    std::vector<std::string> messages(std::size_t count) const {
        for (auto deadline = std::chrono::steady_clock::now() + 10s;
             written().size() < count && std::chrono::steady_clock::now() < deadline;) {
            std::this_thread::sleep_for(50ms);
        }
        std::this_thread::sleep_for(300ms);
        return written();
    }

  private:
    std::vector<std::string> written() const {
        const std::string text = contentsOf(folder_ / "messages");
        std::vector<std::string> found;
        // Text after the last messageEnd is left out, so a message still being written does not
        // count: "a" with its end mark followed by a bare "b" gives just "a". A message's own
        // final line end is kept, since the mark brings its own.
        for (std::size_t start = 0, end; (end = text.find(messageEnd, start)) != std::string::npos;
             start = end + std::string(messageEnd).size()) {
            found.push_back(text.substr(start, end - start));
        }
        return found;
    }

    std::filesystem::path folder_;
    std::string port_;
    pid_t pid_ = -1;
};

// Where the messages the server wrote differ from those sent, in a line;
// empty when they are the same.
std::string differenceOf(const std::vector<std::string>& got,
                         const std::vector<std::string>& sent) {
    // Equal sizes are what lets the loop below index both lists with the same i.
    if (got.size() != sent.size()) {
        return std::to_string(got.size()) + " messages written, " + std::to_string(sent.size()) +
               " sent";
    }
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (got[i] != sent[i]) {
            return "message " + std::to_string(i) + " written with " +
                   std::to_string(got[i].size()) + " octets, sent with " +
                   std::to_string(sent[i].size()) + ": " + got[i].substr(0, 120);
        }
    }
    return {};
}

// Needs both the daemon and the RELP input module. The module's path is the one of Debian on
// x86-64; where it is missing, the tests that use rsyslog are skipped.
bool rsyslogWithRelp() {
    return access(rsyslogDaemon, X_OK) == 0 &&
           std::filesystem::exists("/usr/lib/x86_64-linux-gnu/rsyslog/imrelp.so");
}

// A macro because GTEST_SKIP() returns from the function it stands in, which has to be the test's
// own body.
#define SKIP_WITHOUT_RSYSLOG()                                                                    \
    if (!rsyslogWithRelp()) {                                                                     \
        GTEST_SKIP() << "rsyslog with imrelp is not installed (scripts/install-deps.sh installs " \
                        "rsyslog-relp)";                                                          \
    }

// A report that needs three messages, the first as long as a message may
// be.
std::vector<std::string> longReportMessages() {
    const SyslogOrigin origin{"lab-pc", 4242, {1735922885, 0}};
    // The message for an empty text is all header, up to the closing bracket. Its length holds for
    // the real first message too, since "1" and "3" parts are equally wide.
    const std::string head = syslogMessages(origin, {"run-1", "report", ""})[0];
    // The 3 octets taken off are the space between header and text and the "\r\n" added next, so
    // header, space and first part together come to exactly syslogMessageBound.
    std::string firstPart(syslogMessageBound - head.size() - 3, 'x');
    firstPart += "\r\n";
    std::string rest;
    for (int i = 0; rest.size() < 10000; ++i) {
        rest += "Details Festplatte " + std::to_string(i) + " \xc3\xa4\r\n";
    }
    return syslogMessages(origin, {"run-1", "report", firstPart + rest});
}

TEST(RelpDelivery, RsyslogTakesEveryMessageWholeAndOnce) {
    SKIP_WITHOUT_RSYSLOG();
    TestRsyslog rsyslog;
    ASSERT_TRUE(rsyslog.start());
    const std::vector<std::string> sent = longReportMessages();
    // These two checks hold the premise of the test: several messages, the first at the full
    // bound.
    ASSERT_EQ(sent.size(), 3u);
    ASSERT_EQ(sent[0].size(), syslogMessageBound);
    int failures = 0;
    // The callback hears of each failure and says whether to go on. This one would give up at the
    // third, but none is expected.
    EXPECT_EQ(deliverAll(rsyslog.server(), sent, 5,
                         [&failures](int, const std::string&) { return ++failures < 3; }),
              sent.size());
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(differenceOf(rsyslog.messages(sent.size()), sent), "");
}

TEST(RelpDelivery, AServerThatComesUpLaterGetsTheMessagesOnce) {
    SKIP_WITHOUT_RSYSLOG();
    TestRsyslog rsyslog;
    const std::vector<std::string> sent = longReportMessages();
    std::vector<std::string> causes;
    const std::size_t delivered =
        deliverAll(rsyslog.server(), sent, 5, [&](int failures, const std::string& cause) {
            causes.push_back(cause);
            // The server comes up after the second failure.
            return failures < 2 || rsyslog.start();
        });
    EXPECT_EQ(delivered, sent.size());
    // Stops the test here if no cause was recorded, because causes[0] is read next.
    ASSERT_EQ(causes.size(), 2u);
    EXPECT_NE(causes[0].find("cannot open a RELP session"), std::string::npos) << causes[0];
    EXPECT_EQ(differenceOf(rsyslog.messages(sent.size()), sent), "");
}

TEST(RelpDelivery, GivingUpLeavesTheMessagesUndelivered) {
    const SyslogServer nobody{"127.0.0.1", freePort()};
    int asked = 0;
    // The callback returns true for the first and second failure and false for the third, so it is
    // asked three times and no message counts as delivered.
    EXPECT_EQ(deliverAll(nobody, {"a", "b"}, 1,
                         [&asked](int, const std::string&) { return ++asked < 3; }),
              0u);
    EXPECT_EQ(asked, 3);
}

// A RELP peer of the test's own that answers the session's opening, then
// the message and the close as its case says.
struct PeerAnswers {
    const char* name;
    // The answer to the syslog command: "200 OK", "500 error", or none:
    // the peer drops the connection then.
    const char* message;
    // When false, the peer reads the close but stays silent, keeping the connection open until the
    // client ends it.
    bool answersClose;
    // What the attempt must report in this case.
    bool acknowledged;
};

// Reads one RELP frame from `fd`: its transaction number and command;
// nothing at the end of the connection.
std::optional<std::pair<std::string, std::string>> readFrame(int fd) {
    std::string head;
    char c = 0;
    int spaces = 0;
    // The header is read octet by octet so that nothing of the data is swallowed. It ends at the
    // third space, or at a line end straight after the length, as in "2 close 0\n".
    while (spaces < 3) {
        if (read(fd, &c, 1) != 1) {
            return std::nullopt;
        }
        if (c == '\n' && spaces == 2) {
            break;
        }
        spaces += c == ' ';
        head += c;
    }
    std::istringstream words(head);
    std::string number, command, length;
    words >> number >> command >> length;
    // After a third space the data and the closing line end are still to come: "1 open 5 hello\n"
    // leaves 6 octets. If the line end was already read, nothing is left. The rest is read just to
    // reach the next frame.
    std::string rest(std::stoul(length) + (c == '\n' ? 0 : 1), '\0');
    for (std::size_t got = 0; got < rest.size();) {
        // One read() may bring less than asked for, so it goes on until the frame is complete.
        const ssize_t n = read(fd, rest.data() + got, rest.size() - got);
        if (n <= 0) {
            return std::nullopt;
        }
        got += static_cast<std::size_t>(n);
    }
    return std::make_pair(number, command);
}

// Repeats the transaction number of the command it answers, by which the client matches the two.
// The length counts the data without the closing line end: "200 OK" for number 1 becomes "1 rsp 6
// 200 OK\n".
void answer(int fd, const std::string& number, const std::string& data) {
    const std::string frame = number + " rsp " + std::to_string(data.size()) + " " + data + "\n";
    [[maybe_unused]] const ssize_t written = write(fd, frame.data(), frame.size());
}

TEST(RelpDelivery, OnlyTheServersAnswersToTheMessageAndTheCloseAcknowledgeIt) {
    const PeerAnswers cases[] = {
        {"answers all", "200 OK", true, true},
        {"refuses the message", "500 error", true, false},
        {"drops the connection at the message", nullptr, true, false},
        {"never answers the close", "200 OK", false, false},
    };
    for (const PeerAnswers& c : cases) {
        const int listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Fails before the thread exists; leaving the test with an unjoined std::thread would end
        // the whole program.
        ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        socklen_t length = sizeof address;
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        // Listening starts before the thread does, so the client can connect even if accept() has
        // not been reached yet.
        listen(listener, 1);
        std::thread peer([listener, &c] {
            const int fd = accept(listener, nullptr, nullptr);
            while (const auto frame = readFrame(fd)) {
                const auto& [number, command] = *frame;
                if (command == "open") {
                    answer(fd, number, "200 OK\nrelp_version=0\ncommands=syslog");
                } else if (command == "syslog" && c.message == nullptr) {
                    // Leaving the loop closes the connection, so the client waits for an answer
                    // and gets the end of the stream.
                    break;
                } else if (command == "syslog") {
                    answer(fd, number, c.message);
                } else if (command == "close" && c.answersClose) {
                    answer(fd, number, "200 OK");
                }
            }
            close(fd);
        });
        const DeliveryAttempt attempt =
            deliverOverRelp({"127.0.0.1", std::to_string(ntohs(address.sin_port))},
                            "<13>1 - - kehrwerk - report [kehrwerk@32473 record=\"1\"] x", 1);
        // Wakes an accept() still waiting when the client did not connect, so that join() cannot
        // hang.
        shutdown(listener, SHUT_RDWR);
        close(listener);
        peer.join();
        EXPECT_EQ(attempt.acknowledged, c.acknowledged) << c.name << ": " << attempt.cause;
        // A cause is given exactly when the message is not acknowledged.
        EXPECT_EQ(attempt.cause.empty(), c.acknowledged) << c.name;
    }
}

// The port must be a whole number from 1 to 65535 and loses leading zeros, so "02514" gives
// "2514". An IPv6 address needs brackets, as its own colons would otherwise blur where the port
// begins.
TEST(SyslogServerOf, ReadsHostAndPortAndRefusesWhatIsNeither) {
    const struct {
        std::string text;
        std::optional<std::string> host;
        std::string port;
    } cases[] = {
        {"10.0.2.2:2514", "10.0.2.2", "2514"},
        {"logs.example.org:20514", "logs.example.org", "20514"},
        {"[fd00::1]:2514", "fd00::1", "2514"},
        {"host:02514", "host", "2514"},
        {"host", std::nullopt, ""},
        {"host:", std::nullopt, ""},
        {":2514", std::nullopt, ""},
        {"host:0", std::nullopt, ""},
        {"host:65536", std::nullopt, ""},
        {"host:25x4", std::nullopt, ""},
        {"fd00::1:2514", std::nullopt, ""},
        {"[fd00::1]2514", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        const std::optional<SyslogServer> server = syslogServerOf(c.text);
        ASSERT_EQ(server.has_value(), c.host.has_value()) << c.text;
        if (server) {
            EXPECT_EQ(server->host, *c.host) << c.text;
            EXPECT_EQ(server->port, c.port) << c.text;
        }
    }
    // The way back puts the brackets around an IPv6 address again.
    EXPECT_EQ(syslogServerText({"fd00::1", "2514"}), "[fd00::1]:2514");
    EXPECT_EQ(syslogServerText({"10.0.2.2", "2514"}), "10.0.2.2:2514");
}

}  // namespace
