/*
 * Keeps named files as strings in a map and lets a test make chosen calls fail. An operation on
 * the open file goes through content, which turns away a closed file, asks injectedFailure whether
 * a fault is due and then hands out the string to work on. The call counts belong to the folder,
 * so they run on when another file is opened.
 */
#include "platform/sim/sim_report_files.h"

ReportFile* SimReportFiles::open(const char* name, int16_t& error) {
    error = injectedFailure(SimFileOperation::open);
    if (error != file_error::none) {
        return nullptr;
    }
    file_.open(name);
    // Creates an empty file when the name is new; an existing one keeps its content.
    contents_[name];
    return &file_;
}

int16_t SimReportFiles::injectedFailure(SimFileOperation operation) {
    // The count before this call, failed calls included: with succeedFirst 2 and times 1, calls 0
    // and 1 pass, call 2 fails and uses the fault up, and call 3 passes.
    const int call = callCounts_[operation]++;
    for (SimFileFault& fault : faults_) {
        if (fault.operation != operation || fault.times == 0) {
            continue;
        }
        if (call >= fault.succeedFirst) {
            if (fault.times > 0) {
                --fault.times;
            }
            return fault.error;
        }
    }
    return file_error::none;
}

std::string* SimReportFiles::File::content(SimFileOperation operation, int16_t& error) {
    if (!isOpen()) {
        error = file_error::notOpen;
        return nullptr;
    }
    error = folder_.injectedFailure(operation);
    return error == file_error::none ? &folder_.contents_[name_] : nullptr;
}

int16_t SimReportFiles::File::size(int32_t& bytes) {
    int16_t error = file_error::none;
    if (const std::string* text = content(SimFileOperation::size, error)) {
        bytes = static_cast<int32_t>(text->size());
    }
    return error;
}

int16_t SimReportFiles::File::readAt(int32_t offset, uint8_t* target, uint16_t bytes) {
    int16_t error = file_error::none;
    const std::string* text = content(SimFileOperation::read, error);
    if (text == nullptr) {
        return error;
    }
    // All or nothing: of 10 bytes, 2 can be read from offset 8, but 3 cannot.
    if (offset < 0 || static_cast<std::size_t>(offset) + bytes > text->size()) {
        return file_error::ioError;
    }
    text->copy(reinterpret_cast<char*>(target), bytes, static_cast<std::size_t>(offset));
    return file_error::none;
}

int16_t SimReportFiles::File::truncate(int32_t bytes) {
    int16_t error = file_error::none;
    std::string* text = content(SimFileOperation::truncate, error);
    if (text != nullptr && bytes >= 0 && static_cast<std::size_t>(bytes) < text->size()) {
        text->resize(static_cast<std::size_t>(bytes));
    }
    return error;
}

int16_t SimReportFiles::File::append(const uint8_t* source, uint16_t bytes) {
    int16_t error = file_error::none;
    if (std::string* text = content(SimFileOperation::append, error)) {
        text->append(reinterpret_cast<const char*>(source), bytes);
    }
    return error;
}

int16_t SimReportFiles::File::close() {
    if (!isOpen()) {
        return file_error::none;
    }
    name_.clear();
    return folder_.injectedFailure(SimFileOperation::close);
}
