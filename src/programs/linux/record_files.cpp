/*
 * Puts a run's report and record into files, or into strings for a caller that prints or spools
 * them. The record is appended to an existing place through the same file class as the report,
 * while certificates and spooled texts go to new files through writeNewFile. The report's text
 * comes from running the report writer over a file kept in memory. Functions that touch the disk
 * return the cause of a failure as text, empty on success.
 */
#include "programs/linux/record_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/linux/report_file.h"
#include "report/run_report.h"

namespace {

// A report file of the program's own, in memory.
class TextFile final : public ReportFile {
  public:
    int16_t size(int32_t& bytes) override {
        bytes = static_cast<int32_t>(text.size());
        return file_error::none;
    }
    int16_t readAt(int32_t offset, uint8_t* target, uint16_t bytes) override {
        // The sign is tested before the cast, which would turn a negative offset into a huge one.
        // A read past the end fails as a whole: of 10 bytes, 2 from offset 8 can be read, 3
        // cannot.
        if (offset < 0 || static_cast<std::size_t>(offset) + bytes > text.size()) {
            return file_error::ioError;
        }
        std::memcpy(target, text.data() + offset, bytes);
        return file_error::none;
    }
    int16_t truncate(int32_t bytes) override {
        text.resize(static_cast<std::size_t>(bytes));
        return file_error::none;
    }
    int16_t append(const uint8_t* source, uint16_t bytes) override {
        text.append(reinterpret_cast<const char*>(source), bytes);
        return file_error::none;
    }
    int16_t close() override { return file_error::none; }

    // Outlives close(), so that reportText can take it once the writer is done.
    std::string text;
};

// Hands out the same file whatever name is asked for, without emptying it; the file belongs to
// this object and the pointer is good only as long as it lives.
class TextFiles final : public ReportFiles {
  public:
    ReportFile* open(const char*, int16_t& error) override {
        error = file_error::none;
        return &file;
    }
    TextFile file;
};

}  // namespace

std::string writeNewFile(const std::string& path, const std::string& text) {
    // O_EXCL makes a name that exists, even as a symbolic link, an error, so no earlier
    // certificate or spooled text is overwritten.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        return std::strerror(errno);
    }
    std::size_t done = 0;
    std::string failure;
    // write may take only part of the text, so each turn goes on from `done`; an interrupted call
    // is simply repeated.
    while (done < text.size() && failure.empty()) {
        const ssize_t put = write(fd, text.data() + done, text.size() - done);
        if (put > 0) {
            done += static_cast<std::size_t>(put);
        } else if (put < 0 && errno != EINTR) {
            failure = std::strerror(errno);
        }
    }
    // A write may have reached only the cache; an error of the medium can first show here.
    if (failure.empty() && fsync(fd) != 0) {
        failure = std::strerror(errno);
    }
    ::close(fd);
    return failure;
}

std::string appendRecordLines(const std::string& path, const std::vector<RecordLine>& lines,
                              double lockWaitSeconds) {
    LinuxReportFile file(lockWaitSeconds);
    if (file.open(path.c_str()) != file_error::none) {
        return file.failureCause();
    }
    int32_t start = 0;
    bool failed = file.size(start) != file_error::none;
    for (const RecordLine& line : lines) {
        const std::string text = line.text + "\n";
        // After the first failure no further line is appended. The count is 16 bits wide, so a
        // line with its line feed must not exceed 65535 bytes.
        failed = failed || file.append(reinterpret_cast<const uint8_t*>(text.data()),
                                       static_cast<uint16_t>(text.size())) != file_error::none;
    }
    if (failed) {
        // No part of this run's record stays behind.
        file.truncate(start);
    }
    // close() stands first so that it runs even when an append has failed.
    failed = file.close() != file_error::none || failed;
    return failed ? file.failureCause() : std::string();
}

std::string recordText(const std::vector<RecordLine>& lines) {
    std::string text;
    for (const RecordLine& line : lines) {
        text += line.text + "\n";
    }
    return text;
}

std::string reportText(const Program& program) {
    TextFiles files;
    RunReport report(files, "KEHRWERK.LOG", program.run, program.settings, program.diskTable);
    report.writeReport();
    return files.file.text;
}

Spooled spoolTexts(const std::string& folder, const std::string& stem, const std::string& report,
                   const std::string& record) {
    Spooled spooled;
    // A folder that is already there will do. Only the last part of the path is created; its
    // parent must exist.
    if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
        spooled.failure = folder + ": " + std::strerror(errno);
        return spooled;
    }
    // The report goes first, so if the record's file fails, `paths` still names the report's. An
    // empty text, as with --no-report, gets no file. The caller tells the two apart by ".log".
    for (const auto& [text, extension] :
         {std::pair{&report, ".log"}, std::pair{&record, ".jsonl"}}) {
        if (text->empty()) {
            continue;
        }
        const std::string path = folder + "/" + stem + extension;
        if (std::string failure = writeNewFile(path, *text); !failure.empty()) {
            spooled.failure = path + ": " + failure;
            return spooled;
        }
        spooled.paths.push_back(path);
    }
    return spooled;
}
