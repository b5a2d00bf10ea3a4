#include "report/run_report.h"

#include "base/program_version.h"
#include "format/number_format.h"
#include "format/picture.h"
#include "operator/disk_texts.h"
#include "operator/operation_text.h"

namespace {

// An existing file is continued at the first end-of-file mark within its
// last bytes, if there is one.
inline constexpr uint8_t endOfFileMark = 0x1A;
inline constexpr int32_t endOfFileWindow = 128;

// One attempt at writing the report. Every failing file operation leaves
// its number in `failure` and work goes on with the next step, so the
// attempt always runs to its end.
struct ReportAttempt {
    Platform& platform;
    const char* path;
    ReportFailure failure;
    bool open = false;
    // Where this attempt's report begins; -1 while not known.
    int32_t startLength = -1;

    void fail(int16_t error) {
        if (error != file_error::none) {
            failure.last = error;
            if (failure.cause == noFileFailure) {
                failure.cause = error;
            }
        }
    }

    // `cutBackTo`: where a failed attempt before this one began, or -1.
    void openForAppending(int32_t cutBackTo) {
        const int16_t error = platform.openFile(path);
        if (error != file_error::none) {
            fail(error);
            return;
        }
        open = true;
        int32_t size = 0;
        if (const int16_t sizeError = platform.fileSize(size); sizeError != file_error::none) {
            fail(sizeError);
            return;
        }
        if (cutBackTo >= 0) {
            if (size > cutBackTo) {
                fail(platform.truncateFile(cutBackTo));
            }
            startLength = cutBackTo;
            return;
        }
        startLength = size;
        const int32_t windowBytes = size < endOfFileWindow ? size : endOfFileWindow;
        if (windowBytes == 0) {
            return;
        }
        uint8_t window[endOfFileWindow];
        const int32_t windowStart = size - windowBytes;
        if (const int16_t readError =
                platform.readFileAt(windowStart, window, static_cast<uint16_t>(windowBytes));
            readError != file_error::none) {
            fail(readError);
            return;
        }
        for (int32_t i = 0; i < windowBytes; ++i) {
            if (window[i] == endOfFileMark) {
                fail(platform.truncateFile(windowStart + i));
                startLength = windowStart + i;
                return;
            }
        }
    }

    void line(const Text& text) {
        if (!open) {
            fail(file_error::notOpen);
            return;
        }
        TextOf<Text::capacity + 2> bytes(text);
        bytes.append("\r\n");
        fail(platform.appendToFile(reinterpret_cast<const uint8_t*>(bytes.bytes), bytes.length));
    }

    // Closing puts the bytes on the medium; a report counts as written only
    // when that succeeded. A report that failed part-way is cut off first;
    // should that fail too, the next attempt cuts it off.
    void close() {
        if (!open) {
            return;
        }
        if (failure.failed() && startLength >= 0) {
            platform.truncateFile(startLength);
        }
        open = false;
        fail(platform.closeFile());
    }
};

void writeErrorPositions(ReportAttempt& report, const DiskRecord& disk) {
    const auto positionLine = [&](int16_t slot) {
        report.line(Text("Fehler @LBA-Pos.").append(numberItemText(disk.errorPositions[slot])));
    };
    const int64_t count = disk.errorCount;
    if (count <= errorSlots) {
        for (int16_t slot = 0; slot < count; ++slot) {
            positionLine(slot);
        }
        return;
    }
    constexpr int16_t firstGroup = errorSlots / 2;
    for (int16_t slot = 0; slot < firstGroup; ++slot) {
        positionLine(slot);
    }
    report.line("...");
    // The last five, oldest first.
    for (int16_t k = 0; k < firstGroup; ++k) {
        positionLine(static_cast<int16_t>(firstGroup + (count % 5 + k) % 5));
    }
}

// «Achtung: 12345 Sektoren von HPA verborgen, wurden nicht geloescht», or
// «... vom BIOS nicht erreicht, ...» where nothing hides them (an empty
// `kind`): `count` sectors that no run reached, if any.
void writeUnreached(ReportAttempt& report, int64_t count, const HiddenSectorsKind& kind) {
    if (count <= 0) {
        return;
    }
    const bool one = count == 1;
    Text note = Text("Achtung:").append(numberItemText(count)).append("Sektor");
    if (!one) {
        note.append("en");
    }
    if (kind.empty()) {
        note.append(" vom BIOS nicht erreicht, wurde");
    } else {
        note.append(" von ").append(kind).append(" verborgen, wurde");
    }
    if (!one) {
        note.append("n");
    }
    report.line(note.append(" nicht geloescht"));
}

void writeDiskDetails(ReportAttempt& report, const DiskRecord& disk, int16_t d) {
    report.line("");
    report.line(Text("Details Festplatte ").append(driveName(disk, d)));
    report.line(Text("Hersteller/Modell: ").append(shownModel(disk)));
    report.line(Text("Serienummer: ")
                    .append(shownSerial(disk))
                    .append("  Firmware: ")
                    .append(shownFirmware(disk)));
    report.line(Text("BIOS-Adressierung: ")
                    .append(modeText(disk))
                    .append(" C/H/S = ")
                    .append(chsText(disk)));
    report.line(Text("LBA-Groesse:")
                    .append(numberItemText(disk.sectorCount))
                    .append("Sektoren mit")
                    .append(numberItemText(disk.bytesPerSector))
                    .append("Bytes"));
    writeUnreached(report, disk.hidden.total(), hiddenSectorsKind(disk.hidden));
    writeUnreached(report, disk.beyondBios, HiddenSectorsKind());
    report.line(renderPicture(Text("Gesamtkapazitaet:######.### GB"), capacityGigabytes(disk)));
    if (disk.notErased == DiskVeto::replaced) {
        report.line("*** Nicht geloescht: Festplatte ausgetauscht");
    } else if (disk.notErased != DiskVeto::none) {
        report.line("*** Nicht geloescht: Festplatte anderweitig belegt");
    }
    report.line(Text("*** Gefundene Fehler:").append(numberItemText(disk.errorCount)));
    writeErrorPositions(report, disk);
}

void writeLines(ReportAttempt& report, const RunRecord& run, const EraseSettings& settings,
                const DiskTable& table) {
    report.line(Text("========== Beginn ").append(run.startTimestamp).append(" ========="));
    report.line(
        Text("Festplattenloeschung durchgefuehrt mit KEHRWERK.EXE ").append(programVersion));
    report.line("");
    report.line("Allgemeine Parameter:");
    report.line(Text("Anzahl Ueberschreibvorgaenge:").append(numberItemText(settings.passCount)));
    report.line(Text("davon ohne Pruefen nach Schreiben:")
                    .append(numberItemText(settings.unverifiedPasses)));
    report.line(Text("Anzahl Verifikationen pro Schreibvorgang:")
                    .append(numberItemText(settings.verifyCount)));
    // An abort, or a chosen disk not erased at all, leaves the run partial.
    if (run.outcome.aborted || chosenDiskNotErased(table)) {
        report.line("*** Festplattenloeschung nur teilweise durchgefuehrt ***");
    } else if (chosenDisksHaveErrors(table)) {
        report.line("*** Festplattenloeschung mit Fehlern durchgefuehrt ***");
    } else {
        report.line("*** Festplattenloeschung komplett durchgefuehrt ***");
    }
    if (run.outcome.aborted) {
        report.line(Text("Abbruch bei Operation: ")
                        .append(operationText(run.outcome.operation))
                        .append(" LBA-Pos.=")
                        .append(numberItemText(run.outcome.position)));
    }
    int16_t selectedDisks = 0;
    for (int16_t d = 0; d < table.diskCount; ++d) {
        if (table.records[d].selected) {
            ++selectedDisks;
            writeDiskDetails(report, table.records[d], d);
        }
    }
    report.line("");
    report.line(
        Text("Total").append(numberItemText(selectedDisks)).append("Festplatte(n) geloescht"));
    report.line(Text("=========== Ende ").append(run.endTimestamp).append(" =========="));
}
}  // namespace

ReportFailure RunReport::writeReport() {
    ReportAttempt report{platform_, path_, ReportFailure{}};
    report.openForAppending(cutBackTo_);
    writeLines(report, run_, settings_, table_);
    report.close();
    if (report.failure.failed() && report.startLength >= 0) {
        cutBackTo_ = report.startLength;
    }
    return report.failure;
}
