#include "platform/linux/disks/transfer/run_transfer.h"

#include <algorithm>
#include <cstdlib>

#include "platform/bios_calls.h"

RunTransfer::RunTransfer(DirectFile& file, int64_t sectorCount, bool concurrent,
                         RequestLimits limits)
    : file_(file), sectorCount_(sectorCount), limits_(limits), io_(concurrent) {
    if (file_.isOpen()) {
        io_.registerFile(file_.fd());
    }
}

RunTransfer::~RunTransfer() {
    if (placing_.joinable()) {
        placing_.join();
    }
}

bool RunTransfer::takeAreas() {
    if (areas_) {
        return true;
    }
    areas_ = std::make_unique<HugePageMemory>(areaCount * areaBytes);
    if (areas_->data() == nullptr) {
        areas_.reset();
        return false;
    }
    // A page is put in place by its first touch, which on some machines
    // takes as long as reading it many times over.
    placing_ = std::thread([data = areas_->data(), bytes = areas_->bytes()] {
        constexpr std::size_t pageBytes = 4096;
        for (std::size_t at = 0; at < bytes; at += pageBytes) {
            data[at] = 0;
        }
    });
    return true;
}

bool RunTransfer::areasReady() {
    if (!takeAreas()) {
        return false;
    }
    if (placing_.joinable()) {
        placing_.join();
    }
    if (!areasRegistered_) {
        areasRegistered_ = true;
        // Nothing is in flight before the first read run: writes are done
        // before one starts.
        io_.drain();
        io_.registerMemory(areas_->data(), areas_->bytes());
    }
    return true;
}

int RunTransfer::writeRequestBlocks(std::size_t runBlockBytes, int blocks) const {
    const auto byBytes = static_cast<int>(limits_.bytes / runBlockBytes);
    const int taken = std::max(1, std::min(byBytes, limits_.segments));
    // Never more requests than a batch holds.
    return std::max(taken, (blocks + RunIo::maxRequests - 1) / RunIo::maxRequests);
}

std::size_t RunTransfer::readRequestBytes() const {
    // Whole sectors of the largest size, so that every request but the
    // last of a run is as long, and never more requests than a batch holds.
    constexpr std::size_t largestSector = 4096;
    const std::size_t fewest = (areaBytes + RunIo::maxRequests - 1) / RunIo::maxRequests;
    return std::max(limits_.bytes / largestSector * largestSector,
                    (fewest + largestSector - 1) / largestSector * largestSector);
}

namespace {
// A caller that starts more runs than may be in flight would have their
// outcomes go to the wrong runs: it ends the program before anything of the
// run is in flight.
void requireRoom(int started) {
    if (started >= RunTransfer::maxStarted) {
        std::abort();
    }
}
}  // namespace

int RunTransfer::freeArea() const {
    for (int area = 0; area < areaCount; ++area) {
        bool taken = area == given_ || areaStarted_[area];
        for (int i = 0; i < aheadCount_ && !taken; ++i) {
            taken = aheads_[i].area == area;
        }
        if (!taken) {
            return area;
        }
    }
    return -1;
}

int RunTransfer::freeWriteBatch() const {
    int batch = firstWriteBatch;
    while (io_.running(batch)) {
        ++batch;
    }
    return batch;
}

RunTicket RunTransfer::startWrite(const DiskRun& run, const uint8_t* const* sources) {
    requireRoom(started_);
    ++started_;
    RunTicket write{true, run};
    const int blocks = run.blockCount;
    if (!file_.isOpen()) {
        write.status = bios_status::driveNotReady;
    } else if (blocks < 1 || blocks > maxRunBlocks) {
        write.status = bios_status::badCommand;
    }
    for (int i = 0; i < blocks && write.status == bios_status::ok; ++i) {
        if (!file_.takesDirectly(sources[i])) {
            write.status = bios_status::badCommand;
        }
    }
    if (write.status != bios_status::ok) {
        return write;
    }
    // What was read ahead would no longer be what the medium holds.
    dropReadAhead();
    // While the writes go, for the reads that may follow them.
    takeAreas();
    const int batch = freeWriteBatch();
    iovec* vectors = writeVectors_[batch - firstWriteBatch];
    const std::size_t runBlockBytes = std::size_t{run.blockSectors} * file_.bytesPerSector();
    for (int i = 0; i < blocks; ++i) {
        // pwritev only reads the buffers.
        vectors[i] = {const_cast<uint8_t*>(sources[i]), runBlockBytes};
    }
    const int perRequest = writeRequestBlocks(runBlockBytes, blocks);
    RunIo::Request requests[RunIo::maxRequests];
    int count = 0;
    for (int i = 0; i < blocks; i += perRequest) {
        const int n = std::min(perRequest, blocks - i);
        requests[count++] = {
            (run.firstSector + int64_t{i} * run.blockSectors) * file_.bytesPerSector(), &vectors[i],
            n, runBlockBytes * static_cast<std::size_t>(n)};
    }
    file_.noteWrites();
    io_.start(batch, file_.fd(), true, requests, count);
    write.batch = batch;
    return write;
}

bool RunTransfer::startAreaRead(int64_t first, int64_t sectors, int area) {
    if (!areasReady()) {
        return false;
    }
    const std::size_t bytes = static_cast<std::size_t>(sectors) * file_.bytesPerSector();
    const int64_t offset = first * file_.bytesPerSector();
    file_.uncache(offset, bytes);
    RunIo::Request requests[RunIo::maxRequests];
    int count = 0;
    const std::size_t perRequest = readRequestBytes();
    iovec* vectors = readVectors_[area];
    for (std::size_t done = 0; done < bytes; done += perRequest) {
        const std::size_t n = std::min(perRequest, bytes - done);
        vectors[count] = {areaData(area) + done, n};
        requests[count] = {offset + static_cast<int64_t>(done), &vectors[count], 1, n};
        ++count;
    }
    io_.start(area, file_.fd(), false, requests, count);
    return true;
}

void RunTransfer::readRunsAhead(int64_t next, int64_t sectors) {
    const auto areaSectors = static_cast<int64_t>(areaBytes / file_.bytesPerSector());
    const int64_t length = areaSectors / sectors * sectors;
    if (aheadCount_ > 0) {
        next = aheads_[aheadCount_ - 1].first + aheads_[aheadCount_ - 1].sectors;
    }
    while (next < sectorCount_) {
        const int area = freeArea();
        if (area < 0) {
            return;
        }
        const int64_t ahead = std::min(length, sectorCount_ - next);
        if (!startAreaRead(next, ahead, area)) {
            return;
        }
        aheads_[aheadCount_++] = {area, next, ahead};
        next += ahead;
    }
}

RunTicket RunTransfer::startRead(const DiskRun& run) {
    requireRoom(started_);
    ++started_;
    RunTicket read{false, run};
    const int64_t sectors = run.sectors();
    if (!file_.isOpen()) {
        read.status = bios_status::driveNotReady;
    } else if (sectors < 1 ||
               static_cast<std::size_t>(sectors) * file_.bytesPerSector() > areaBytes) {
        read.status = bios_status::badCommand;
    } else if (file_.unflushedWrites()) {
        // The flush that must come first goes with the blocks read one by
        // one, so that a failed one is reported as it is there.
        read.status = bios_status::badCommand;
    }
    if (read.status != bios_status::ok) {
        return read;
    }
    if (aheadCount_ > 0 && aheads_[0].first == run.firstSector && aheads_[0].sectors >= sectors) {
        read.batch = aheads_[0].area;
        std::copy(aheads_ + 1, aheads_ + aheadCount_, aheads_);
        --aheadCount_;
    } else {
        dropReadAhead();
        read.batch = freeArea();
        if (read.batch < 0 || !startAreaRead(run.firstSector, sectors, read.batch)) {
            read.status = bios_status::controllerFailure;
            read.batch = -1;
            return read;
        }
    }
    areaStarted_[read.batch] = true;
    if (io_.concurrent()) {
        readEnd_ = run.firstSector + sectors;
        readSectors_ = sectors;
        // The next runs go into the other areas while this one still comes
        // in, so the device always has requests to work on.
        readRunsAhead(readEnd_, readSectors_);
    }
    return read;
}

uint8_t RunTransfer::finish(const RunTicket& ticket, uint8_t*& data) {
    given_ = -1;
    started_ = std::max(started_ - 1, 0);
    if (ticket.status != bios_status::ok) {
        return ticket.status;
    }
    const int error = io_.finish(ticket.batch);
    if (!ticket.write) {
        areaStarted_[ticket.batch] = false;
    }
    if (error != 0) {
        return biosStatusOf(error, ticket.write);
    }
    if (!ticket.write) {
        data = areaData(ticket.batch);
        given_ = ticket.batch;
        // The area the caller gave back takes the next run at once, so
        // that the device keeps two runs to work on while this one is
        // compared.
        if (readSectors_ > 0) {
            readRunsAhead(readEnd_, readSectors_);
        }
    }
    return bios_status::ok;
}

bool RunTransfer::finishable(const RunTicket& ticket) {
    return ticket.status != bios_status::ok || io_.done(ticket.batch);
}

void RunTransfer::dropReadAhead() {
    for (int i = 0; i < aheadCount_; ++i) {
        io_.finish(aheads_[i].area);
    }
    aheadCount_ = 0;
    // Until the next read run says where reading goes on.
    readSectors_ = 0;
}

void RunTransfer::stop() {
    dropReadAhead();
    for (int batch = 0; batch < RunIo::batches; ++batch) {
        io_.finish(batch);
    }
    std::fill(std::begin(areaStarted_), std::end(areaStarted_), false);
    started_ = 0;
    given_ = -1;
    io_.unregister();
    areasRegistered_ = false;
}
