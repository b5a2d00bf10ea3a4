// The journal of a run's sweeps, for whoever keeps a record of it beside
// the report: when each disk's sweep began and where it ended. The sweeps
// tell it facts only; the record's times, bytes and speeds are the
// keeper's.
#pragma once

class DiskSweep;

class SweepJournal {
  public:
    // `sweep` begins: its operation and disk are set, nothing is moved yet.
    virtual void sweepBegan(const DiskSweep& sweep) = 0;
    // `sweep` has ended, complete or stopped at a hand-over; its position
    // is its first sector not handled.
    virtual void sweepEnded(const DiskSweep& sweep) = 0;

  protected:
    ~SweepJournal() = default;
};
