// Holding a disk for the run's sole use, and looking again whether it is
// still held so.
//
// A block device is opened with O_EXCL, which fails while the disk or one
// of its partitions is mounted, used as swap, or held by RAID, LVM or
// another program. An image file is locked as a whole (flock and a
// byte-range lock, so that two runs never erase the same image at once and
// no other program that locks it is written under) and leased: a write
// lease (F_SETLEASE, F_WRLCK) is granted only while no one else has the
// file open (a FUSE daemon, a loop device, a file-backed mount, a swap
// file, any program), and the kernel breaks it as soon as anyone opens it.
// Where the file system gives no leases, the processes that hold the file
// open are looked for instead.
#pragma once

#include <sys/stat.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "platform/linux/disks/disk_refusal.h"
#include "platform/linux/disks/storage_users.h"

// Gives way at once whenever the kernel breaks one of the leases that this
// process holds: a thread takes the kernel's signal, notes who is opening
// the file, and gives the lease up, so that the opener goes on at once
// instead of waiting out the lease-break time
// (/proc/sys/fs/lease-break-time, 45 s by default). It takes the lease
// again as soon as the kernel grants it, once the opener has closed the
// file. Make it before any other thread is started: it blocks its signal
// in the thread that makes it, and every thread started later inherits
// that.
class LeaseBreaks {
  public:
    explicit LeaseBreaks(const KernelTables& tables = {});
    ~LeaseBreaks();
    LeaseBreaks(const LeaseBreaks&) = delete;
    LeaseBreaks& operator=(const LeaseBreaks&) = delete;

    // Answers the breaks of the leases on `fd`, whose file is the last of
    // `keys` (the others name it too: an overlay's file above it). False
    // when there is nothing to watch.
    bool watch(int fd, const std::vector<StorageKey>& keys);

    // Who opened the file of `fd` while it was leased, a break after
    // another; a process id of 0 where no process could be seen.
    std::vector<HoldingProcess> openersOf(int fd) const;

  private:
    struct Watched {
        int fd = -1;
        std::vector<StorageKey> keys;
        std::vector<HoldingProcess> openers;
        bool givenUp = false;
    };

    void answerBreaks();
    void giveWay(int fd);
    void takeLeasesAgain();

    KernelTables tables_;
    mutable std::mutex mutex_;
    std::vector<Watched> watched_;
    std::atomic<bool> ending_{false};
    std::thread thread_;
};

// How an offered disk is held.
enum class ClaimKind {
    exclusiveDevice,
    leasedImage,
    // On a file system that gives no leases: locked only.
    lockedImage,
};

// A disk opened for the run's sole use.
struct ClaimedFd {
    int fd = -1;  // the caller's to close
    ClaimKind kind = ClaimKind::exclusiveDevice;
};

// Opens the block device at `path` read-write (direct I/O) and exclusively
// for the run, or says why not. The exclusive open keeps out mounts, swap,
// device mapper and other exclusive openers; a process that has the disk or
// one of its partitions open without that claim is looked for in `users`.
std::variant<ClaimedFd, Refusal> claimBlockDevice(const std::string& path,
                                                  const StorageUsers& users);

// Opens the image file at `path` read-write (with direct I/O where its file
// system allows), locks and leases it for the run, or says why not. Its
// other holders are looked for in `users` when its lease cannot be had;
// `breaks` answers the breaks of its lease.
std::variant<ClaimedFd, Refusal> claimImage(const std::string& path, const StorageUsers& users,
                                            LeaseBreaks& breaks);

// What the program holds of an offered disk.
struct DiskClaim {
    std::string path;
    // The storage as it was when it was opened.
    struct stat status {};
    // The disk's descriptor: valid while the disk is not released.
    int fd = -1;
    ClaimKind kind = ClaimKind::exclusiveDevice;
};

// Looks at an offered disk again, in full, with `users` read now: its
// lease held (taken again if it was broken and the opener has closed the
// file) or, without a lease, no process that holds it open;
// no loop device bound to it, no mount or swap from it, no block device
// stacked on it, and still the same storage at its path. The most serious
// reason why it must not be erased now; none when it may.
std::optional<Refusal> checkClaimAgain(const DiskClaim& claim, const StorageUsers& users);
