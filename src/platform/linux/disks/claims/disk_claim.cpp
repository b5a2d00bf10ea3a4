#include "platform/linux/disks/claims/disk_claim.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <utility>

#include "platform/linux/disks/claims/storage_beneath.h"
#include "platform/linux/kernel_files.h"
#include "platform/linux/owned_fd.h"

namespace {

constexpr int deviceFlags = O_RDWR | O_DIRECT | O_CLOEXEC | O_NOCTTY;

// How often a lease that was given up is asked for again.
constexpr long leaseRetryNanoseconds = 100'000'000;

// The kernel signals a lease break with this real-time signal, which says
// in its si_fd which descriptor's lease it is.
int leaseBreakSignal() {
    return SIGRTMIN;
}

sigset_t leaseBreakSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, leaseBreakSignal());
    return signals;
}

// Opens an image file without waiting for a lease of someone else's to be
// given up: that fails at once (EWOULDBLOCK). Direct I/O where the file
// system can do it, plain I/O where it cannot (EINVAL).
int openImage(const std::string& path, int flags) {
    int fd = open(path.c_str(), flags | O_NONBLOCK);
    if (fd < 0 && errno == EINVAL) {
        fd = open(path.c_str(), (flags & ~O_DIRECT) | O_NONBLOCK);
    }
    // Transfers wait for the disk as ever.
    if (fd >= 0 && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Locks the whole image against other runs and other programs that lock it.
std::optional<Refusal> lockImage(int fd) {
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        return openFailure(errno);
    }
    // Programs that lock byte ranges instead (virtual machines lock their
    // disk images so) meet this lock of the whole file.
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (fcntl(fd, F_OFD_SETLK, &whole) != 0) {
        return errno == EAGAIN || errno == EACCES ? refusalOf(RefusalKind::inUse)
                                                  : openFailure(errno);
    }
    return std::nullopt;
}

// Takes the write lease on `fd`, its breaks signalled to LeaseBreaks: the
// kernel forgets the signal of F_SETSIG when a lease is given up.
bool takeLease(int fd) {
    return fcntl(fd, F_SETSIG, leaseBreakSignal()) == 0 && fcntl(fd, F_SETLEASE, F_WRLCK) == 0;
}

// Whether the lease on `fd` stands, taking it again where it was given up
// and the kernel grants it now (no one else has the file open).
bool leaseStands(int fd) {
    return fcntl(fd, F_GETLEASE) == F_WRLCK || takeLease(fd);
}

// For a refusal that the storage beneath a loop device gave: which it was.
Refusal beneathLoop(Refusal refusal, const StorageKey& key) {
    if (refusal.part.empty()) {
        refusal.part = key.blockDevice ? "its backing device" : "its backing file";
    }
    return refusal;
}

}  // namespace

LeaseBreaks::LeaseBreaks(const KernelTables& tables) : tables_(tables) {
    const sigset_t signals = leaseBreakSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    thread_ = std::thread([this] { answerBreaks(); });
}

LeaseBreaks::~LeaseBreaks() {
    ending_ = true;
    pthread_kill(thread_.native_handle(), leaseBreakSignal());
    thread_.join();
}

bool LeaseBreaks::watch(int fd, const std::vector<StorageKey>& keys) {
    if (keys.empty()) {
        return false;
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    // The number of a descriptor closed since (a disk refused) names this file now.
    std::erase_if(watched_, [fd](const Watched& watched) { return watched.fd == fd; });
    watched_.push_back({fd, keys, {}, false});
    return true;
}

std::vector<HoldingProcess> LeaseBreaks::openersOf(int fd) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (const Watched& watched : watched_) {
        if (watched.fd == fd) {
            return watched.openers;
        }
    }
    return {};
}

void LeaseBreaks::answerBreaks() {
    const sigset_t signals = leaseBreakSignals();
    for (;;) {
        bool retrying = false;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            retrying = std::any_of(watched_.begin(), watched_.end(),
                                   [](const Watched& watched) { return watched.givenUp; });
        }
        siginfo_t info{};
        const timespec retry{0, leaseRetryNanoseconds};
        const int signal =
            retrying ? sigtimedwait(&signals, &info, &retry) : sigwaitinfo(&signals, &info);
        const bool quiet = signal < 0 && errno == EAGAIN;
        // From the kernel: someone opens the file.
        if (signal == leaseBreakSignal() && info.si_code > 0) {
            giveWay(info.si_fd);
        }
        if (ending_) {
            return;
        }
        // Not at once after giving way: the opener may still be in its open
        // and would break a lease taken before it has the file.
        if (quiet) {
            takeLeasesAgain();
        }
    }
}

void LeaseBreaks::giveWay(int fd) {
    std::vector<StorageKey> keys;
    std::vector<int> ownFds;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        for (const Watched& watched : watched_) {
            ownFds.push_back(watched.fd);
            if (watched.fd == fd) {
                keys = watched.keys;
            }
        }
    }
    const int ownPid = static_cast<int>(getpid());
    // An opener waits in its open for the lease to be given up, and the
    // kernel lists it as waiting for the lease meanwhile.
    std::vector<int> pids;
    if (!keys.empty()) {
        pids = leaseBreakers(parseLocks(kernelFileText(tables_.locks)), keys.back(), ownPid);
    }
    // Giving the lease up lets the open go on.
    fcntl(fd, F_SETLEASE, F_UNLCK);
    if (keys.empty()) {
        return;
    }
    std::vector<HoldingProcess> openers;
    const std::filesystem::path processes(tables_.processFolder);
    for (const int pid : pids) {
        std::string name = kernelFileText(processes / std::to_string(pid) / "comm");
        if (!name.empty() && name.back() == '\n') {
            name.pop_back();
        }
        openers.push_back({pid, name});
    }
    // An open that does not wait (O_NONBLOCK) breaks the lease all the same:
    // whoever has the file open now opened it.
    if (openers.empty()) {
        openers = processesHolding(tables_.processFolder, keys, ownPid, ownFds);
    }
    if (openers.empty()) {
        openers.push_back({0, {}});
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    for (Watched& watched : watched_) {
        if (watched.fd == fd) {
            watched.givenUp = true;
            watched.openers.insert(watched.openers.end(), openers.begin(), openers.end());
        }
    }
}

void LeaseBreaks::takeLeasesAgain() {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (Watched& watched : watched_) {
        if (!watched.givenUp) {
            continue;
        }
        // A disk released has closed its descriptor, whose number may since
        // name another file: that one is never leased.
        struct stat status {};
        if (fstat(watched.fd, &status) != 0 || keyOf(status) != watched.keys.back()) {
            watched.givenUp = false;
        } else if (takeLease(watched.fd)) {
            watched.givenUp = false;
        }
    }
}

DiskStorage storageOf(const std::string& path, const struct stat& status,
                      const StorageUsers& users) {
    DiskStorage storage;
    const StorageKey key = keyOf(status);
    storage.blockDevice = key.blockDevice;
    storage.keys.push_back(key);
    if (key.blockDevice) {
        const std::string number = deviceNumberText(key.device);
        for (const LoopBinding& loop : users.loops()) {
            if (loop.deviceNumber != number) {
                continue;
            }
            storage.ownLoops.push_back(number);
            for (const StorageKey& reached : loop.storage) {
                storage.keys.push_back(reached);
                for (const LoopBinding& lower : users.loops()) {
                    if (reached.blockDevice &&
                        lower.deviceNumber == deviceNumberText(reached.device)) {
                        storage.ownLoops.push_back(lower.deviceNumber);
                    }
                }
            }
            storage.unseen = loop.unseen;
        }
        return storage;
    }
    FileBeneath beneath = fileBeneath(path, status, users.mounts(), users.fileSystems());
    storage.keys = std::move(beneath.keys);
    storage.file = std::move(beneath.path);
    storage.fileStatus = beneath.status;
    storage.unseen = std::move(beneath.refusal);
    return storage;
}

std::optional<Refusal> kernelUsageOf(const DiskStorage& storage, const StorageUsers& users) {
    std::optional<Refusal> worst;
    for (std::size_t i = 0; i < storage.keys.size(); ++i) {
        std::optional<Refusal> usage = users.usageOf(storage.keys[i], storage.ownLoops);
        if (usage && storage.blockDevice && i > 0) {
            usage = beneathLoop(*usage, storage.keys[i]);
        }
        keepMoreSerious(worst, usage);
    }
    // Opening the file to lease it would break another's lease.
    keepMoreSerious(worst, users.leaseHolder(storage.keys));
    return worst;
}

std::optional<Refusal> processUsageOf(const DiskStorage& storage, const StorageUsers& users,
                                      const std::vector<int>& ownFds) {
    if (!storage.blockDevice) {
        return users.holdingProcess(storage.keys, ownFds);
    }
    std::optional<Refusal> worst = users.holdingProcess({storage.keys[0]}, ownFds);
    for (std::size_t i = 1; i < storage.keys.size() && !worst; ++i) {
        if (std::optional<Refusal> holder = users.holdingProcess({storage.keys[i]}, ownFds)) {
            worst = beneathLoop(*holder, storage.keys[i]);
        }
    }
    return worst;
}

std::variant<ClaimedFd, Refusal> claimBlockDevice(const std::string& path,
                                                  const DiskStorage& storage,
                                                  const StorageUsers& users) {
    OwnedFd fd(open(path.c_str(), deviceFlags | O_EXCL));
    if (fd.get() < 0) {
        return openFailure(errno);
    }
    if (std::optional<Refusal> holder = processUsageOf(storage, users, {fd.get()})) {
        return *holder;
    }
    // The exclusive claim keeps out mounts and other exclusive openers, not
    // a plain writer such as dd: only seeing every process can.
    if (!users.seesEveryProcess()) {
        return refusalOf(RefusalKind::deviceUsersUnseen);
    }
    return ClaimedFd{fd.release(), ClaimKind::exclusiveDevice};
}

std::variant<ClaimedFd, Refusal> claimImage(const DiskStorage& storage, const StorageUsers& users,
                                            LeaseBreaks& breaks) {
    OwnedFd fd(openImage(storage.file, deviceFlags));
    if (fd.get() < 0) {
        return openFailure(errno);
    }
    if (std::optional<Refusal> refusal = lockImage(fd.get())) {
        return *refusal;
    }
    if (breaks.watch(fd.get(), storage.keys) && takeLease(fd.get())) {
        return ClaimedFd{fd.release(), ClaimKind::leasedImage};
    }
    const int leaseError = errno;
    const std::optional<Refusal> holder = processUsageOf(storage, users, {fd.get()});
    if (leaseError == EAGAIN || leaseError == EBUSY) {
        // Someone else has the file open; a process when one can be seen.
        return holder ? *holder : refusalOf(RefusalKind::inUse);
    }
    // No lease on this file system (EINVAL), or none for this user (EACCES:
    // not the file's owner): only seeing every process tells.
    if (holder) {
        return *holder;
    }
    if (!users.seesEveryProcess()) {
        return refusalOf(RefusalKind::usersUnseen);
    }
    return ClaimedFd{fd.release(), ClaimKind::lockedImage};
}

std::optional<Refusal> checkClaimAgain(const DiskClaim& claim, const StorageUsers& users) {
    std::optional<Refusal> worst;
    const auto consider = [&worst](const std::optional<Refusal>& refusal) {
        keepMoreSerious(worst, refusal);
    };
    const auto sameStorage = [](const std::string& path, const struct stat& was) {
        struct stat now {};
        return stat(path.c_str(), &now) == 0 && keyOf(now) == keyOf(was) &&
               (now.st_mode & S_IFMT) == (was.st_mode & S_IFMT);
    };
    if (!sameStorage(claim.path, claim.status) ||
        (!claim.storage.blockDevice &&
         !sameStorage(claim.storage.file, claim.storage.fileStatus))) {
        consider(refusalOf(RefusalKind::replacedSinceOffered));
    }
    // A loop device's chain as the kernel has it now.
    const DiskStorage storage =
        claim.storage.blockDevice ? storageOf(claim.path, claim.status, users) : claim.storage;
    if (storage.unseen && !(storage.unseen->kind == RefusalKind::storageUnseen && claim.unshared)) {
        consider(storage.unseen);
    }
    consider(kernelUsageOf(storage, users));
    const std::vector<int> ownFds{claim.fd};
    if (claim.kind == ClaimKind::leasedImage) {
        // A lease that stands tells of every other open.
        if (!leaseStands(claim.fd)) {
            const std::optional<Refusal> holder = processUsageOf(storage, users, ownFds);
            // A holder that has just let go leaves the lease to be taken.
            if (holder || !leaseStands(claim.fd)) {
                consider(holder ? holder : refusalOf(RefusalKind::openedSinceOffered));
            }
        }
        return worst;
    }
    consider(processUsageOf(storage, users, ownFds));
    if (!users.seesEveryProcess()) {
        consider(refusalOf(claim.kind == ClaimKind::exclusiveDevice ? RefusalKind::deviceUsersUnseen
                                                                    : RefusalKind::usersUnseen));
    }
    return worst;
}
