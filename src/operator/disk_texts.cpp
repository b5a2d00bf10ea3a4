/*
 * Turns the facts of a disk record into short texts of fixed capacity. Failed queries get
 * substitute texts, and those for the drive's identity are as wide as the real ones, so that the
 * columns of the list stay in place.
 */
#include "operator/disk_texts.h"

#include "format/number_format.h"

// The number comes from the record but the letter from d, so d must be the record's own index in
// the table.
DriveName driveName(const DiskRecord& disk, int16_t d) {
    DriveName name = formatHexPadded(disk.driveNumber, 2);
    return name.append("h (").append(driveLetter(d)).append(":\\)");
}

ModeText modeText(const DiskRecord& disk) {
    if (!disk.hasExtensions) {
        return "OLDCHS";
    }
    if (disk.countBeyondReach) {
        return "TOOBIG";
    }
    ModeText text = "LBA";
    return text.append(formatHexPadded(disk.extensionsVersion, 2)).append('h');
}

ChsText chsText(const DiskRecord& disk) {
    if (disk.heads < 1) {
        return "?/?/?";
    }
    ChsText text = trimmedNumberText(disk.cylinders);
    return text.append('/')
        .append(trimmedNumberText(disk.heads))
        .append('/')
        .append(trimmedNumberText(disk.sectorsPerTrack));
}

TextOf<8> shownFirmware(const DiskRecord& disk) {
    return disk.identifyFailed ? TextOf<8>("<unbek.>") : disk.firmwareText;
}

TextOf<40> shownModel(const DiskRecord& disk) {
    if (!disk.identifyFailed) {
        return disk.modelText;
    }
    // Adds up to the full 40 characters: 33 here, 4 hex digits and 3 for the closing "h> ".
    TextOf<40> text = " <unbekannt; IBM-PC noetig! Code=";
    return text.append(formatHexPadded(disk.identifyFailureAx, 4)).append("h> ");
}

TextOf<20> shownSerial(const DiskRecord& disk) {
    return disk.identifyFailed ? TextOf<20>(" <unbekannt>        ") : disk.serialText;
}

HiddenSectorsKind hiddenSectorsKind(const HiddenSectors& hidden) {
    if (hidden.byHpa > 0 && hidden.byDco > 0) {
        return "HPA+DCO";
    }
    if (hidden.byHpa > 0) {
        return "HPA";
    }
    return hidden.byDco > 0 ? HiddenSectorsKind("DCO") : HiddenSectorsKind();
}
