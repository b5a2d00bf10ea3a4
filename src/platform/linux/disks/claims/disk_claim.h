// Holding a disk for the run's sole use, and looking again whether it is
// still held so.
//
// Whether a disk is in use is decided for what holds its bytes, not for the
// name it was given: a loop device together with its backing file (and
// what that one is bound to, down a stack of loop devices), an image on
// overlayfs by its file in the upper layer, which is what the program
// opens and writes.
//
// A block device is opened with O_EXCL, which fails while the disk or one
// of its partitions is mounted, used as swap, or held by RAID, LVM or
// another program; a program that writes to it without that claim is looked
// for among the processes. An image file is locked as a whole (flock and a
// byte-range lock, so that two runs never erase the same image at once and
// no other program that locks it is written under) and leased: a write
// lease (F_SETLEASE, F_WRLCK) is granted only while no one else has the
// file open (a FUSE daemon, a loop device, a file-backed mount, a swap
// file, any program), and the kernel breaks it as soon as anyone opens it.
// Where no lease can be had, the processes that hold the file open are
// looked for instead. What the program cannot see (not every process, a
// file system that keeps its bytes elsewhere) it cannot vouch for.
#pragma once

#include <sys/stat.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "platform/linux/disks/claims/storage_users.h"
#include "platform/linux/disks/disk_refusal.h"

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
    // Where no lease can be had: locked only, and every process seen.
    lockedImage,
};

// The storage a disk's name reaches, down to what holds its bytes.
struct DiskStorage {
    bool blockDevice = false;
    // Of the name given first, then of all beneath it: a loop device's
    // backing chain; the files of an image down an overlay's upper layers.
    std::vector<StorageKey> keys;
    // A loop device's own chain ("major:minor", itself first): these do
    // not count as other users of its storage.
    std::vector<std::string> ownLoops;
    // An image: the file that holds its bytes, which is opened and leased
    // in place of the name given, and its status.
    std::string file;
    struct stat fileStatus {};
    // Why the program cannot vouch for what lies beneath.
    std::optional<Refusal> unseen;
};

// The storage that the block device or image file named `path`, with
// status `status`, reaches, as `users` tell it.
DiskStorage storageOf(const std::string& path, const struct stat& status,
                      const StorageUsers& users);

// The most serious reason the kernel gives, without the storage being
// opened, that `storage` is in use: mounts, swap, holders, loop devices
// other than its own, and leases that other processes hold on its files.
std::optional<Refusal> kernelUsageOf(const DiskStorage& storage, const StorageUsers& users);

// The first process that holds `storage` open, or for a loop device its
// backing storage, the descriptors `ownFds` of this process left out.
std::optional<Refusal> processUsageOf(const DiskStorage& storage, const StorageUsers& users,
                                      const std::vector<int>& ownFds);

// A disk opened for the run's sole use.
struct ClaimedFd {
    int fd = -1;  // the caller's to close
    ClaimKind kind = ClaimKind::exclusiveDevice;
};

// Opens the block device at `path` read-write (direct I/O) and exclusively
// for the run, or says why not. The exclusive open keeps out mounts, swap,
// device mapper and other exclusive openers; a process that has the disk,
// one of its partitions or the storage beneath it (`storage`) open without
// that claim is looked for in `users`, and where not every process can be
// seen the device is refused.
std::variant<ClaimedFd, Refusal> claimBlockDevice(const std::string& path,
                                                  const DiskStorage& storage,
                                                  const StorageUsers& users);

// Opens the file of the image `storage` read-write (with direct I/O where
// its file system allows), locks and leases it for the run, or says why
// not. Its other holders are looked for in `users` when its lease cannot be
// had, and without a lease it is refused where not every process can be
// seen; `breaks` answers the breaks of its lease.
std::variant<ClaimedFd, Refusal> claimImage(const DiskStorage& storage, const StorageUsers& users,
                                            LeaseBreaks& breaks);

// What the program holds of an offered disk.
struct DiskClaim {
    std::string path;
    // The storage at `path` as it was when it was opened.
    struct stat status {};
    DiskStorage storage;
    // The disk's descriptor: valid while the disk is not released.
    int fd = -1;
    ClaimKind kind = ClaimKind::exclusiveDevice;
    // Named `unshared`: a file system that keeps its bytes elsewhere is
    // taken at the operator's word that no one else uses them.
    bool unshared = false;
};

// Looks at an offered disk again, in full, with `users` read now: still
// the same storage at its path and beneath it; no mount or swap from it, no
// block device stacked on it, no loop device bound to it (for a loop device:
// to its backing storage either, down the chain); for an image its lease
// held (taken again if it was broken and the opener has gone), or without
// one no process that holds it open; for a block device no process that
// holds it or its backing storage open. The most serious reason why it must
// not be erased now; none when it may.
std::optional<Refusal> checkClaimAgain(const DiskClaim& claim, const StorageUsers& users);
