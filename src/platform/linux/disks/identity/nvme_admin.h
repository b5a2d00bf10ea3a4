// Admin commands to an NVMe controller through the namespace's block device
// (the kernel's NVME_IOCTL_ADMIN_CMD).
//
// Only these commands are known here, so only they can be sent: the
// queries Identify (controller, namespace, the active and the allocated
// namespace lists) and Get Log Page of the Sanitize Status log and of the
// SMART / health information log, and the two
// commands that erase: Sanitize and Format NVM. No command that changes a
// namespace's size or attachment, a feature or a key can be made here.
#pragma once

#include <linux/nvme_ioctl.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/sanitize.h"

// The ioctls the commands need, so that tests can answer in a drive's stead.
class NvmeAdmin {
  public:
    virtual ~NvmeAdmin() = default;
    // ioctl(NVME_IOCTL_ADMIN_CMD): 0, the NVMe status of a command the
    // controller completed with an error, or -errno.
    virtual int adminCommand(nvme_admin_cmd& command) = 0;
    // ioctl(NVME_IOCTL_ID): the namespace's id, or -errno.
    virtual int namespaceId() = 0;
};

// The ioctls on an open namespace block device.
class DeviceNvmeAdmin final : public NvmeAdmin {
  public:
    explicit DeviceNvmeAdmin(int fd) : fd_(fd) {}
    int adminCommand(nvme_admin_cmd& command) override;
    int namespaceId() override;

  private:
    int fd_;
};

namespace nvme_opcode {
inline constexpr uint8_t getLogPage = 0x02;
inline constexpr uint8_t identify = 0x06;
inline constexpr uint8_t formatNvm = 0x80;
inline constexpr uint8_t sanitize = 0x84;
}  // namespace nvme_opcode

// Identify's data structures (CNS).
enum class NvmeIdentify : uint8_t {
    namespaceData = 0x00,
    controller = 0x01,
    activeNamespaces = 0x02,
    allocatedNamespaces = 0x10,
};

inline constexpr std::size_t nvmeIdentifyBytes = 4096;
using NvmeIdentifyPage = std::array<uint8_t, nvmeIdentifyBytes>;
inline constexpr std::size_t sanitizeLogBytes = 512;
using SanitizeLogPage = std::array<uint8_t, sanitizeLogBytes>;
inline constexpr std::size_t nvmeLogPageBytes = 512;
using NvmeLogPage = std::array<uint8_t, nvmeLogPageBytes>;

// The statuses a command may end with (status code type 0, the generic
// ones), without the Do Not Retry and More bits.
namespace nvme_status {
inline constexpr int invalidOpcode = 0x001;
inline constexpr int invalidField = 0x002;
inline constexpr int invalidFormat = 0x10A;
inline constexpr int sanitizeFailed = 0x01C;
inline constexpr int codeMask = 0x7FF;
}  // namespace nvme_status

// Identify: 0, the command's status or -errno, as adminCommand.
int nvmeIdentify(NvmeAdmin& port, NvmeIdentify cns, uint32_t nsid, NvmeIdentifyPage& page);
// Get Log Page of the Sanitize Status log (81h).
int nvmeSanitizeLog(NvmeAdmin& port, SanitizeLogPage& page);
// Get Log Page of the SMART / health information log (02h) for every
// namespace.
int nvmeSmartHealthLog(NvmeAdmin& port, NvmeLogPage& page);
// Sanitize with the method's action: No-Deallocate and unrestricted exit
// off, so that a failed sanitize leaves the subsystem refusing its data
// until one succeeds; an overwrite is one pass of zeros.
int nvmeSanitize(NvmeAdmin& port, SanitizeMethod method);
// Format NVM of namespace `nsid` with command dword 10 `cdw10`
// (formatCdw10). Returns when the format has ended.
int nvmeFormat(NvmeAdmin& port, uint32_t nsid, uint32_t cdw10);

// What Identify Controller says that the program needs.
struct NvmeControllerFacts {
    // SANICAP: Sanitize's methods (methodBit each).
    uint8_t sanitizeMethods = 0;
    // CMIC: the subsystem may hold more than one controller.
    bool multipleControllers = false;
    // OACS: Format NVM and namespace management.
    bool formatSupported = false;
    bool namespaceManagement = false;
    // FNA: a format, or its secure erase, reaches every namespace; the
    // secure erase may be cryptographic.
    bool formatReachesAll = false;
    bool secureEraseReachesAll = false;
    bool cryptoEraseSupported = false;
};
NvmeControllerFacts controllerFacts(const NvmeIdentifyPage& page);

// What Identify Namespace says that the program needs.
struct NvmeNamespaceFacts {
    uint64_t size = 0;             // NSZE, in logical blocks
    uint8_t formatIndex = 0;       // FLBAS: the LBA format in use
    bool extendedData = false;     // FLBAS: metadata at the end of each block
    uint8_t protection = 0;        // DPS: protection information type
    bool protectionFirst = false;  // DPS: in the first eight bytes of the metadata
    // FPI: a format's progress is told, and how much of it is left.
    bool formatProgressTold = false;
    uint8_t formatPercentLeft = 0;

    bool operator==(const NvmeNamespaceFacts&) const = default;
    // The same namespace as a format leaves it: size and settings kept.
    bool sameLayout(const NvmeNamespaceFacts& other) const {
        return size == other.size && formatIndex == other.formatIndex &&
               extendedData == other.extendedData && protection == other.protection &&
               protectionFirst == other.protectionFirst;
    }
};
NvmeNamespaceFacts namespaceFacts(const NvmeIdentifyPage& page);

// The ids of a namespace list, in its order.
std::vector<uint32_t> namespaceList(const NvmeIdentifyPage& page);

// Format NVM's command dword 10 that keeps the namespace's LBA format,
// metadata and protection settings, with secure erase `secureErase` (1:
// user data erase, 2: cryptographic erase).
uint32_t formatCdw10(const NvmeNamespaceFacts& facts, uint8_t secureErase);

// Where the Sanitize Status log says the last sanitize stands: never
// sanitized as idle, a success with or without deallocation alike.
SanitizeProgress sanitizeLogProgress(const SanitizeLogPage& page);
