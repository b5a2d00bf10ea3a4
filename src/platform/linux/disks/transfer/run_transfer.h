// The runs of blocks of a disk, moved with many requests in flight at once.
//
// A write run goes straight from the caller's buffers, in requests as large
// as the device takes whole (RequestLimits: its bytes, and a segment for each
// block); a run whose buffers do not suit the file's direct I/O is refused
// (badCommand) and goes block by block. A read run lands in one of areaCount
// areas of the transfer's own, on huge pages, in requests of the device's
// largest. The file is registered with the ring while the transfer runs,
// and the areas once taken, so that no request takes the file or pins the
// areas' pages anew. The areas are taken with the first write run, and a
// thread of their own puts their pages in place while the writes go on, so
// that the first read run does not wait for them. While it comes in,
// the runs after it (each as long as the most whole runs of its length that
// an area holds, up to the disk's end) are read ahead into the free areas,
// and into the area a finish() frees, and a later read run takes the oldest
// of them if it starts there. Only reads are read ahead, never a write: a
// write run drops that read-ahead, and a read run after writes that no flush
// followed is refused (the blocks read one by one do the flush first and
// report it). Any failed or short request fails the whole run.
//
// Runs are started, each giving its ticket, and finished by their tickets in
// the order they were started; at most maxStarted are started and not
// finished at once. Memory: a write run's sources stay unchanged until its
// finish() returns; a read run's data, given by its finish(), stays valid
// until the next finish().
#pragma once

#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>

#include "platform/block_run.h"
#include "platform/linux/disks/transfer/direct_file.h"
#include "platform/linux/disks/transfer/request_limits.h"
#include "platform/linux/disks/transfer/run_io.h"
#include "platform/linux/huge_page_memory.h"
#include "platform/pc/disk_backend.h"

class RunTransfer {
  public:
    // The largest run: the most blocks between two hand-overs, each of the
    // most bytes a sweep's block has.
    static constexpr std::size_t areaBytes = std::size_t{maxRunBlocks} * blockBytes;
    static constexpr int maxStarted = maxStartedRuns;
    // The area the caller holds and one for each run started, so the device
    // has the next run to read while the last is compared.
    static constexpr int areaCount = 1 + maxStarted;

    // Over `file`, which must outlive the transfer, of `sectorCount`
    // sectors, in requests within `limits`. `concurrent` false: requests run
    // in turn, as where the kernel has no io_uring.
    RunTransfer(DirectFile& file, int64_t sectorCount, bool concurrent = true,
                RequestLimits limits = fileRequestLimits);
    ~RunTransfer();
    RunTransfer(const RunTransfer&) = delete;
    RunTransfer& operator=(const RunTransfer&) = delete;

    // A ticket's batch is that of its requests: a write run's of its own, a
    // read run's that of its area.
    // REQUIRES: fewer than maxStarted runs started and not finished.
    RunTicket startWrite(const DiskRun& run, const uint8_t* const* sources);
    RunTicket startRead(const DiskRun& run);
    // Waits for the ticket's run, the one started first of those not
    // finished; its status, and where a read run's data is.
    uint8_t finish(const RunTicket& ticket, uint8_t*& data);
    // Without waiting: whether finish() of the ticket would not wait.
    bool finishable(const RunTicket& ticket);
    // poll(2) finds it readable when finishable() may have turned true; -1
    // when it always is.
    int completions() const { return io_.completions(); }

    // Waits until no request is in flight; the started runs keep their
    // outcome for finish().
    void drain() { io_.drain(); }
    // Waits for the runs read ahead and forgets them.
    void dropReadAhead();
    // Waits for everything in flight and forgets every run; the ring then
    // holds nothing of the file, which closing its descriptor releases.
    void stop();

    // What the requests of a run are: the blocks of one write request, the
    // bytes of one read request.
    int writeRequestBlocks(std::size_t runBlockBytes, int blocks) const;
    std::size_t readRequestBytes() const;
    const RunIo& io() const { return io_; }

  private:
    struct RunAhead {
        int area = 0;
        int64_t first = 0;
        int64_t sectors = 0;
    };
    static constexpr int firstWriteBatch = areaCount;
    static_assert(firstWriteBatch + maxStarted <= RunIo::batches);

    uint8_t* areaData(int n) { return areas_->data() + static_cast<std::size_t>(n) * areaBytes; }

    // Takes the areas, their pages put in place by a thread of their own;
    // false where there is no memory for them.
    bool takeAreas();
    // The areas ready for requests: their pages in place, registered.
    bool areasReady();
    // An area that no started run, no run read ahead and no caller holds.
    int freeArea() const;
    // A write batch that no started run holds.
    int freeWriteBatch() const;
    // Starts reading `sectors` sectors from `first` on into area `area`.
    bool startAreaRead(int64_t first, int64_t sectors, int area);
    // Reads ahead the runs after one of `sectors` sectors that ends at
    // `next`, into the areas still free.
    void readRunsAhead(int64_t next, int64_t sectors);

    DirectFile& file_;
    int64_t sectorCount_;
    RequestLimits limits_;
    RunIo io_;
    // The runs started and not finished; of each area, whether a started
    // read run holds it.
    int started_ = 0;
    bool areaStarted_[areaCount] = {};
    iovec writeVectors_[maxStarted][maxRunBlocks];
    iovec readVectors_[areaCount][RunIo::maxRequests];
    // Every area, taken with the first run.
    std::unique_ptr<HugePageMemory> areas_;
    std::thread placing_;
    bool areasRegistered_ = false;
    // In disk order.
    RunAhead aheads_[areaCount];
    int aheadCount_ = 0;
    // The area whose data the caller holds; -1: none.
    int given_ = -1;
    // The end and length of the last read run started, where reading
    // ahead goes on from; no length: nothing to read ahead.
    int64_t readEnd_ = 0;
    int64_t readSectors_ = 0;
};
