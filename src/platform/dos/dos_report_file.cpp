/*
 * Keeps one report file behind a DOS handle, each operation being one or two int 21h calls. A
 * successful open must come first, since it stores the handle the other calls pass to DOS. Reads,
 * writes and truncation seek before they transfer, so none depends on where an earlier call left
 * the file position. Failed calls pass through one translation from DOS codes to the program's
 * file error numbers.
 */
#include "platform/dos/dos_report_file.h"

#include "platform/bios_calls.h"
#include "platform/dos/dos_codes.h"
#include "platform/dos/real_mode.h"

using namespace real_mode;

int16_t DosReportFile::failure(const BiosRegisters& out) {
    uint16_t code = out.ax;
    // The extended error tells what went wrong beneath a failed critical
    // error or a general code.
    if (dosVersion_ >= 300) {
        // Must be the next DOS call after the failed one, because a later call can replace the
        // extended error.
        BiosRegisters in;
        in.ax = makeWord(dos_function::extendedError, 0);
        in.bx = 0;
        code = dos(in).ax;
    }
    return fileErrorFromDos(code);
}

int16_t DosReportFile::open(const char* name, uint16_t dosVersion) {
    // Stored before the first DOS call, as failure() reads it even when the open itself fails.
    dosVersion_ = dosVersion;
    BiosRegisters in;
    in.ax = makeWord(dos_function::open, open_mode::readWrite);
    in.ds = programSegment();
    in.dx = offsetOf(name);
    BiosRegisters out = dos(in);
    // Create empties a file that exists, so only "file not found" leads to it; other failures are
    // returned. DS:DX still points at the name.
    if (callFailed(out) && out.ax == dos_error::fileNotFound) {
        in.ax = makeWord(dos_function::create, 0);  // normal attributes
        in.cx = 0;
        out = dos(in);
    }
    if (callFailed(out)) {
        return failure(out);
    }
    handle_ = out.ax;
    return file_error::none;
}

int16_t DosReportFile::seek(uint8_t origin, int32_t offset, int32_t* position) {
    const auto distance = static_cast<uint32_t>(offset);
    BiosRegisters in;
    in.ax = makeWord(dos_function::seek, origin);
    in.bx = handle_;
    // CX:DX takes the offset as high and low words: 70000 goes as 1 and 4464, as 65536 + 4464 =
    // 70000.
    in.cx = static_cast<uint16_t>(distance >> 16);
    in.dx = static_cast<uint16_t>(distance);
    const BiosRegisters out = dos(in);
    if (callFailed(out)) {
        return failure(out);
    }
    if (position != nullptr) {
        *position = static_cast<int32_t>((static_cast<uint32_t>(out.dx) << 16) | out.ax);
    }
    return file_error::none;
}

int16_t DosReportFile::transfer(uint8_t function, const void* buffer, uint16_t bytes,
                                int16_t shortFailure) {
    BiosRegisters in;
    in.ax = makeWord(function, 0);
    in.bx = handle_;
    in.cx = bytes;
    in.ds = programSegment();
    in.dx = offsetOf(buffer);
    const BiosRegisters out = dos(in);
    if (callFailed(out)) {
        return failure(out);
    }
    // DOS reports a short transfer as success with a smaller count in AX, so the carry flag alone
    // would miss it.
    return out.ax == bytes ? file_error::none : shortFailure;
}

int16_t DosReportFile::size(int32_t& bytes) {
    // Leaves the position at the end of the file.
    return seek(seek_origin::end, 0, &bytes);
}

int16_t DosReportFile::readAt(int32_t offset, uint8_t* target, uint16_t bytes) {
    if (const int16_t error = seek(seek_origin::start, offset, nullptr);
        error != file_error::none) {
        return error;
    }
    return transfer(dos_function::read, target, bytes, file_error::ioError);
}

int16_t DosReportFile::truncate(int32_t bytes) {
    if (const int16_t error = seek(seek_origin::start, bytes, nullptr); error != file_error::none) {
        return error;
    }
    // A write of no bytes cuts the file at the position.
    return transfer(dos_function::write, nullptr, 0, file_error::none);
}

int16_t DosReportFile::append(const uint8_t* source, uint16_t bytes) {
    if (const int16_t error = seek(seek_origin::end, 0, nullptr); error != file_error::none) {
        return error;
    }
    // A write of no bytes would truncate the file.
    if (bytes == 0) {
        return file_error::none;
    }
    // DOS writes fewer bytes than asked when the disk is full.
    return transfer(dos_function::write, source, bytes, file_error::diskFull);
}

int16_t DosReportFile::close() {
    int16_t error = file_error::none;
    BiosRegisters in;
    in.bx = handle_;
    if (dosVersion_ >= 330) {
        in.ax = makeWord(dos_function::commit, 0);
        const BiosRegisters out = dos(in);
        if (callFailed(out)) {
            // Asked before the close call, which could replace the extended error. The handle is
            // closed even so.
            error = failure(out);
        }
    }
    in.ax = makeWord(dos_function::close, 0);
    const BiosRegisters out = dos(in);
    // The first error wins: a failed close does not hide a failed commit.
    if (callFailed(out) && error == file_error::none) {
        error = failure(out);
    }
    return error;
}
