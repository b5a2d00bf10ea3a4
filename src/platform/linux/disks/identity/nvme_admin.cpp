/*
 * Packs NVMe admin commands and unpacks their answers. The query and erase functions build command
 * dword 10 and pass through the local send, which fills one nvme_admin_cmd and returns the port's
 * result unchanged. The decoders below them read only the page they are given and talk to no
 * drive, so a caller must see 0 from the query before it trusts what they return. For a format,
 * namespaceFacts feeds formatCdw10, whose result goes to nvmeFormat.
 */
#include "platform/linux/disks/identity/nvme_admin.h"

#include <sys/ioctl.h>

#include <cerrno>

namespace {

// A query is answered at once; a sanitize command too (the sanitize goes
// on in the background). A format ends only when the namespace is erased,
// and the kernel resets a controller whose command takes longer than this.
constexpr uint32_t queryTimeoutMs = 15000;
// Four hours are 14,400,000 ms, which fits both the int arithmetic and the command's 32-bit field.
constexpr uint32_t formatTimeoutMs = 4 * 3600 * 1000;

constexpr uint8_t sanitizeLog = 0x81;
constexpr uint8_t smartHealthLog = 0x02;
constexpr uint32_t allNamespaces = 0xFFFFFFFF;

// Sanitize's actions (SANACT, command dword 10 bits 2:0) and the overwrite
// passes (bits 7:4).
constexpr uint32_t sanitizeBlockErase = 0x2;
constexpr uint32_t sanitizeOverwrite = 0x3;
constexpr uint32_t sanitizeCryptoErase = 0x4;
constexpr uint32_t overwriteOnePass = 1u << 4;

// Reads `count` bytes with the lowest first, whatever the host's byte order: 34 12 gives 0x1234.
// It starts at the last byte, so each step shifts the higher bytes up. `count` must not exceed 4,
// or the highest bytes are shifted out.
uint32_t little(const uint8_t* bytes, int count) {
    uint32_t value = 0;
    for (int i = count; i-- > 0;) {
        value = value << 8 | bytes[i];
    }
    return value;
}

// Fields not set here stay zero from the initialisation, so an overwrite's pattern in dword 11 is
// zeros. A command without data passes a null pointer and 0 bytes.
int send(NvmeAdmin& port, uint8_t opcode, uint32_t nsid, uint32_t cdw10, void* data, uint32_t bytes,
         uint32_t timeoutMs = queryTimeoutMs) {
    nvme_admin_cmd command{};
    command.opcode = opcode;
    command.nsid = nsid;
    command.cdw10 = cdw10;
    command.addr = reinterpret_cast<uintptr_t>(data);
    command.data_len = bytes;
    command.timeout_ms = timeoutMs;
    return port.adminCommand(command);
}

}  // namespace

int DeviceNvmeAdmin::adminCommand(nvme_admin_cmd& command) {
    const int result = ioctl(fd_, NVME_IOCTL_ADMIN_CMD, &command);
    // Negating errno keeps the kernel's failures apart from NVMe statuses, which are positive; 0
    // alone means success.
    return result < 0 ? -errno : result;
}

int DeviceNvmeAdmin::namespaceId() {
    const int result = ioctl(fd_, NVME_IOCTL_ID);
    return result < 0 ? -errno : result;
}

int nvmeIdentify(NvmeAdmin& port, NvmeIdentify cns, uint32_t nsid, NvmeIdentifyPage& page) {
    // Clearing first means that a reused page cannot show an earlier answer when the command
    // fails. A zeroed page still decodes, for instance as an idle sanitize log, so the return
    // value has to be checked.
    page.fill(0);
    return send(port, nvme_opcode::identify, nsid, static_cast<uint32_t>(cns), page.data(),
                static_cast<uint32_t>(page.size()));
}

int nvmeSanitizeLog(NvmeAdmin& port, SanitizeLogPage& page) {
    page.fill(0);
    // Dword 10: the log id, and the number of dwords less one in bits 31:16.
    const uint32_t dwords = sanitizeLogBytes / 4 - 1;
    // The log has 512 bytes, so the count is 512 / 4 - 1 = 127 and dword 10 becomes 0x007F0081.
    return send(port, nvme_opcode::getLogPage, 0, sanitizeLog | dwords << 16, page.data(),
                static_cast<uint32_t>(page.size()));
}

int nvmeSmartHealthLog(NvmeAdmin& port, NvmeLogPage& page) {
    page.fill(0);
    const uint32_t dwords = nvmeLogPageBytes / 4 - 1;
    return send(port, nvme_opcode::getLogPage, allNamespaces, smartHealthLog | dwords << 16,
                page.data(), static_cast<uint32_t>(page.size()));
}

// Block erase is the starting value, so a method that is neither of the two tested below is sent
// as one. An overwrite gives 0x3 | 0x10 = 0x13; the pass count must be set, since zero there
// stands for sixteen passes.
int nvmeSanitize(NvmeAdmin& port, SanitizeMethod method) {
    uint32_t cdw10 = sanitizeBlockErase;
    if (method == SanitizeMethod::cryptoErase) {
        cdw10 = sanitizeCryptoErase;
    } else if (method == SanitizeMethod::overwrite) {
        cdw10 = sanitizeOverwrite | overwriteOnePass;
    }
    return send(port, nvme_opcode::sanitize, 0, cdw10, nullptr, 0);
}

int nvmeFormat(NvmeAdmin& port, uint32_t nsid, uint32_t cdw10) {
    return send(port, nvme_opcode::formatNvm, nsid, cdw10, nullptr, 0, formatTimeoutMs);
}

// The constants are byte offsets into the Identify Controller page. Each fact is a single bit
// test, so a page of zeros yields no methods and no format support.
NvmeControllerFacts controllerFacts(const NvmeIdentifyPage& page) {
    constexpr std::size_t cmic = 76;
    constexpr std::size_t oacs = 256;
    constexpr std::size_t sanicap = 328;
    constexpr std::size_t fna = 524;
    NvmeControllerFacts facts;
    const uint32_t capabilities = little(&page[sanicap], 4);
    if ((capabilities & 0x1) != 0) {
        facts.sanitizeMethods |= methodBit(SanitizeMethod::cryptoErase);
    }
    if ((capabilities & 0x2) != 0) {
        facts.sanitizeMethods |= methodBit(SanitizeMethod::blockErase);
    }
    if ((capabilities & 0x4) != 0) {
        facts.sanitizeMethods |= methodBit(SanitizeMethod::overwrite);
    }
    facts.multipleControllers = (page[cmic] & 0x02) != 0;
    const uint32_t adminCommands = little(&page[oacs], 2);
    facts.formatSupported = (adminCommands & 0x02) != 0;
    facts.namespaceManagement = (adminCommands & 0x08) != 0;
    facts.formatReachesAll = (page[fna] & 0x01) != 0;
    facts.secureEraseReachesAll = (page[fna] & 0x02) != 0;
    facts.cryptoEraseSupported = (page[fna] & 0x04) != 0;
    return facts;
}

NvmeNamespaceFacts namespaceFacts(const NvmeIdentifyPage& page) {
    constexpr std::size_t nsze = 0;
    constexpr std::size_t flbas = 26;
    constexpr std::size_t dps = 29;
    constexpr std::size_t fpi = 32;
    NvmeNamespaceFacts facts;
    // The high half is widened to 64 bits before the shift, because shifting a 32-bit value by 32
    // is undefined.
    facts.size = uint64_t{little(&page[nsze + 4], 4)} << 32 | little(&page[nsze], 4);
    // The index's bits 3:0 in FLBAS bits 3:0, its bits 5:4 in FLBAS bits 6:5.
    facts.formatIndex = static_cast<uint8_t>((page[flbas] & 0x0F) | (page[flbas] & 0x60) >> 1);
    facts.extendedData = (page[flbas] & 0x10) != 0;
    facts.protection = page[dps] & 0x07;
    facts.protectionFirst = (page[dps] & 0x08) != 0;
    // Bit 7 tells whether the low seven bits mean anything. The percentage is copied either way,
    // so formatPercentLeft counts only where formatProgressTold is set.
    facts.formatProgressTold = (page[fpi] & 0x80) != 0;
    facts.formatPercentLeft = page[fpi] & 0x7F;
    return facts;
}

// The list ends at its first zero id. A full page holds 1024 ids and no zero, and then the loop's
// bound ends it.
std::vector<uint32_t> namespaceList(const NvmeIdentifyPage& page) {
    std::vector<uint32_t> ids;
    for (std::size_t at = 0; at + 4 <= page.size(); at += 4) {
        const uint32_t id = little(&page[at], 4);
        if (id == 0) {
            break;
        }
        ids.push_back(id);
    }
    return ids;
}

// Undoes the split that namespaceFacts joined: index bits 3:0 go to bits 3:0, and bits 5:4 to bits
// 13:12. FLBAS 0x25 gives index 21; with protection type 1 and secure erase 1 the result is 0x5 |
// 0x20 | 0x200 | 0x1000 = 0x1225.
uint32_t formatCdw10(const NvmeNamespaceFacts& facts, uint8_t secureErase) {
    return uint32_t{facts.formatIndex & 0x0Fu} | uint32_t{facts.extendedData ? 1u : 0u} << 4 |
           uint32_t{facts.protection} << 5 | uint32_t{facts.protectionFirst ? 1u : 0u} << 8 |
           uint32_t{secureErase & 0x7u} << 9 | uint32_t{(facts.formatIndex >> 4) & 0x3u} << 12;
}

SanitizeProgress sanitizeLogProgress(const SanitizeLogPage& page) {
    constexpr uint32_t neverSanitized = 0;
    constexpr uint32_t succeeded = 1;
    constexpr uint32_t inProgress = 2;
    constexpr uint32_t failed = 3;
    constexpr uint32_t succeededNoDeallocate = 4;
    SanitizeProgress progress;
    // Only the low three bits hold the state; the rest of the status word is masked off so that it
    // cannot disturb the match.
    switch (little(&page[2], 2) & 0x7) {
        case neverSanitized:
            progress.state = SanitizeState::idle;
            break;
        case succeeded:
        case succeededNoDeallocate:
            progress.state = SanitizeState::succeeded;
            break;
        case inProgress:
            progress.state = SanitizeState::running;
            // Progress is a numerator over 65536: bytes 00 80 read as 0x8000, half done. It is
            // taken only while a sanitize runs, and `known` is set only here.
            progress.done = static_cast<uint16_t>(little(&page[0], 2));
            progress.known = true;
            break;
        // The values 5 to 7 count as failed too, so a state this code does not know is never taken
        // for a finished erase.
        case failed:
        default:
            progress.state = SanitizeState::failed;
            break;
    }
    return progress;
}
