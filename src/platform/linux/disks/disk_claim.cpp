#include "platform/linux/disks/disk_claim.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <utility>

#include "platform/linux/disks/owned_fd.h"

namespace {

constexpr int deviceFlags = O_RDWR | O_DIRECT | O_CLOEXEC | O_NOCTTY;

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

}  // namespace

LeaseBreaks::LeaseBreaks() {
    const sigset_t signals = leaseBreakSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    thread_ = std::thread([this] { answerBreaks(); });
}

LeaseBreaks::~LeaseBreaks() {
    ending_ = true;
    pthread_kill(thread_.native_handle(), leaseBreakSignal());
    thread_.join();
}

bool LeaseBreaks::watch(int fd) const {
    return fcntl(fd, F_SETSIG, leaseBreakSignal()) == 0;
}

void LeaseBreaks::answerBreaks() {
    const sigset_t signals = leaseBreakSignals();
    for (;;) {
        siginfo_t info{};
        if (sigwaitinfo(&signals, &info) < 0) {
            continue;
        }
        if (info.si_code > 0) {
            // From the kernel: someone opens the file. Giving the lease up
            // lets the open go on.
            fcntl(info.si_fd, F_SETLEASE, F_UNLCK);
        } else if (ending_) {
            return;
        }
    }
}

std::variant<ClaimedFd, Refusal> claimBlockDevice(const std::string& path,
                                                  const StorageUsers& users) {
    OwnedFd fd(open(path.c_str(), deviceFlags | O_EXCL));
    if (fd.get() < 0) {
        return openFailure(errno);
    }
    struct stat status {};
    if (fstat(fd.get(), &status) != 0) {
        return openFailure(errno);
    }
    if (std::optional<Refusal> holder = users.holdingProcess(keyOf(status), {fd.get()})) {
        return *holder;
    }
    return ClaimedFd{fd.release(), ClaimKind::exclusiveDevice};
}

std::variant<ClaimedFd, Refusal> claimImage(const std::string& path, const StorageUsers& users,
                                            const LeaseBreaks& breaks) {
    OwnedFd fd(openImage(path, deviceFlags));
    if (fd.get() < 0) {
        return openFailure(errno);
    }
    if (std::optional<Refusal> refusal = lockImage(fd.get())) {
        return *refusal;
    }
    struct stat status {};
    if (fstat(fd.get(), &status) != 0) {
        return openFailure(errno);
    }
    const StorageKey key = keyOf(status);
    if (breaks.watch(fd.get()) && fcntl(fd.get(), F_SETLEASE, F_WRLCK) == 0) {
        return ClaimedFd{fd.release(), ClaimKind::leasedImage};
    }
    const int leaseError = errno;
    const std::optional<Refusal> holder = users.holdingProcess(key, {fd.get()});
    if (leaseError == EAGAIN || leaseError == EBUSY) {
        // Someone else has the file open; a process when one can be seen.
        return holder ? *holder : refusalOf(RefusalKind::inUse);
    }
    // No lease on this file system (EINVAL), or none for this user (EACCES:
    // not the file's owner).
    if (holder) {
        return *holder;
    }
    return ClaimedFd{fd.release(), ClaimKind::lockedImage};
}

bool leaseHeld(const DiskClaim& claim) {
    return claim.kind != ClaimKind::leasedImage || fcntl(claim.fd, F_GETLEASE) == F_WRLCK;
}

std::optional<Refusal> checkClaimAgain(const DiskClaim& claim, const StorageUsers& users) {
    std::optional<Refusal> worst;
    const auto consider = [&worst](const std::optional<Refusal>& refusal) {
        keepMoreSerious(worst, refusal);
    };
    const StorageKey key = keyOf(claim.status);
    struct stat now {};
    if (stat(claim.path.c_str(), &now) != 0 || keyOf(now) != key ||
        (now.st_mode & S_IFMT) != (claim.status.st_mode & S_IFMT)) {
        consider(refusalOf(RefusalKind::replacedSinceOffered));
    }
    consider(users.usageOf(key));
    if (claim.kind == ClaimKind::leasedImage && !leaseHeld(claim)) {
        consider(refusalOf(RefusalKind::openedSinceOffered));
    }
    // A leased image's lease tells of every other open; for the others the
    // processes are asked.
    if (claim.kind != ClaimKind::leasedImage) {
        consider(users.holdingProcess(key, {claim.fd}));
    }
    return worst;
}
