/*
 * Reads the health a drive reports and brings the ATA and NVMe forms into one DriveHealth.
 * driveHealth chooses the path by bus name, the two ask functions send the commands, and
 * ataSmartHealth and nvmeSmartHealth only parse pages, without touching a drive. If the main page
 * does not come or is damaged, the result has an empty source; later steps that fail only leave
 * their own facts unset.
 */
#include "platform/linux/disks/identity/drive_health.h"

#include <cstdint>

namespace {

// SMART READ DATA and READ THRESHOLDS: 30 entries of 12 bytes from byte 2.
constexpr std::size_t attributeEntries = 30;
constexpr std::size_t firstEntry = 2;
constexpr std::size_t entryBytes = 12;

namespace attribute {
constexpr int reallocatedSectors = 5;
constexpr int powerOnHours = 9;
constexpr int airflowTemperature = 190;
constexpr int temperature = 194;
constexpr int pendingSectors = 197;
constexpr int uncorrectableSectors = 198;
}  // namespace attribute

// The SMART RETURN STATUS verdict in LBA mid and high: F4h 2Ch when a
// threshold is exceeded, 4Fh C2h otherwise.
constexpr uint64_t thresholdExceeded = 0x2CF4;
constexpr uint64_t noThresholdExceeded = 0xC24F;

constexpr int64_t kelvinAtZeroCelsius = 273;

// The last byte of a SMART page is a checksum chosen so that all 512 bytes add up to 0 modulo 256;
// the cast to eight bits does the modulo.
bool intact(const AtaPage& page) {
    uint8_t sum = 0;
    for (const uint8_t byte : page) {
        sum = static_cast<uint8_t>(sum + byte);
    }
    return sum == 0;
}

uint64_t littleEndian(const uint8_t* bytes, std::size_t count) {
    uint64_t value = 0;
    // Runs from the last byte to the first, testing before it decrements, so the body sees count -
    // 1 down to 0 although the index is unsigned. The bytes 34h 12h give 1234h.
    for (std::size_t i = count; i-- > 0;) {
        value = value << 8 | bytes[i];
    }
    return value;
}

// A 128-bit counter of the log page; its low 64 bits, which no drive outgrows.
int64_t counterAt(const NvmeLogPage& page, std::size_t offset) {
    const uint64_t value = littleEndian(page.data() + offset, 8);
    // Capped because a larger value would turn negative in the cast.
    return value > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(value);
}

}  // namespace

std::optional<DriveHealth> ataSmartHealth(const AtaPage& data, const AtaPage* thresholds) {
    if (!intact(data)) {
        return std::nullopt;
    }
    // A damaged threshold page is treated like a missing one: the attributes are still reported,
    // and only failingAttributes stays empty.
    const bool thresholdsKnown = thresholds != nullptr && intact(*thresholds);
    DriveHealth health;
    health.source = "ata-smart";
    std::optional<int64_t> airflow;
    for (std::size_t i = 0; i < attributeEntries; ++i) {
        // Within an entry the id is byte 0, the normalized value byte 3 and the raw value bytes 5
        // to 10. The last entry starts at 2 + 29 * 12 = 350, well inside the page.
        const uint8_t* entry = data.data() + firstEntry + i * entryBytes;
        const int id = entry[0];
        // Id 0 marks an unused slot.
        if (id == 0) {
            continue;
        }
        const uint8_t value = entry[3];
        // Six bytes stay below 2^48, so the cast cannot turn the value negative.
        const auto raw = static_cast<int64_t>(littleEndian(entry + 5, 6));
        const auto low = static_cast<int64_t>(littleEndian(entry + 5, 4));
        switch (id) {
            case attribute::reallocatedSectors:
                health.reallocatedSectors = raw;
                break;
            case attribute::powerOnHours:
                // Some drives keep minutes or milliseconds in the high bytes.
                health.powerOnHours = low;
                break;
            case attribute::temperature:
                // Only the lowest raw byte is taken, since many drives keep their minimum and
                // maximum in the bytes above it.
                health.temperatureCelsius = entry[5];
                break;
            case attribute::airflowTemperature:
                airflow = entry[5];
                break;
            case attribute::pendingSectors:
                health.pendingSectors = raw;
                break;
            case attribute::uncorrectableSectors:
                health.uncorrectableSectors = raw;
                break;
            default:
                break;
        }
        if (!thresholdsKnown) {
            continue;
        }
        // Limits are found by id, so the two pages need not list the attributes in the same order.
        // With a limit of 36, a value of 36 is failing and 37 is not.
        for (std::size_t k = 0; k < attributeEntries; ++k) {
            const uint8_t* limit = thresholds->data() + firstEntry + k * entryBytes;
            if (limit[0] == id && limit[1] != 0 && value <= limit[1]) {
                health.failingAttributes.push_back(id);
            }
        }
    }
    // Attribute 190 only fills in when 194 was absent, whichever came first in the page.
    if (!health.temperatureCelsius) {
        health.temperatureCelsius = airflow;
    }
    return health;
}

DriveHealth askAtaHealth(ScsiGeneric& port) {
    AtaPage data{};
    if (!sendAtaQuery(port, AtaQuery::smartReadData, &data).completed) {
        return {};
    }
    AtaPage thresholds{};
    const bool thresholdsCame =
        sendAtaQuery(port, AtaQuery::smartReadThresholds, &thresholds).completed;
    std::optional<DriveHealth> health =
        ataSmartHealth(data, thresholdsCame ? &thresholds : nullptr);
    if (!health) {
        return {};
    }
    // The verdict is an extra: if it is refused or matches neither known key, passed stays unset
    // and the attributes are returned all the same.
    const AtaAnswer verdict = sendAtaQuery(port, AtaQuery::smartReturnStatus, nullptr);
    if (verdict.completed && verdict.registers) {
        // Drops LBA low and keeps mid in bits 7:0 and high in bits 15:8, so 2CF400h gives 2CF4h.
        // These bits are present in both sense formats.
        const uint64_t key = (verdict.registers->lba >> 8) & 0xFFFF;
        if (key == thresholdExceeded || key == noThresholdExceeded) {
            health->passed = key == noThresholdExceeded;
        }
    }
    return *health;
}

DriveHealth nvmeSmartHealth(const NvmeLogPage& page) {
    DriveHealth health;
    health.source = "nvme-smart-log";
    health.criticalWarning = page[0];
    const auto kelvin = static_cast<int64_t>(littleEndian(page.data() + 1, 2));
    // A reading of 0 is taken as no reading rather than as -273 degrees; 310 gives 37.
    if (kelvin > 0) {
        health.temperatureCelsius = kelvin - kelvinAtZeroCelsius;
    }
    health.availableSpare = page[3];
    health.percentageUsed = page[5];
    health.powerOnHours = counterAt(page, 128);
    health.mediaErrors = counterAt(page, 160);
    return health;
}

DriveHealth askNvmeHealth(NvmeAdmin& admin) {
    NvmeLogPage page{};
    if (nvmeSmartHealthLog(admin, page) != 0) {
        return {};
    }
    return nvmeSmartHealth(page);
}

// Only the port that belongs to the bus is used; the other one is sent nothing.
DriveHealth driveHealth(const std::string& subsystem, ScsiGeneric& scsi, NvmeAdmin& nvme) {
    if (subsystem == "nvme" || subsystem == "nvme-subsystem") {
        return askNvmeHealth(nvme);
    }
    if (subsystem == "scsi") {
        return askAtaHealth(scsi);
    }
    return {};
}
