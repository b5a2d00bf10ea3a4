/*
 * Finds out which built-in erase a drive offers and runs it behind the DriveSanitize interface.
 * blockDeviceSanitize chooses by bus, and a function for each kind of drive asks what is
 * supported, fills a SanitizeOffer and returns the class that sends the matching command, or
 * NoDriveSanitize when nothing may be sent. After that, start checks the offer and begins the
 * erase, and poll follows it. Each object that talks to a drive owns its port. For the ATA and
 * NVMe sanitize commands poll reports an idle drive as failed, so it belongs after a start.
 */
#include "platform/linux/disks/identity/drive_sanitize.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/linux/disks/block_device_sysfs.h"
#include "platform/linux/disks/identity/scsi_sanitize.h"

namespace {

// IDENTIFY DEVICE word 59.
constexpr std::size_t sanitizeWord = 59;
constexpr uint16_t sanitizeFeatureSet = 0x1000;
constexpr uint16_t cryptoScrambleSupported = 0x2000;
constexpr uint16_t overwriteSupported = 0x4000;
constexpr uint16_t blockEraseSupported = 0x8000;

// SANITIZE STATUS EXT: the count's bits, the progress in LBA bits 15:0
// (FFFFh when none is at work), and why a command was refused in LBA bits
// 7:0 with ABORT.
constexpr uint16_t completedWithoutError = 0x8000;
constexpr uint16_t inProgress = 0x4000;
constexpr uint16_t frozenState = 0x2000;
constexpr uint16_t noProgress = 0xFFFF;
constexpr uint8_t errorAbort = 0x04;
constexpr uint8_t reasonUnsuccessful = 0x01;
constexpr uint8_t reasonFrozen = 0x03;

// A refusal that says nothing was done: the command or a field unknown.
bool refusedUnseen(int status) {
    // Only the code bits are compared, so that other bits set in the status cannot hide a match.
    const int code = status & nvme_status::codeMask;
    return code == nvme_status::invalidOpcode || code == nvme_status::invalidField ||
           code == nvme_status::invalidFormat;
}

// Keeps no progress of its own: every poll asks the drive with SANITIZE STATUS EXT.
class AtaDriveSanitize final : public DriveSanitize {
  public:
    AtaDriveSanitize(const SanitizeOffer& offer, std::unique_ptr<ScsiGeneric> port)
        : DriveSanitize(offer), port_(std::move(port)) {}

    SanitizeProgress poll() override {
        const AtaSanitizeStatus status =
            ataSanitizeStatus(sendAtaSanitize(*port_, AtaSanitize::status));
        // Once an erase was sent, a drive that does not say it runs or
        // succeeded has not erased.
        if (status.progress.state == SanitizeState::idle) {
            return {SanitizeState::failed, 0, false};
        }
        return status.progress;
    }

  private:
    SanitizeProgress send(SanitizeMethod method) override {
        // Block erase is what remains when the method is neither of the other two; start has
        // already checked that the drive offers the method.
        AtaSanitize command = AtaSanitize::blockErase;
        if (method == SanitizeMethod::cryptoErase) {
            command = AtaSanitize::cryptoScramble;
        } else if (method == SanitizeMethod::overwrite) {
            command = AtaSanitize::overwrite;
        }
        // Completion here only means that the drive accepted the command, so the first state
        // reported comes from a poll.
        if (!sendAtaSanitize(*port_, command).completed) {
            return {SanitizeState::refused, 0, false};
        }
        return poll();
    }

    std::unique_ptr<ScsiGeneric> port_;
};

// A start that fails is reported as refused without asking the disk further; otherwise poll hands
// on the state from scsiSanitizeProgress unchanged.
class ScsiDriveSanitize final : public DriveSanitize {
  public:
    ScsiDriveSanitize(const SanitizeOffer& offer, std::unique_ptr<ScsiGeneric> port)
        : DriveSanitize(offer), port_(std::move(port)) {}

    SanitizeProgress poll() override { return scsiSanitizeProgress(*port_); }

  private:
    SanitizeProgress send(SanitizeMethod method) override {
        if (!startScsiSanitize(*port_, method)) {
            return {SanitizeState::refused, 0, false};
        }
        return poll();
    }

    std::unique_ptr<ScsiGeneric> port_;
};

class NvmeSanitizeCommand final : public DriveSanitize {
  public:
    NvmeSanitizeCommand(const SanitizeOffer& offer, std::unique_ptr<NvmeAdmin> port)
        : DriveSanitize(offer), port_(std::move(port)) {}

    SanitizeProgress poll() override {
        SanitizeLogPage log{};
        if (nvmeSanitizeLog(*port_, log) != 0) {
            // Without the log there is no evidence that the erase succeeded, so an unreadable one
            // counts as failed.
            return {SanitizeState::failed, 0, false};
        }
        const SanitizeProgress progress = sanitizeLogProgress(log);
        if (progress.state == SanitizeState::idle) {
            return {SanitizeState::failed, 0, false};
        }
        return progress;
    }

  private:
    SanitizeProgress send(SanitizeMethod method) override {
        const int status = nvmeSanitize(*port_, method);
        if (status == 0) {
            return poll();
        }
        // This code means that an earlier sanitize failed and the drive has not recovered from it.
        // That is a failed erase, not a command the drive does not know, so it is kept apart from
        // a refusal.
        if ((status & nvme_status::codeMask) == nvme_status::sanitizeFailed) {
            return {SanitizeState::failed, 0, false};
        }
        return {SanitizeState::refused, 0, false};
    }

    std::unique_ptr<NvmeAdmin> port_;
};

// Format NVM in a thread of its own: the command returns only when the
// namespace is formatted.
class NvmeFormatCommand final : public DriveSanitize {
  public:
    NvmeFormatCommand(const SanitizeOffer& offer, std::unique_ptr<NvmeAdmin> port, uint32_t nsid,
                      const NvmeNamespaceFacts& before)
        : DriveSanitize(offer), port_(std::move(port)), nsid_(nsid), before_(before) {}
    // The thread uses this object's port and atomics, so it must end before they are destroyed,
    // and destroying a joinable std::thread would terminate the program. Destruction can therefore
    // block until the format returns.
    ~NvmeFormatCommand() override {
        if (format_.joinable()) {
            format_.join();
        }
    }

    SanitizeProgress poll() override {
        // joinable() doubles as the state. It is false before the first start, when ended_ is
        // still idle, and again once the end was collected, so later polls repeat the stored
        // result.
        if (!format_.joinable()) {
            return ended_;
        }
        if (!done_.load()) {
            SanitizeProgress progress{SanitizeState::running, 0, false};
            NvmeIdentifyPage page{};
            if (nvmeIdentify(*port_, NvmeIdentify::namespaceData, nsid_, page) == 0) {
                const NvmeNamespaceFacts facts = namespaceFacts(page);
                // Progress is optional, and a percentage above 100 would wrap the unsigned
                // subtraction below. With 25 percent left, done is 75 * 65535 / 100 = 49151, on a
                // scale that ends at 65535.
                if (facts.formatProgressTold && facts.formatPercentLeft <= 100) {
                    progress.known = true;
                    progress.done =
                        static_cast<uint16_t>((100u - facts.formatPercentLeft) * 65535u / 100u);
                }
            }
            return progress;
        }
        // Reached only after done_ was seen, so this join does not wait for the format itself.
        format_.join();
        ended_ = endOf(status_.load());
        return ended_;
    }

  private:
    SanitizeProgress send(SanitizeMethod method) override {
        // A format still at work, or ended but not yet collected, is polled instead of started
        // again; assigning to a joinable std::thread would terminate the program.
        if (format_.joinable()) {
            return poll();
        }
        constexpr uint8_t userDataErase = 1;
        constexpr uint8_t cryptographicErase = 2;
        // Built from the facts read before the format, the same ones that endOf compares the
        // result with. Every method other than crypto erase becomes a user data erase.
        const uint32_t cdw10 = formatCdw10(
            before_, method == SanitizeMethod::cryptoErase ? cryptographicErase : userDataErase);
        // Reset before the thread exists, or a poll could take the end of an earlier format for
        // the end of this one.
        done_ = false;
        format_ = std::thread([this, cdw10] {
            // The status is stored before done_, so whoever sees done_ as true reads the final
            // status.
            status_ = nvmeFormat(*port_, nsid_, cdw10);
            done_ = true;
        });
        return {SanitizeState::running, 0, false};
    }

    // What the format's status means, the namespace read again after it.
    SanitizeProgress endOf(int status) {
        if (status != 0) {
            // Only a positive status that names an unknown command or field shows that nothing was
            // done. Any other error, a negative one included, counts as failed because the
            // namespace may have been touched.
            return {status > 0 && refusedUnseen(status) ? SanitizeState::refused
                                                        : SanitizeState::failed,
                    0, false};
        }
        // A status of 0 is not enough: the namespace must still answer and have the layout it had
        // before, otherwise the format is reported as failed.
        NvmeIdentifyPage page{};
        if (nvmeIdentify(*port_, NvmeIdentify::namespaceData, nsid_, page) != 0 ||
            !namespaceFacts(page).sameLayout(before_)) {
            return {SanitizeState::failed, 0, false};
        }
        return {SanitizeState::succeeded, 0, false};
    }

    std::unique_ptr<NvmeAdmin> port_;
    uint32_t nsid_;
    NvmeNamespaceFacts before_;
    std::thread format_;
    std::atomic<bool> done_{false};
    std::atomic<int> status_{0};
    SanitizeProgress ended_{SanitizeState::idle, 0, false};
};

// A drive that offers nothing: nothing is ever sent.
class NoDriveSanitize final : public DriveSanitize {
  public:
    // The offer is kept so that the caller can still see which command was considered and what
    // barred it.
    explicit NoDriveSanitize(const SanitizeOffer& offer) : DriveSanitize(offer) {}
    SanitizeProgress poll() override { return {SanitizeState::refused, 0, false}; }

  private:
    SanitizeProgress send(SanitizeMethod) override { return poll(); }
};

SanitizeOffer barred(SanitizeCommand command, SanitizeBar bar) {
    SanitizeOffer offer;
    offer.command = command;
    offer.bar = bar;
    return offer;
}

}  // namespace

SanitizeProgress DriveSanitize::start(SanitizeMethod method) {
    // The gate in front of every erase: send is private in each class here, and a barred offer or
    // a method outside the mask ends at this point with no command sent.
    if (offer_.bar != SanitizeBar::none || (offer_.methods & methodBit(method)) == 0) {
        return {SanitizeState::refused, 0, false};
    }
    return send(method);
}

AtaSanitizeStatus ataSanitizeStatus(const AtaAnswer& answer) {
    AtaSanitizeStatus status;
    if (!answer.registers) {
        return status;
    }
    const AtaRegisters& r = *answer.registers;
    if (!answer.completed) {
        // With ABORT set, the lowest LBA byte gives the reason: 01h means that an earlier sanitize
        // failed, 03h that the drive is frozen. Without ABORT that byte is not read as a reason.
        if ((r.error & errorAbort) != 0 && (r.lba & 0xFF) == reasonUnsuccessful) {
            status.progress.state = SanitizeState::failed;
        }
        status.frozen = (r.error & errorAbort) != 0 && (r.lba & 0xFF) == reasonFrozen;
        return status;
    }
    const auto progress = static_cast<uint16_t>(r.lba & 0xFFFF);
    if (!r.upperCountKnown) {
        // The bits of the state are in the count's upper byte, which this
        // answer lacks: only a progress tells of an erase at work.
        if (progress != noProgress) {
            status.progress = {SanitizeState::running, progress, true};
        }
        return status;
    }
    // Running is tested first and wins over the completed bit. A count of 4000h with 8000h in the
    // LBA is an erase about half done; a count of 8000h is one that succeeded.
    if ((r.count & inProgress) != 0) {
        status.progress = {SanitizeState::running, progress, true};
    } else if ((r.count & completedWithoutError) != 0) {
        status.progress.state = SanitizeState::succeeded;
    }
    status.frozen = (r.count & frozenState) != 0;
    return status;
}

uint8_t ataSanitizeMethods(const AtaPage& identify) {
    // Word 59 is bytes 118 and 119, low byte first: 00h and 30h give 3000h, the feature set with
    // crypto scramble.
    const auto word =
        static_cast<uint16_t>(identify[2 * sanitizeWord] | identify[2 * sanitizeWord + 1] << 8);
    // The method bits count only together with the feature set bit: B000h offers block erase and
    // crypto scramble, A000h offers nothing.
    if ((word & sanitizeFeatureSet) == 0) {
        return 0;
    }
    uint8_t methods = 0;
    if ((word & blockEraseSupported) != 0) {
        methods |= methodBit(SanitizeMethod::blockErase);
    }
    if ((word & cryptoScrambleSupported) != 0) {
        methods |= methodBit(SanitizeMethod::cryptoErase);
    }
    if ((word & overwriteSupported) != 0) {
        methods |= methodBit(SanitizeMethod::overwrite);
    }
    return methods;
}

std::unique_ptr<DriveSanitize> ataDriveSanitize(std::unique_ptr<ScsiGeneric> port,
                                                const AtaPage& identify) {
    // The offer starts out barred and is opened only after the drive has listed a method and its
    // state was asked.
    SanitizeOffer offer = barred(SanitizeCommand::ataSanitize, SanitizeBar::lacking);
    const uint8_t methods = ataSanitizeMethods(identify);
    if (methods == 0) {
        return std::make_unique<NoDriveSanitize>(offer);
    }
    const AtaSanitizeStatus status = ataSanitizeStatus(sendAtaSanitize(*port, AtaSanitize::status));
    // A frozen drive gets the same class but no methods, so start refuses while poll can still ask
    // for its state.
    offer.bar = status.frozen ? SanitizeBar::frozen : SanitizeBar::none;
    offer.methods = status.frozen ? 0 : methods;
    // Only a running or failed erase is carried into the offer. An earlier success is left out, as
    // it says nothing of data written since.
    if (status.progress.state == SanitizeState::running ||
        status.progress.state == SanitizeState::failed) {
        offer.state = status.progress.state;
    }
    return std::make_unique<AtaDriveSanitize>(offer, std::move(port));
}

std::unique_ptr<DriveSanitize> scsiDriveSanitize(std::unique_ptr<ScsiGeneric> port) {
    SanitizeOffer offer = barred(SanitizeCommand::scsiSanitize, SanitizeBar::lacking);
    // All three methods must be answered for. A single unanswered one ends the search with the bar
    // still at lacking, so start refuses even a method already noted in the mask.
    for (const SanitizeMethod method :
         {SanitizeMethod::blockErase, SanitizeMethod::cryptoErase, SanitizeMethod::overwrite}) {
        const std::optional<bool> supported = scsiSanitizeSupported(*port, method);
        if (!supported) {
            // The disk cannot tell what it has: none is sent.
            return std::make_unique<NoDriveSanitize>(offer);
        }
        if (*supported) {
            offer.methods |= methodBit(method);
        }
    }
    if (offer.methods == 0) {
        return std::make_unique<NoDriveSanitize>(offer);
    }
    offer.bar = SanitizeBar::none;
    const SanitizeProgress now = scsiSanitizeProgress(*port);
    if (now.state == SanitizeState::running || now.state == SanitizeState::failed) {
        offer.state = now.state;
    }
    return std::make_unique<ScsiDriveSanitize>(offer, std::move(port));
}

// Settles first what the controller can do and then which namespaces that would reach; the bar is
// lifted only when both allow it.
std::unique_ptr<DriveSanitize> nvmeDriveSanitize(std::unique_ptr<NvmeAdmin> port) {
    const int nsid = port->namespaceId();
    NvmeIdentifyPage page{};
    // An id of 0 or below names no single namespace, and ruling it out here is what makes the
    // later casts to uint32_t sound.
    if (nsid <= 0 || nvmeIdentify(*port, NvmeIdentify::controller, 0, page) != 0) {
        return std::make_unique<NoDriveSanitize>(
            barred(SanitizeCommand::none, SanitizeBar::notAsked));
    }
    const NvmeControllerFacts controller = controllerFacts(page);
    const bool sanitize = controller.sanitizeMethods != 0;
    SanitizeOffer offer;
    // Sanitize is preferred, and a format is considered only when the controller lists no sanitize
    // method. For a format, blockErase stands for the user data erase.
    if (sanitize) {
        offer.command = SanitizeCommand::nvmeSanitize;
        offer.methods = controller.sanitizeMethods;
    } else if (controller.formatSupported) {
        offer.command = SanitizeCommand::nvmeFormat;
        offer.methods = methodBit(SanitizeMethod::blockErase);
        if (controller.cryptoEraseSupported) {
            offer.methods |= methodBit(SanitizeMethod::cryptoErase);
        }
    } else {
        return std::make_unique<NoDriveSanitize>(
            barred(SanitizeCommand::none, SanitizeBar::lacking));
    }
    const auto shared = [&offer] {
        return std::make_unique<NoDriveSanitize>(barred(offer.command, SanitizeBar::sharedDevice));
    };
    // Another controller may give access to the same subsystem, and the namespace list asked of
    // this one would not show who uses it.
    if (controller.multipleControllers) {
        return shared();
    }
    // Sanitize erases every namespace of the subsystem; a format, or its
    // secure erase, may reach them all too.
    if (sanitize || controller.formatReachesAll || controller.secureEraseReachesAll) {
        // With namespace management a namespace can be allocated without being attached. The
        // active list would omit it although the erase would reach it.
        const NvmeIdentify list = controller.namespaceManagement ? NvmeIdentify::allocatedNamespaces
                                                                 : NvmeIdentify::activeNamespaces;
        // Only a list of exactly this namespace passes. For namespace 1, both {1, 2} and an empty
        // list are barred, and so is a list that cannot be read. The page is reused, the
        // controller's facts having been taken from it above.
        if (nvmeIdentify(*port, list, 0, page) != 0 ||
            namespaceList(page) != std::vector<uint32_t>{static_cast<uint32_t>(nsid)}) {
            return shared();
        }
    }
    offer.bar = SanitizeBar::none;
    if (sanitize) {
        SanitizeLogPage log{};
        // An unreadable log does not bar the command; the offer merely tells no earlier state.
        if (nvmeSanitizeLog(*port, log) == 0) {
            const SanitizeState now = sanitizeLogProgress(log).state;
            if (now == SanitizeState::running || now == SanitizeState::failed) {
                offer.state = now;
            }
        }
        return std::make_unique<NvmeSanitizeCommand>(offer, std::move(port));
    }
    // The layout is needed both to build the format command and to check its result, so without it
    // no format is offered.
    if (nvmeIdentify(*port, NvmeIdentify::namespaceData, static_cast<uint32_t>(nsid), page) != 0) {
        return std::make_unique<NoDriveSanitize>(
            barred(SanitizeCommand::nvmeFormat, SanitizeBar::notAsked));
    }
    return std::make_unique<NvmeFormatCommand>(offer, std::move(port), static_cast<uint32_t>(nsid),
                                               namespaceFacts(page));
}

// DeviceScsiGeneric keeps only the number of the descriptor and does not close it, so fd must stay
// open while the returned object is in use. A null result means that no command is considered for
// this kind of disk.
std::unique_ptr<DriveSanitize> blockDeviceSanitize(const std::string& folder, int fd,
                                                   const std::optional<AtaPage>& ataIdentify) {
    const std::string subsystem = sysfsSubsystem(folder);
    // Comes before the bus tests because a disk behind USB can show one of the accepted bus names.
    if (sysfsOnUsb(folder)) {
        return nullptr;
    }
    if (subsystem == "nvme" || subsystem == "nvme-subsystem") {
        return nvmeDriveSanitize(std::make_unique<DeviceNvmeAdmin>(fd));
    }
    if (subsystem != "scsi") {
        return nullptr;
    }
    // IDENTIFY DEVICE data shows that the disk answers ATA commands. It is then asked only for the
    // ATA sanitize, with no second try through SCSI if that is lacking.
    if (ataIdentify) {
        return ataDriveSanitize(std::make_unique<DeviceScsiGeneric>(fd), *ataIdentify);
    }
    return scsiDriveSanitize(std::make_unique<DeviceScsiGeneric>(fd));
}
