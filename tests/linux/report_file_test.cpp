/*
 * Checks how a report file is opened, locked, read, cut and appended to, on real files in a fresh
 * directory for each test. Most tests drive one LinuxReportFile through open, its operations and
 * close, and compare the error number it returns, the cause it keeps in words and the bytes left
 * on disk. Others go through LinuxPlatform, which hands out a report file or null, or ask
 * reportPlaceFault about a place beforehand. Locks of other programs are played by second
 * descriptors within the test process.
 */
#include "platform/linux/report_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "ordinary_user.h"
#include "platform/linux/linux_platform.h"
#include "platform/report_file.h"

namespace {

// Several system errors share one number: a full disk and an exhausted quota both give 61, while
// EIO, EINVAL and ENOMEM all give 57. No error stays 0.
TEST(FileErrorOf, SystemErrorsBecomeTheProgramsFileErrorNumbers) {
    const struct {
        int error;
        int16_t number;
    } cases[] = {
        {0, 0},       {ENOSPC, 61},  {EDQUOT, 61},      {EACCES, 70}, {EPERM, 70},
        {EROFS, 70},  {ETXTBSY, 70}, {EWOULDBLOCK, 70}, {EISDIR, 75}, {ELOOP, 75},
        {ENOENT, 76}, {ENOTDIR, 76}, {EMFILE, 67},      {ENFILE, 67}, {EIO, 57},
        {ENXIO, 68},  {ENODEV, 68},  {ETIMEDOUT, 24},   {EINVAL, 57}, {ENOMEM, 57},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fileErrorOf(c.error), c.number) << c.error;
    }
}

// Gives each test its own directory and a report file that is not yet open. SetUp creates only the
// directory, so `path` names nothing until a test writes, links or opens it.
class ReportFileTest : public testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/kehrwerk-report-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory = pattern;
        path = directory + "/kehrwerk.log";
    }
    void TearDown() override {
        // Closing a file that was never opened, or is already closed, succeeds, so a test may end
        // in either state.
        file.close();
        std::system(("rm -rf '" + directory + "'").c_str());
    }

    static void writeFile(const std::string& name, const std::string& content) {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // it; the content is in the file before the caller goes on.
        std::ofstream(name, std::ios::binary) << content;
    }
    static std::string contentOf(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    // The length is narrowed to 16 bits, so a text must stay below 65536 bytes.
    int16_t append(const std::string& text) {
        return file.append(reinterpret_cast<const uint8_t*>(text.data()),
                           static_cast<uint16_t>(text.size()));
    }

    std::string directory;
    std::string path;
    // Waits for another program's lock as the program does, only shorter.
    LinuxReportFile file{0.3};
};

TEST_F(ReportFileTest, CreatesTheFileWithMode0644AndAppendsBehindWhatItHolds) {
    // The process's umask takes bits away from the mode of a new file. Fixing it at 022 makes the
    // expected 0644 independent of the shell that runs the tests; the old mask returns right after
    // the open.
    const mode_t previous = umask(022);
    ASSERT_EQ(file.open(path.c_str()), file_error::none);
    umask(previous);
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644u);
    EXPECT_EQ(append("first\r\n"), file_error::none);
    EXPECT_EQ(file.close(), file_error::none);

    ASSERT_EQ(file.open(path.c_str()), file_error::none);
    int32_t size = 0;
    ASSERT_EQ(file.size(size), file_error::none);
    // Five letters, CR and LF: the second open kept what the first one wrote.
    EXPECT_EQ(size, 7);
    EXPECT_EQ(append("second\r\n"), file_error::none);
    EXPECT_EQ(file.close(), file_error::none);
    EXPECT_EQ(contentOf(path), "first\r\nsecond\r\n");
}

TEST_F(ReportFileTest, ReadsAndTruncatesSoAnEndOfFileMarkIsWrittenOver) {
    writeFile(path, "old\x1a\x1a");
    ASSERT_EQ(file.open(path.c_str()), file_error::none);
    uint8_t tail[2] = {};
    // The file holds five bytes, so offset 3 is the first of the two marks. Two bytes from offset
    // 4 would need a sixth byte, which is the failing read below.
    ASSERT_EQ(file.readAt(3, tail, 2), file_error::none);
    EXPECT_EQ(tail[0], 0x1A);
    // Reading past the end is a failure, not a short success.
    EXPECT_EQ(file.readAt(4, tail, 2), file_error::ioError);
    // Leaves "old", so the append lands at offset 3 where the marks stood. The file is then six
    // bytes long, and truncating it to 100 must not pad it.
    ASSERT_EQ(file.truncate(3), file_error::none);
    EXPECT_EQ(append("new"), file_error::none);
    // Truncating to the size or beyond changes nothing.
    EXPECT_EQ(file.truncate(100), file_error::none);
    EXPECT_EQ(file.close(), file_error::none);
    EXPECT_EQ(contentOf(path), "oldnew");
}

TEST_F(ReportFileTest, OperationsWithoutAnOpenFileFailWithNotOpenButClosingDoesNot) {
    int32_t size = 0;
    uint8_t byte = 0;
    EXPECT_EQ(file.size(size), file_error::notOpen);
    EXPECT_EQ(file.readAt(0, &byte, 1), file_error::notOpen);
    EXPECT_EQ(file.truncate(0), file_error::notOpen);
    EXPECT_EQ(append("x"), file_error::notOpen);
    EXPECT_EQ(file.close(), file_error::none);
}

TEST_F(ReportFileTest, ASymbolicLinkIsRefusedAndItsTargetLeftAlone) {
    const std::string target = directory + "/target";
    writeFile(target, "keep");
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
    EXPECT_EQ(file.open(path.c_str()), file_error::accessError);
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(contentOf(target), "keep");
}

TEST_F(ReportFileTest, WhatIsNoRegularFileIsRefused) {
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
    EXPECT_EQ(file.open(path.c_str()), file_error::accessError);
    const std::string fifo = directory + "/fifo.log";
    // Nothing holds the other end of this FIFO, so an open that waited for one would hang the
    // test.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    EXPECT_EQ(file.open(fifo.c_str()), file_error::accessError);
}

TEST_F(ReportFileTest, AMissingDirectoryIsPathNotFound) {
    EXPECT_EQ(file.open((directory + "/missing/kehrwerk.log").c_str()), file_error::pathNotFound);
}

TEST_F(ReportFileTest, AFileLockedByAnotherProgramIsPermissionDenied) {
    writeFile(path, "");
    const int other = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    // An flock belongs to the open file description, not to the process, so this second descriptor
    // conflicts with the report file just as another program's would. Closing it below releases
    // the lock.
    ASSERT_EQ(flock(other, LOCK_EX), 0);
    EXPECT_EQ(file.open(path.c_str()), file_error::permissionDenied);
    EXPECT_EQ(file.failureCause(), "locked by another program (flock) for 0.3 s");
    ::close(other);
    EXPECT_EQ(file.open(path.c_str()), file_error::none);
    // A successful open clears the cause left by the failed one.
    EXPECT_EQ(file.failureCause(), "");
}

// Two runs appending to one file, on one machine (flock) or on many that
// share it (a lock the file system passes on): the second waits its turn.
TEST_F(ReportFileTest, ARunWaitsForTheLockOfAnotherUntilItLetsGo) {
    writeFile(path, "");
    const struct {
        const char* kind;
        bool (*lock)(int fd);
    } locks[] = {
        {"flock", [](int fd) { return flock(fd, LOCK_EX) == 0; }},
        {"open file description lock",
         [](int fd) {
             // Zeroed start and length, counted from the beginning, cover the whole file however
             // long it grows. The kernel also requires l_pid to be 0 for this kind of lock, and a
             // write lock needs a descriptor open for writing.
             struct flock whole {};
             whole.l_type = F_WRLCK;
             whole.l_whence = SEEK_SET;
             return fcntl(fd, F_OFD_SETLK, &whole) == 0;
         }},
    };
    for (const auto& kind : locks) {
        SCOPED_TRACE(kind.kind);
        const int other = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(other, 0);
        ASSERT_TRUE(kind.lock(other));
        // The wait is a hundred times as long as the lock is held, so a slow machine does not make
        // it run out.
        LinuxReportFile waiting(30);
        const auto start = std::chrono::steady_clock::now();
        std::thread letGo([other] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            ::close(other);
        });
        // EXPECT and not ASSERT: returning here would destroy a thread not yet joined, which ends
        // the whole program.
        EXPECT_EQ(waiting.open(path.c_str()), file_error::none);
        letGo.join();
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
        // Must come before the next holder asks for its lock: the flock variant blocks, and would
        // wait forever on a lock still held by this same thread.
        EXPECT_EQ(waiting.close(), file_error::none);

        // Held longer than the wait: refused.
        const int holder = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_TRUE(kind.lock(holder));
        // The fixture's file waits only 0.3 s, and the holder lets go only after these checks.
        EXPECT_EQ(file.open(path.c_str()), file_error::permissionDenied);
        EXPECT_NE(file.failureCause().find("locked by another program"), std::string::npos);
        ::close(holder);
    }
}

// An append after the failed open returns notOpen but leaves the cause alone, so the reason the
// file is missing is not hidden by what follows from it. The next open replaces it.
TEST_F(ReportFileTest, TheCauseOfTheFirstFailureIsKept) {
    const std::string target = directory + "/target";
    writeFile(target, "keep");
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
    EXPECT_EQ(file.open(path.c_str()), file_error::accessError);
    EXPECT_EQ(file.failureCause(), "a symbolic link, which is not followed");
    EXPECT_EQ(append("x"), file_error::notOpen);
    EXPECT_EQ(file.failureCause(), "a symbolic link, which is not followed");
    EXPECT_EQ(file.open((directory + "/missing/x.log").c_str()), file_error::pathNotFound);
    EXPECT_EQ(file.failureCause(), "No such file or directory");
}

TEST_F(ReportFileTest, AReadOnlyFileIsPermissionDeniedForAnOrdinaryUser) {
    writeFile(path, "keep");
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    // Root may open a file whatever its mode bits say, so as root the check runs in a child
    // process that became nobody. The error number returns as the child's exit status, and the
    // parent's `file` stays unopened.
    EXPECT_EQ(asOrdinaryUser(directory, [this] { return int{file.open(path.c_str())}; }),
              file_error::permissionDenied);
}

TEST_F(ReportFileTest, TheMachineOpensTheReportByTheNameItIsGivenInTheCurrentDirectory) {
    const std::string lowerCase = directory + "/kehrwerk.log";
    writeFile(lowerCase, "an older report\r\n");
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(directory.c_str()), 0);
    {
        LinuxPlatform machine;
        const std::string text = "line\r\n";
        // Starts as a failure, so that finding none afterwards shows that open has set it.
        int16_t error = file_error::notOpen;
        ReportFile* report = machine.open("KEHRWERK.LOG", error);
        EXPECT_EQ(error, file_error::none);
        // No ASSERT within this block: leaving early would skip the chdir back, and the working
        // directory is shared by the whole process, later tests included.
        EXPECT_NE(report, nullptr);
        if (report != nullptr) {
            EXPECT_EQ(report->append(reinterpret_cast<const uint8_t*>(text.data()),
                                     static_cast<uint16_t>(text.size())),
                      file_error::none);
            EXPECT_EQ(report->close(), file_error::none);
        }
    }
    ASSERT_EQ(chdir(previous), 0);
    // The names differ only in case and are two files here: the given name is used as it stands,
    // and the older report gains nothing.
    EXPECT_EQ(contentOf(directory + "/KEHRWERK.LOG"), "line\r\n");
    EXPECT_EQ(contentOf(lowerCase), "an older report\r\n");
}

// A file the machine cannot open is not handed out: the report counts the
// failure instead of writing to a file that is not there.
TEST_F(ReportFileTest, TheMachineGivesNoFileItCouldNotOpenAndSaysWhy) {
    LinuxPlatform machine;
    int16_t error = file_error::none;
    EXPECT_EQ(machine.open((directory + "/missing/kehrwerk.log").c_str(), error), nullptr);
    EXPECT_EQ(error, file_error::pathNotFound);
    EXPECT_EQ(machine.reportFailureCause(), "No such file or directory");

    // The same machine opens a good place after the failure, and the earlier cause is gone.
    ReportFile* report = machine.open(path.c_str(), error);
    EXPECT_NE(report, nullptr);
    EXPECT_EQ(machine.reportFailureCause(), "");
    if (report != nullptr) {
        EXPECT_EQ(report->close(), file_error::none);
    }
}

}  // namespace

namespace {

// Whether an unattended run's report could be appended, asked before the run
// without writing or creating anything.
TEST_F(ReportFileTest, APlaceIsAskedForWithoutWritingOrCreatingAnything) {
    writeFile(path, "earlier report\r\n");
    mkdir((directory + "/folder").c_str(), 0755);
    symlink(path.c_str(), (directory + "/link.log").c_str());
    const struct {
        std::string place;
        std::string fault;
    } cases[] = {
        {path, ""},
        {directory + "/new.log", ""},
        {directory + "/missing/new.log", std::strerror(ENOENT)},
        {directory + "/folder", std::strerror(EISDIR)},
        {directory + "/link.log", "a symbolic link, which is not followed"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(reportPlaceFault(c.place), c.fault) << c.place;
    }
    EXPECT_EQ(contentOf(path), "earlier report\r\n");
    // access fails because new.log was only asked about and must still not exist.
    EXPECT_NE(access((directory + "/new.log").c_str(), F_OK), 0);
}

}  // namespace
