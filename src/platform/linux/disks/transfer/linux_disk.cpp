#include "platform/linux/disks/transfer/linux_disk.h"

#include <utility>

#include "platform/linux/disks/transfer/request_limits.h"

LinuxDisk::LinuxDisk(int fd, int64_t sectorCount, uint16_t bytesPerSector, BiosMode mode,
                     DiskIdentity identity, HiddenSectors hidden)
    : file_(fd, bytesPerSector),
      sectorCount_(sectorCount),
      mode_(mode),
      identity_(std::move(identity)),
      hidden_(hidden),
      window_(file_, sectorCount),
      runs_(file_, sectorCount, true, requestLimitsOf(fd)) {}

LinuxDisk::~LinuxDisk() {
    // Whoever wants to hear of a failure here releases the disk first.
    release();
}

uint8_t LinuxDisk::writeBlockRun(const DiskRun& run, const uint8_t* const* sources) {
    if (!file_.isOpen()) {
        return bios_status::driveNotReady;
    }
    if (run.blockCount != 1) {
        return bios_status::badCommand;
    }
    window_.drop();
    runs_.dropReadAhead();
    return file_.write(run.firstSector, run.blockSectors, sources[0]);
}

uint8_t LinuxDisk::readBlockRun(const DiskRun& run, uint8_t* target, uint8_t*& data) {
    if (!file_.isOpen()) {
        return bios_status::driveNotReady;
    }
    if (run.blockCount != 1 || target == nullptr) {
        return bios_status::badCommand;
    }
    data = target;
    // Before the window is filled, so that it holds what the writes left.
    if (const uint8_t flushed = file_.flushWrites(); flushed != bios_status::ok) {
        return flushed;
    }
    return window_.read(run.firstSector, run.sectors(), target);
}

RunTicket LinuxDisk::startWriteRun(const DiskRun& run, const uint8_t* const* sources) {
    window_.drop();
    return runs_.startWrite(run, sources);
}

RunTicket LinuxDisk::startReadRun(const DiskRun& run) {
    // The window holds only what one unbroken series of block reads read.
    window_.drop();
    return runs_.startRead(run);
}

uint8_t LinuxDisk::finishRun(const RunTicket& ticket, uint8_t*& data) {
    if (!file_.isOpen()) {
        // Released: the run was waited for and forgotten then.
        return bios_status::driveNotReady;
    }
    const uint8_t status = runs_.finish(ticket, data);
    if (ticket.write) {
        // A block read while the run was in flight may have read ahead over
        // its blocks before its requests landed.
        window_.drop();
    }
    return status;
}

uint8_t LinuxDisk::reset() {
    if (!file_.isOpen()) {
        return bios_status::driveNotReady;
    }
    window_.drop();
    runs_.dropReadAhead();
    runs_.drain();
    return bios_status::ok;
}

uint8_t LinuxDisk::flush() {
    if (!file_.isOpen()) {
        return bios_status::driveNotReady;
    }
    // Only writes that are done can be made to stay.
    runs_.drain();
    return file_.flush();
}

uint8_t LinuxDisk::release() {
    // Before the descriptor goes: the kernel may still be moving runs.
    runs_.stop();
    window_.drop();
    return file_.close();
}
