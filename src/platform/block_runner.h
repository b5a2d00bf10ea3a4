// The runner of runs of blocks: a machine that moves many blocks faster
// together than one by one takes a sweep's stretch as one run, and moves it
// while the sweep hands over and starts the next, several disks at once.
//
// A run is started, and later finished by its drive; the runs of a drive
// finish in the order they started. A run that did not move tells nothing
// of its blocks: the caller moves them again one at a time through the BIOS
// call, which finds and reports each failure in its block. A write run has
// reached the disk once it is finished; a read run may have been read
// ahead, never past a write. A read run is compared with its buffers by the
// runner, wherever the disk put its data.
//
// The BlockRun record may change once start() returns; the bytes of a write
// run's buffers, and of those a read run is compared with, stay as they are
// until it is finished. Meanwhile the BIOS call moves other blocks of the
// drive at once; a reset (function 00h) waits until nothing of the drive is
// in flight, its runs keeping their outcome for finish(), and a flush of
// the drive until every run of it is done.
#pragma once

#include <cstdint>

#include "platform/block_run.h"

class BlockRunner {
  public:
    // The most runs of one drive in flight at once, 1 to maxRunsInFlight.
    // With 1 each run is finished before the next of its drive starts, and
    // a phase sweeps its disks one after another.
    virtual int16_t maxInFlight() = 0;
    // Starts `run` (its direction, drive and buffers) and returns at once:
    // true when taken, the run then in flight until finish() for its drive;
    // false when not, and nothing happened.
    // REQUIRES: fewer than maxInFlight() runs of the drive in flight.
    virtual bool start(const BlockRun& run) = 0;
    // Waits for the drive's oldest run in flight and tells what became of
    // it. REQUIRES: a run of the drive in flight.
    virtual RunResult finish(uint8_t driveNumber) = 0;
    // Waits until some drive's oldest run in flight is done and returns that
    // drive, the drives taking turns; 0 when no run is in flight.
    virtual uint8_t await() = 0;

  protected:
    ~BlockRunner() = default;
};
