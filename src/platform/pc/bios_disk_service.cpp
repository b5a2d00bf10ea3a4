/*
 * Answers BIOS disk calls from DiskBackend objects and, beside them, runs groups of blocks that
 * are started, awaited and finished. A register call enters through call(), which finds the drive
 * and passes on to a method that checks range and buffer before any data moves. A block run is
 * queued on its drive by start(); await() then names a drive whose oldest run is ready, and
 * finish() takes that run off the queue and gives its result. With more than one worker thread,
 * await() also fetches read data and has workers compare it, so finish() only collects the
 * outcome. A released drive refuses calls and new runs.
 */
#include "platform/pc/bios_disk_service.h"

#include <poll.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
constexpr uint8_t extensionsVersion = 0x30;

// The register form of a disk address has 6 bits for the sector, counted from 1, and 10 bits for
// the cylinder, counted from 0; hence 63 and 1024.
constexpr int32_t sectorsPerFullTrack = 63;
constexpr int32_t maxCylinders = 1024;
// Must stay in ascending order: biosGeometry() takes the first count that fits, measures small
// disks against the first entry and falls back on the last.
constexpr int32_t translatedHeads[] = {16, 32, 64, 128, 255};

constexpr int64_t maxIdentifyCylinders = 16383;
// The largest count that 28 bits hold. identify() caps the older capacity field at it and puts the
// full count in the 48-bit field.
constexpr int64_t maxLba28Sectors = 0x0FFFFFFF;

void succeed(BiosRegisters& out, uint8_t al) {
    out.ax = makeWord(bios_status::ok, al);
    out.flags = static_cast<uint16_t>(out.flags & ~carryFlag);
}

// Takes the whole of ax, since a disk's identify failure comes as a full word; failWith() is the
// form for a plain status in ah.
void fail(BiosRegisters& out, uint16_t ax) {
    out.ax = ax;
    out.flags |= carryFlag;
}

void failWith(BiosRegisters& out, uint8_t status) {
    fail(out, makeWord(status, 0));
}

// The BIOS works on a segment:offset; data must not wrap past its segment.
bool fitsSegment(FarAddress address, uint32_t bytes) {
    // An end exactly on the boundary still fits: 512 bytes at offset 0xFE00 reach 0x10000 and
    // pass, 513 do not. The second test is needed because a high segment can reach past the end of
    // the memory held here.
    return address.offset + bytes <= 0x10000u &&
           address.linear() + bytes <= ConventionalMemory::bytes;
}

// A structure in memory byte by byte, so that one at the end of a segment
// wraps as it would in real mode.
void readBytes(const ConventionalMemory& memory, FarAddress base, uint16_t offset, uint8_t* bytes,
               int16_t count) {
    for (int16_t i = 0; i < count; ++i) {
        bytes[i] = *memory.at(base.plus(static_cast<uint16_t>(offset + i)));
    }
}

// The little-endian fields of the parameter buffers.
uint64_t readField(const ConventionalMemory& memory, FarAddress base, uint16_t offset,
                   int16_t count) {
    // Room for the widest field, so `count` must not exceed 8; the same holds in writeField().
    uint8_t bytes[8];
    readBytes(memory, base, offset, bytes, count);
    return readLittleEndian(bytes, count);
}

void writeField(ConventionalMemory& memory, FarAddress base, uint16_t offset, int16_t count,
                uint64_t value) {
    uint8_t bytes[8];
    writeLittleEndian(bytes, count, value);
    for (int16_t i = 0; i < count; ++i) {
        *memory.at(base.plus(static_cast<uint16_t>(offset + i))) = bytes[i];
    }
}

using IdentifyWords = std::array<uint16_t, identifyBytes / 2>;

// ATA strings put the first character of each pair in the high byte.
void putAtaString(IdentifyWords& words, int first, int count, const std::string& text) {
    // Cut and then padded with blanks to exactly two characters per word, so a long text cannot
    // spill into the words that follow and a short one leaves no gap.
    std::string padded = text.substr(0, static_cast<std::size_t>(count) * 2);
    padded.resize(static_cast<std::size_t>(count) * 2, ' ');
    for (int i = 0; i < count; ++i) {
        const auto high = static_cast<uint8_t>(padded[static_cast<std::size_t>(2 * i)]);
        const auto low = static_cast<uint8_t>(padded[static_cast<std::size_t>(2 * i + 1)]);
        words[static_cast<std::size_t>(first + i)] = makeWord(high, low);
    }
}

// Puts the least significant word first: 0x12345678 in two words becomes 0x5678, 0x1234. Bits
// beyond `count` words are dropped.
void putNumber(IdentifyWords& words, int first, int count, uint64_t value) {
    for (int i = 0; i < count; ++i) {
        words[static_cast<std::size_t>(first + i)] = static_cast<uint16_t>(value >> (16 * i));
    }
}
}  // namespace

// Reads the full packet whatever its own size field says; transferExtended() judges that field
// afterwards.
DiskAddressPacket packetAt(const ConventionalMemory& memory, FarAddress address) {
    uint8_t bytes[diskAddressPacketBytes];
    readBytes(memory, address, 0, bytes, diskAddressPacketBytes);
    return unpackPacket(bytes);
}

// Makes up a geometry from the sector count alone, so that the same disk gets the same one in each
// call. 1,000,000 sectors give 15873 full tracks; 16 heads need 992 cylinders, which fits, and the
// geometry covers 992 * 16 * 63 = 999,936 sectors. The remainder is out of reach by cylinder, head
// and sector.
BiosGeometry biosGeometry(int64_t sectorCount) {
    BiosGeometry geometry;
    if (sectorCount <= 0) {
        return geometry;
    }
    // A disk of fewer than 63 sectors becomes a single track of its own length, so there is at
    // least one track and no division by zero below.
    geometry.sectorsPerTrack =
        static_cast<int32_t>(std::min<int64_t>(sectorCount, sectorsPerFullTrack));
    const int64_t tracks = sectorCount / geometry.sectorsPerTrack;
    // With fewer than 16 tracks, each track gets its own head and the disk is one cylinder; 16
    // heads would leave it with none.
    if (tracks < translatedHeads[0]) {
        geometry.heads = static_cast<int32_t>(tracks);
    } else {
        // Stands when no head count brings the cylinders down to 1024. The cap below then ends the
        // geometry at 1024 * 255 * 63 = 16,450,560 sectors, however large the disk.
        geometry.heads = translatedHeads[std::size(translatedHeads) - 1];
        for (int32_t heads : translatedHeads) {
            if (tracks / heads <= maxCylinders) {
                geometry.heads = heads;
                break;
            }
        }
    }
    geometry.cylinders =
        static_cast<int32_t>(std::min<int64_t>(tracks / geometry.heads, maxCylinders));
    return geometry;
}

// Drive numbers count up from firstHardDisk in the order of `disks_`. The pointer is null for a
// number outside that range, and released drives are still returned, so callers test both.
BiosDiskService::Drive* BiosDiskService::driveFor(uint8_t drive) {
    if (drive < firstHardDisk || drive - firstHardDisk >= static_cast<int>(disks_.size())) {
        return nullptr;
    }
    return &disks_[drive - firstHardDisk];
}

// The result has the form of ax after a BIOS call: status in the high byte, 0 in the low one.
uint16_t BiosDiskService::flush(uint8_t drive) {
    Drive* found = driveFor(drive);
    if (found == nullptr) {
        return makeWord(bios_status::badCommand, 0);
    }
    if (found->released) {
        return makeWord(bios_status::driveNotReady, 0);
    }
    return makeWord(found->disk->flush(), 0);
}

void BiosDiskService::release(uint8_t drive) {
    Drive* found = driveFor(drive);
    if (found == nullptr || found->released) {
        return;
    }
    found->released = true;
    // Workers may still be reading the data of landed runs and filling in the records inside the
    // queue, so they must be done before the queue is emptied and the disk let go. Runs dropped
    // here have no result: a later finish() finds an empty queue.
    settleComparisons(*found);
    found->runs.clear();
    // A disk is released before the run writes to it: nothing is left to fail.
    found->disk->release();
}

// False also for a number that has no disk.
bool BiosDiskService::released(uint8_t drive) const {
    return drive >= firstHardDisk && drive - firstHardDisk < static_cast<int>(disks_.size()) &&
           disks_[drive - firstHardDisk].released;
}

HiddenSectors BiosDiskService::hiddenSectors(uint8_t drive) {
    const Drive* found = driveFor(drive);
    if (found == nullptr || found->released) {
        return {};
    }
    return found->disk->hiddenSectors();
}

// Gives 0 for an unknown or released drive as well, so 0 does not tell these apart.
int64_t BiosDiskService::sectorCount(uint8_t drive) {
    const Drive* found = driveFor(drive);
    if (found == nullptr || found->released) {
        return 0;
    }
    return found->disk->sectorCount();
}

void BiosDiskService::call(const BiosRegisters& in, BiosRegisters& out) {
    // Starting from a copy lets the registers that a function does not set come back unchanged.
    out = in;
    out.flags = 0;
    const Drive* drive = driveFor(lowByte(in.dx));
    if (drive == nullptr) {
        failWith(out, bios_status::badCommand);
        return;
    }
    if (drive->released) {
        failWith(out, bios_status::driveNotReady);
        return;
    }
    DiskBackend* disk = drive->disk;
    const BiosMode mode = disk->biosMode();
    const bool extensions = mode != BiosMode::chsOnly;
    switch (highByte(in.ax)) {
        case disk_function::reset: {
            const uint8_t status = disk->reset();
            if (status == bios_status::ok) {
                succeed(out, 0);
            } else {
                failWith(out, status);
            }
            return;
        }
        case disk_function::read:
        case disk_function::write:
            transferChs(*disk, in, out);
            return;
        case disk_function::driveParameters:
            driveParameters(*disk, out);
            return;
        case disk_function::identify:
            identify(*disk, in, out);
            return;
        case disk_function::extensionsCheck:
            // The caller has to put the agreed value in bx; without it the extensions count as
            // absent, as they do on a disk in chsOnly mode.
            if (!extensions || in.bx != extensionsRequest) {
                failWith(out, bios_status::badCommand);
                return;
            }
            succeed(out, 0);
            // succeed() has just put the ok status in ah, where this function returns its version,
            // so ax must be written again after it.
            out.ax = makeWord(extensionsVersion, 0);
            out.bx = extensionsAnswer;
            out.cx = extendedAccessSupport;
            return;
        case disk_function::extendedRead:
        case disk_function::extendedWrite:
            if (!extensions) {
                failWith(out, bios_status::badCommand);
                return;
            }
            transferExtended(*disk, in, out);
            return;
        case disk_function::extendedParameters:
            // Stricter than the packet transfers above: a mode that is neither chsOnly nor
            // extended can read and write by packet but is refused here.
            if (mode != BiosMode::extended) {
                failWith(out, bios_status::badCommand);
                return;
            }
            extendedParameters(*disk, in, out);
            return;
        default:
            failWith(out, bios_status::badCommand);
            return;
    }
}

// Moves the data for both kinds of register transfer, as a run of one block. The callers have
// already checked the sectors against the disk; only the buffer is checked here.
uint8_t BiosDiskService::move(DiskBackend& disk, bool write, int64_t first, uint16_t count,
                              FarAddress buffer) {
    const uint32_t bytes = static_cast<uint32_t>(count) * disk.bytesPerSector();
    // The segment limit also bounds the count: 128 sectors of 512 bytes are 65536 bytes, which fit
    // only at offset 0.
    if (!fitsSegment(buffer, bytes)) {
        return bios_status::dataBoundary;
    }
    uint8_t* data = memory_.at(buffer);
    const DiskRun block{first, count, 1};
    if (write) {
        const uint8_t* const sources[] = {data};
        return disk.writeBlockRun(block, sources);
    }
    uint8_t* landed = nullptr;
    return disk.readBlockRun(block, data, landed);
}

// Decides whether a run may start at all, and on which drive; null is a refusal. The limit on
// blockCount also keeps the fixed arrays of maxRunBlocks pointers in start() from overflowing.
BiosDiskService::Drive* BiosDiskService::runDrive(const BlockRun& run) {
    Drive* drive = driveFor(run.driveNumber);
    if (drive == nullptr || drive->released) {
        return nullptr;
    }
    const DiskBackend* disk = drive->disk;
    if (disk->biosMode() == BiosMode::chsOnly || run.blockCount < 1 ||
        run.blockCount > maxRunBlocks || run.blockSectors < 1 || run.firstSector < 0) {
        return nullptr;
    }
    const int64_t sectors = int64_t{run.blockSectors} * run.blockCount;
    // Subtracting on the right avoids a sum that could overflow with a huge firstSector. On a disk
    // of 1000 sectors, 4 blocks of 128 take 512, so the run may start at 488 at the latest. A run
    // longer than the disk makes the right side negative and is refused wherever it starts.
    if (run.firstSector > disk->sectorCount() - sectors) {
        return nullptr;
    }
    return drive;
}

bool BiosDiskService::writeSources(const BlockRun& run, uint32_t bytes, const uint8_t** sources) {
    for (int16_t i = 0; i < run.blockCount; ++i) {
        // As function 43h refuses such a buffer.
        if (!fitsSegment(run.blockBuffers[i], bytes)) {
            return false;
        }
        sources[i] = memory_.at(run.blockBuffers[i]);
    }
    return true;
}

// Looser than writeSources(): a buffer may cross the end of its segment, because the comparison
// works on plain pointers. Only the end of memory counts.
bool BiosDiskService::comparedBytes(const BlockRun& run, uint32_t bytes, const uint8_t** buffers) {
    for (int16_t i = 0; i < run.blockCount; ++i) {
        if (run.blockBuffers[i].linear() + bytes > ConventionalMemory::bytes) {
            return false;
        }
        buffers[i] = memory_.at(run.blockBuffers[i]);
    }
    return true;
}

// Gives the slot behind the newest run. It may still hold values of an earlier run, so start()
// must set what later steps read. start() keeps to `maxInFlight_` before it comes here; a full
// ring ends the program rather than overwrite a run in flight.
BiosDiskService::StartedRun& BiosDiskService::DriveRuns::push() {
    if (count_ == maxRunsInFlight) {
        std::abort();
    }
    ++count_;
    return at(static_cast<int16_t>(count_ - 1));
}

// Only the start index moves, so the remaining runs stay at their addresses, which matters because
// a posted comparison points into its run. The queue must not be empty; finish() checks that
// first.
void BiosDiskService::DriveRuns::pop() {
    first_ = static_cast<int16_t>((first_ + 1) % maxRunsInFlight);
    --count_;
}

// On false nothing has begun and no slot is taken, since each check comes before push(). On true
// the buffers must stay valid and unchanged until the run is finished: a write takes its bytes
// from them, a read is compared with them.
bool BiosDiskService::start(const BlockRun& run) {
    Drive* drive = runDrive(run);
    if (drive == nullptr || drive->runs.count() >= maxInFlight_) {
        return false;
    }
    const bool write = run.direction == TransferDirection::write;
    const DiskRun blocks{run.firstSector, run.blockSectors, run.blockCount};
    const uint32_t bytesPerBlock = uint32_t{run.blockSectors} * drive->disk->bytesPerSector();
    const uint8_t* buffers[maxRunBlocks];
    if (write ? !writeSources(run, bytesPerBlock, buffers)
              : !comparedBytes(run, bytesPerBlock, buffers)) {
        return false;
    }
    StartedRun& started = drive->runs.push();
    started.bytesPerBlock = bytesPerBlock;
    started.landed = false;
    // The pointers move into the slot because the local array ends with this function, while the
    // comparison and inFlightUses() need them for as long as the run is queued.
    std::copy(buffers, buffers + run.blockCount, started.buffers);
    // A read run names no target in memory: finishRun() later hands out a pointer to the data,
    // which is compared with the buffers and not copied into them.
    started.ticket = write ? drive->disk->startWriteRun(blocks, started.buffers)
                           : drive->disk->startReadRun(blocks);
    return true;
}

// Takes the oldest run of the drive off its queue, waiting for it if need be. An empty queue, an
// unknown drive and a failed run all give the default RunResult.
RunResult BiosDiskService::finish(uint8_t driveNumber) {
    Drive* drive = driveFor(driveNumber);
    if (drive == nullptr || drive->runs.empty()) {
        return {};
    }
    const StartedRun& started = drive->runs.oldest();
    RunResult result;
    uint8_t* data = nullptr;
    // land() has already called finishRun() for this run, so the disk is not asked a second time.
    // The wait lets finish() be called before await() has reported the comparison done.
    if (started.landed) {
        if (started.landedStatus == bios_status::ok) {
            workers_->wait(started.comparison);
            result = started.comparison.result;
        }
    } else if (drive->disk->finishRun(started.ticket, data) == bios_status::ok) {
        // A write has nothing to compare once it succeeded; a read that no worker took is compared
        // here, on the caller's thread.
        result = started.ticket.write
                     ? RunResult{true, {}}
                     : comparedRun(data, started.buffers, started.ticket.run.blockCount,
                                   started.bytesPerBlock);
    }
    // A failed run is removed too, or it would block the runs behind it. The result is taken out
    // first because `started` refers to the slot being given up.
    drive->runs.pop();
    return result;
}

// Returns the number of a drive whose finish() is due, or 0 when no run is in flight. It leaves
// the run queued.
uint8_t BiosDiskService::await() {
    if (workerThreads_ > 1) {
        return awaitCompared();
    }
    // Each disk gets an entry, with a null ticket when it is idle, so that the index from
    // waitForRun() is also the index in `disks_`.
    std::vector<DiskInFlight> inFlight;
    for (Drive& drive : disks_) {
        inFlight.push_back(
            {drive.disk, drive.runs.empty() ? nullptr : &drive.runs.oldest().ticket});
    }
    const int after = lastAwaited_ == 0 ? -1 : lastAwaited_ - firstHardDisk;
    const int done = waitForRun(inFlight, after);
    // 0 is not a hard disk number, so it can mean "none" both to the caller and at the next call,
    // which then starts again from the first disk.
    lastAwaited_ = done < 0 ? 0 : static_cast<uint8_t>(firstHardDisk + done);
    return lastAwaited_;
}

// Takes a finished read run from its disk and hands the data to the workers. The run stays in the
// queue until finish() collects it; the status is kept with it, since the disk is asked only once.
void BiosDiskService::land(Drive& drive, StartedRun& started) {
    started.landed = true;
    uint8_t* data = nullptr;
    started.landedStatus = drive.disk->finishRun(started.ticket, data);
    // No comparison is posted after a failure, which is why other code looks at landedStatus
    // before it calls wait() or done().
    if (started.landedStatus != bios_status::ok) {
        return;
    }
    // The workers are made when the first data arrives. More of them than disks would be idle,
    // because only the oldest run of a drive is landed, so a drive has at most one comparison
    // open.
    if (!workers_) {
        workers_ = std::make_unique<CompareWorkers>(
            std::min(workerThreads_, static_cast<int>(disks_.size())));
    }
    CompareWorkers::Comparison& comparison = started.comparison;
    comparison.data = data;
    comparison.buffers = started.buffers;
    comparison.blockCount = started.ticket.run.blockCount;
    comparison.bytesPerBlock = started.bytesPerBlock;
    workers_->post(comparison);
}

void BiosDiskService::settleComparisons(Drive& drive) {
    for (int16_t r = 0; r < drive.runs.count(); ++r) {
        const StartedRun& started = drive.runs.at(r);
        // A landed run with status ok also proves that `workers_` exists, since land() made it
        // before posting.
        if (started.landed && started.landedStatus == bios_status::ok) {
            workers_->wait(started.comparison);
        }
    }
}

// Each pass asks the oldest run of every drive in turn, returns the first that finish() can
// settle, and otherwise sleeps until a disk or a worker reports something. Reads that arrive
// meanwhile are landed on the way, so several disks' data can be compared at once.
uint8_t BiosDiskService::awaitCompared() {
    const int count = static_cast<int>(disks_.size());
    const int after = lastAwaited_ == 0 ? -1 : lastAwaited_ - firstHardDisk;
    std::vector<pollfd> waits;
    for (;;) {
        if (workers_) {
            // Before the comparisons are asked, so that one coming done
            // after them makes the descriptor readable again.
            workers_->takeCompletions();
        }
        waits.clear();
        bool started = false;
        bool comparing = false;
        for (int k = 1; k <= count; ++k) {
            // Starts behind the drive named last, so that a fast disk cannot starve the others.
            // With 3 disks and `after` 1 the order is 2, 0, 1; with -1 it is 0, 1, 2.
            const int d = ((after + k) % count + count) % count;
            Drive& drive = disks_[static_cast<std::size_t>(d)];
            if (drive.runs.empty()) {
                continue;
            }
            started = true;
            StartedRun& oldest = drive.runs.oldest();
            const auto number = static_cast<uint8_t>(firstHardDisk + d);
            if (oldest.landed) {
                // A failed run is ready as it is, and must be tested first, as it has no
                // comparison to ask about.
                if (oldest.landedStatus != bios_status::ok || workers_->done(oldest.comparison)) {
                    return lastAwaited_ = number;
                }
                comparing = true;
                continue;
            }
            const int completions = drive.disk->runCompletions();
            // A run that is not finishable yet adds its disk's descriptor to the sleep below. A
            // negative descriptor means that the disk offers nothing to wait on.
            if (completions >= 0 && !drive.disk->runFinishable(oldest.ticket)) {
                waits.push_back({completions, POLLIN, 0});
                continue;
            }
            // A disk that cannot tell moves a read run as it is finished:
            // the caller's finish() does that.
            if (oldest.ticket.write || completions < 0) {
                return lastAwaited_ = number;
            }
            // The read is finishable, so this does not hold up the loop. The search goes on
            // afterwards, because another drive may be ready already.
            land(drive, oldest);
            if (oldest.landedStatus != bios_status::ok) {
                return lastAwaited_ = number;
            }
            comparing = true;
        }
        if (!started) {
            return lastAwaited_ = 0;
        }
        if (comparing) {
            // With no descriptor from the workers there is nothing to sleep on for them, so the
            // drives are asked again at once.
            if (workers_->completions() < 0) {
                continue;
            }
            waits.push_back({workers_->completions(), POLLIN, 0});
        }
        // There is no timeout, but `waits` cannot be empty: each drive with a run has returned,
        // added its descriptor or set `comparing`. A signal only repeats the same wait; otherwise
        // a new pass finds out what became ready.
        while (poll(waits.data(), waits.size(), -1) < 0 && errno == EINTR) {
        }
    }
}

int16_t BiosDiskService::runsInFlight(uint8_t driveNumber) const {
    const bool known = driveNumber >= firstHardDisk &&
                       driveNumber - firstHardDisk < static_cast<int>(disks_.size());
    return known ? disks_[driveNumber - firstHardDisk].runs.count() : 0;
}

// Tells whether a range of memory overlaps a buffer of a queued run, landed ones included, as they
// stay queued until finish(). Ranges that only touch do not overlap: a 512-byte block at 1000 ends
// before 1512.
bool BiosDiskService::inFlightUses(const uint8_t* first, std::size_t bytes) const {
    for (const Drive& drive : disks_) {
        for (int16_t r = 0; r < drive.runs.count(); ++r) {
            const StartedRun& started = drive.runs.at(r);
            for (int16_t i = 0; i < started.ticket.run.blockCount; ++i) {
                if (first < started.buffers[i] + started.bytesPerBlock &&
                    started.buffers[i] < first + bytes) {
                    return true;
                }
            }
        }
    }
    return false;
}

void BiosDiskService::transferChs(DiskBackend& disk, const BiosRegisters& in, BiosRegisters& out) {
    const uint8_t count = lowByte(in.ax);
    const ChsPlace place = chsPlaceOf(in.cx, in.dx);
    const int32_t cylinder = place.cylinder;
    const int32_t sector = place.sector;
    const int32_t head = place.head;
    if (count == 0) {
        failWith(out, bios_status::badCommand);
        return;
    }
    // The same geometry that driveParameters() reports, so an address the caller worked out from
    // that answer leads to the sector it meant.
    const BiosGeometry geometry = biosGeometry(disk.sectorCount());
    if (sector < 1 || sector > geometry.sectorsPerTrack || head >= geometry.heads ||
        cylinder >= geometry.cylinders) {
        failWith(out, bios_status::sectorNotFound);
        return;
    }
    // Sectors count from 1, the others from 0. With 16 heads and 63 sectors, cylinder 1, head 2,
    // sector 3 is (16 + 2) * 63 + 3 - 1 = 1136.
    const int64_t first =
        (static_cast<int64_t>(cylinder) * geometry.heads + head) * geometry.sectorsPerTrack +
        sector - 1;
    // A transfer may run on over the end of a track, but not past the end of the geometry, even
    // where the disk itself has more sectors.
    if (first + count > geometry.sectors()) {
        failWith(out, bios_status::sectorNotFound);
        return;
    }
    const bool write = highByte(in.ax) == disk_function::write;
    const uint8_t status = move(disk, write, first, count, FarAddress{in.es, in.bx});
    if (status == bios_status::ok) {
        succeed(out, count);
    } else {
        failWith(out, status);
    }
}

void BiosDiskService::transferExtended(DiskBackend& disk, const BiosRegisters& in,
                                       BiosRegisters& out) {
    const DiskAddressPacket packet = packetAt(memory_, FarAddress{in.ds, in.si});
    if (packet.size < diskAddressPacketBytes || packet.sectors == 0) {
        failWith(out, bios_status::badCommand);
        return;
    }
    const uint64_t first = packet.firstSector;
    const auto sectors = static_cast<uint64_t>(disk.sectorCount());
    // The first sector is any 64-bit value from the packet, so adding the count could wrap round
    // to a small number. The first test keeps the subtraction in the second from going below zero.
    if (first >= sectors || packet.sectors > sectors - first) {
        failWith(out, bios_status::sectorNotFound);
        return;
    }
    const bool write = highByte(in.ax) == disk_function::extendedWrite;
    const uint8_t status =
        move(disk, write, static_cast<int64_t>(first), packet.sectors, packet.buffer);
    if (status == bios_status::ok) {
        // al comes back as the caller set it, unlike in transferChs(), which returns the count
        // there.
        succeed(out, lowByte(in.ax));
    } else {
        failWith(out, status);
    }
}

void BiosDiskService::driveParameters(DiskBackend& disk, BiosRegisters& out) {
    const BiosGeometry geometry = biosGeometry(disk.sectorCount());
    // Without this, the highest numbers computed below would wrap from 0 - 1 to large values.
    if (geometry.sectors() == 0) {
        failWith(out, bios_status::badCommand);
        return;
    }
    // The answer holds highest numbers, not counts: 992 cylinders and 16 heads are given as 991
    // and 15. Sectors count from 1, so there the count is the highest number. dl gets the number
    // of disks, released ones included.
    ChsPlace last;
    last.cylinder = static_cast<uint16_t>(geometry.cylinders - 1);
    last.sector = static_cast<uint8_t>(geometry.sectorsPerTrack);
    succeed(out, 0);
    out.cx = chsCx(last);
    out.dx =
        makeWord(static_cast<uint8_t>(geometry.heads - 1), static_cast<uint8_t>(disks_.size()));
}

void BiosDiskService::extendedParameters(DiskBackend& disk, const BiosRegisters& in,
                                         BiosRegisters& out) {
    const FarAddress buffer{in.ds, in.si};
    const auto size = readField(memory_, buffer, parameter_offset::bufferSize, 2);
    // The caller states its room in the first field, and nothing is written if even the short form
    // does not fit.
    if (size < driveParameterBytesV1) {
        failWith(out, bios_status::badCommand);
        return;
    }
    const BiosGeometry geometry = biosGeometry(disk.sectorCount());
    // Holds only when the geometry reaches the very last sector. The disk of 1,000,000 sectors has
    // a geometry of 999,936, so its flag stays clear.
    const bool chsCoversDisk = geometry.sectors() == disk.sectorCount();
    // A size between the two forms gets the short one. The size written back tells the caller how
    // much was filled in.
    const uint16_t written =
        size >= driveParameterBytes ? driveParameterBytes : driveParameterBytesV1;
    writeField(memory_, buffer, parameter_offset::bufferSize, 2, written);
    writeField(memory_, buffer, parameter_offset::flags, 2,
               chsCoversDisk ? chsInformationValid : 0);
    writeField(memory_, buffer, parameter_offset::cylinders, 4,
               static_cast<uint64_t>(geometry.cylinders));
    writeField(memory_, buffer, parameter_offset::heads, 4, static_cast<uint64_t>(geometry.heads));
    writeField(memory_, buffer, parameter_offset::sectorsPerTrack, 4,
               static_cast<uint64_t>(geometry.sectorsPerTrack));
    // What the disk reports, asked for separately from sectorCount(), which the transfers are
    // checked against.
    writeField(memory_, buffer, parameter_offset::sectorCount, 8, disk.reportedSectorCount());
    writeField(memory_, buffer, parameter_offset::bytesPerSector, 2, disk.bytesPerSector());
    if (written == driveParameterBytes) {
        writeField(memory_, buffer, parameter_offset::parameterTable, 4, noParameterTable);
    }
    succeed(out, 0);
}

void BiosDiskService::identify(DiskBackend& disk, const BiosRegisters& in, BiosRegisters& out) {
    // The disk supplies the whole of ax for the failure, and it is passed on unchanged before the
    // buffer is looked at.
    if (const uint16_t failure = disk.identifyFailure(); failure != 0) {
        fail(out, failure);
        return;
    }
    const FarAddress buffer{in.es, in.bx};
    if (!fitsSegment(buffer, identifyBytes)) {
        failWith(out, bios_status::dataBoundary);
        return;
    }
    const DiskIdentity identity = disk.identity();
    uint8_t* target = memory_.at(buffer);
    // Data of exactly the right size from the drive itself goes out untouched; with any other
    // size, the block is built from the identity's texts and the disk's sizes.
    if (identity.driveData.size() == identifyBytes) {
        std::memcpy(target, identity.driveData.data(), identifyBytes);
        succeed(out, 0);
        return;
    }
    namespace w = identify_word;
    const int64_t sectors = disk.sectorCount();
    // The default geometry of an ATA disk: 16 heads, 63 sectors per track.
    const int64_t ataCylinders = std::min(sectors / (16 * 63), maxIdentifyCylinders);
    // Starts as all zeros, so the words not set below read as 0.
    IdentifyWords words{};
    namespace f = identify_flag;
    words[w::generalConfiguration] = f::fixedDevice;
    words[w::cylinders] = static_cast<uint16_t>(ataCylinders);
    words[w::heads] = 16;
    words[w::sectorsPerTrack] = 63;
    putAtaString(words, w::serial, w::serialWords, identity.serial);
    putAtaString(words, w::firmware, w::firmwareWords, identity.firmware);
    putAtaString(words, w::model, w::modelWords, identity.model);
    words[w::capabilities] = f::lbaSupported;
    words[w::validFields] = f::currentGeometryValid;
    words[w::currentCylinders] = words[w::cylinders];
    words[w::currentHeads] = words[w::heads];
    words[w::currentSectors] = words[w::sectorsPerTrack];
    // The capacity of this geometry, not of the disk: at the cap of 16383 cylinders it stays at
    // 16,514,064 sectors.
    putNumber(words, w::currentCapacity, 2, static_cast<uint64_t>(ataCylinders * 16 * 63));
    putNumber(words, w::lba28Sectors, 2, static_cast<uint64_t>(std::min(sectors, maxLba28Sectors)));
    words[w::moreCommandSets] = f::lba48FeatureSet;
    words[w::enabledMoreCommandSets] = f::lba48FeatureSet;
    putNumber(words, w::lba48Sectors, 4, static_cast<uint64_t>(sectors));
    // The size is given in 16-bit words, so 4096-byte sectors are entered as 2048. For 512 bytes
    // both fields stay 0.
    if (disk.bytesPerSector() != 512) {
        words[w::sectorSizes] = f::validityMark | f::logicalSectorLonger;
        putNumber(words, w::logicalSectorWords, 2, disk.bytesPerSector() / 2u);
    }
    // Written low byte first whatever the host's byte order. The first character of each ATA text
    // pair, held in the high byte, therefore lands at the odd address.
    for (std::size_t i = 0; i < words.size(); ++i) {
        target[2 * i] = lowByte(words[i]);
        target[2 * i + 1] = highByte(words[i]);
    }
    succeed(out, 0);
}
