/*
 * Decodes 512-byte-style ATA answer pages into capacity facts, hidden sector counts and a
 * printable identity. askAtaDrive runs the queries in order: the identify page must decode as
 * valid before its feature bits decide which further queries are sent, and hiddenSectorsOf then
 * combines the answers. A failed or unusable later answer becomes an empty optional, so the
 * remaining ones still count. identityFromIdentify is a separate path that works on its own copy
 * of a page. Nothing here keeps state between calls.
 */
#include "platform/linux/disks/identity/ata_identity.h"

#include <string>

namespace {

// DEVICE CONFIGURATION IDENTIFY, in words.
constexpr std::size_t overlayRevisionWord = 0;
constexpr std::size_t overlayMaximumWord = 3;
constexpr uint16_t firstOverlayRevision = 1;
constexpr uint16_t lastOverlayRevision = 2;

// A sector count may equal this limit but an address must stay below it, hence <= in identifyFacts
// and >= in overlayMaximumLba.
constexpr uint64_t lba48Limit = uint64_t{1} << 48;
// The 28-bit answer: bits 23:0 in the LBA registers, 27:24 in the device's low bits.
constexpr uint64_t lba24Mask = 0xFFFFFF;

// The low byte comes first in the page: bytes 34 12 give 0x1234.
uint16_t word(const AtaPage& page, std::size_t index) {
    return static_cast<uint16_t>(page[2 * index] | page[2 * index + 1] << 8);
}

// Joins words with the lowest first, so the loop runs from the last one down: 0x5678 followed by
// 0x1234 gives 0x12345678. Four words fill the result; more would push the upper ones out.
uint64_t words(const AtaPage& page, std::size_t first, std::size_t count) {
    uint64_t value = 0;
    for (std::size_t i = count; i-- > 0;) {
        value = value << 16 | word(page, first + i);
    }
    return value;
}

bool validWord(uint16_t value) {
    return (value & identify_flag::validityMask) == identify_flag::validityMark;
}

// Intact, or without a checksum to tell.
bool integrityHolds(const AtaPage& page) {
    if (page[2 * identify_word::integrity] != identify_flag::integritySignature) {
        return true;
    }
    // The 8-bit sum wraps and covers the whole page, signature and checksum byte included; an
    // intact page adds up to zero.
    uint8_t sum = 0;
    for (uint8_t byte : page) {
        sum = static_cast<uint8_t>(sum + byte);
    }
    return sum == 0;
}

// An ATA string: the first character of each word in its high byte.
std::string ataString(const AtaPage& page, std::size_t first, std::size_t count) {
    std::string text;
    for (std::size_t i = first; i < first + count; ++i) {
        text += static_cast<char>(page[2 * i + 1]);
        text += static_cast<char>(page[2 * i]);
    }
    return text;
}

// Replaces bytes in place, so the text keeps its length and the byte order within words does not
// matter.
void makePrintable(AtaPage& page, std::size_t first, std::size_t count) {
    for (std::size_t i = 2 * first; i < 2 * (first + count); ++i) {
        if (page[i] < 0x20 || page[i] > 0x7E) {
            page[i] = '?';
        }
    }
}

}  // namespace

IdentifyFacts identifyFacts(const AtaPage& identify) {
    namespace w = identify_word;
    IdentifyFacts facts;
    const uint16_t more = word(identify, w::moreCommandSets);
    // This one validity check also guards the commandSets word; without it none of the three
    // features is reported.
    const bool commandSetsValid = validWord(more);
    facts.lba48 = commandSetsValid && (more & identify_flag::lba48FeatureSet) != 0;
    facts.hpaSupported =
        commandSetsValid && (word(identify, w::commandSets) & identify_flag::hpaFeatureSet) != 0;
    facts.dcoSupported = commandSetsValid && (more & identify_flag::dcoFeatureSet) != 0;
    facts.userSectors =
        facts.lba48 ? words(identify, w::lba48Sectors, 4) : words(identify, w::lba28Sectors, 2);
    const uint16_t sizes = word(identify, w::sectorSizes);
    if (validWord(sizes) && (sizes & identify_flag::logicalSectorLonger) != 0) {
        // The drive gives the length in 16-bit words, so 2048 there means 4096 bytes.
        facts.logicalSectorBytes =
            static_cast<uint32_t>(2 * words(identify, w::logicalSectorWords, 2));
    }
    // Requiring at least one user sector also keeps userSectors - 1 in nativeMaxAddress from
    // wrapping.
    facts.valid = (word(identify, w::generalConfiguration) & identify_flag::notAtaDevice) == 0 &&
                  (word(identify, w::capabilities) & identify_flag::lbaSupported) != 0 &&
                  facts.userSectors > 0 && facts.userSectors <= lba48Limit &&
                  integrityHolds(identify);
    return facts;
}

std::optional<uint64_t> overlayMaximumLba(const AtaPage& overlay) {
    const uint16_t revision = word(overlay, overlayRevisionWord);
    const uint64_t maximum = words(overlay, overlayMaximumWord, 4);
    if (revision < firstOverlayRevision || revision > lastOverlayRevision ||
        maximum >= lba48Limit || !integrityHolds(overlay)) {
        return std::nullopt;
    }
    return maximum;
}

std::optional<uint64_t> nativeMaxAddress(const AtaAnswer& answer, bool extended,
                                         uint64_t userSectors) {
    if (!answer.completed || !answer.registers) {
        return std::nullopt;
    }
    const AtaRegisters& r = *answer.registers;
    if (extended) {
        if (r.upperLbaKnown) {
            return r.lba;
        }
        const uint64_t lastUser = userSectors - 1;
        // The masked difference is the distance forward to the next address with the reported low
        // 24 bits. With lastUser 0x1FFFFF0 and reported bits 0x000010 it is 0x20, giving
        // 0x2000010.
        return lastUser + ((r.lba - lastUser) & lba24Mask);
    }
    // Only the low four device bits belong to the address: device 0xE1 with LBA 0x000002 gives
    // 0x1000002.
    return uint64_t{r.device & 0x0Fu} << 24 | (r.lba & lba24Mask);
}

HiddenSectors hiddenSectorsOf(uint64_t userSectors, std::optional<uint64_t> nativeMax,
                              std::optional<uint64_t> overlayMaximum) {
    HiddenSectors hidden;
    // Sector counts: one more than the highest address.
    uint64_t reached = userSectors;
    // The comparison keeps the unsigned subtraction from wrapping when the native maximum lies
    // below the user area. With 1000 user sectors, native maximum 1199 and overlay maximum 1499,
    // byHpa is 200, reached becomes 1200 and byDco is 300.
    if (nativeMax && *nativeMax + 1 > userSectors) {
        hidden.byHpa = static_cast<int64_t>(*nativeMax + 1 - userSectors);
        reached = *nativeMax + 1;
    }
    if (overlayMaximum && *overlayMaximum + 1 > reached) {
        hidden.byDco = static_cast<int64_t>(*overlayMaximum + 1 - reached);
    }
    return hidden;
}

DiskIdentity identityFromIdentify(const AtaPage& identify) {
    namespace w = identify_word;
    AtaPage page = identify;
    makePrintable(page, w::serial, w::serialWords);
    makePrintable(page, w::firmware, w::firmwareWords);
    makePrintable(page, w::model, w::modelWords);
    // Must follow the replacements above, since they change the byte sum. The last byte becomes
    // the negated sum of the others: 0xF0 gives 0x10. The old checksum is not verified here;
    // identifyFacts does that.
    if (page[2 * w::integrity] == identify_flag::integritySignature) {
        uint8_t sum = 0;
        for (std::size_t i = 0; i + 1 < page.size(); ++i) {
            sum = static_cast<uint8_t>(sum + page[i]);
        }
        page[page.size() - 1] = static_cast<uint8_t>(-sum);
    }
    DiskIdentity identity;
    identity.model = ataString(page, w::model, w::modelWords);
    identity.serial = ataString(page, w::serial, w::serialWords);
    identity.firmware = ataString(page, w::firmware, w::firmwareWords);
    identity.driveData.assign(page.begin(), page.end());
    return identity;
}

AtaDriveAnswers askAtaDrive(ScsiGeneric& port) {
    AtaDriveAnswers answers;
    AtaPage identify{};
    if (!sendAtaQuery(port, AtaQuery::identifyDevice, &identify).completed) {
        return answers;
    }
    const IdentifyFacts facts = identifyFacts(identify);
    if (!facts.valid) {
        return answers;
    }
    // Set only after validation, so an empty identify means that facts and hidden still hold their
    // defaults.
    answers.identify = identify;
    answers.facts = facts;
    std::optional<uint64_t> nativeMax;
    if (facts.hpaSupported) {
        const AtaQuery query =
            facts.lba48 ? AtaQuery::readNativeMaxAddressExt : AtaQuery::readNativeMaxAddress;
        nativeMax =
            nativeMaxAddress(sendAtaQuery(port, query, nullptr), facts.lba48, facts.userSectors);
    }
    std::optional<uint64_t> overlayMaximum;
    if (facts.dcoSupported) {
        AtaPage overlay{};
        if (sendAtaQuery(port, AtaQuery::deviceConfigurationIdentify, &overlay).completed) {
            overlayMaximum = overlayMaximumLba(overlay);
        }
    }
    answers.hidden = hiddenSectorsOf(facts.userSectors, nativeMax, overlayMaximum);
    return answers;
}
