#include "report/run_report.h"

#include "base/program_version.h"
#include "format/number_format.h"
#include "format/picture.h"
#include "operator/disk_texts.h"
#include "operator/operation_text.h"
#include "operator/sanitize_texts.h"

namespace {

// An existing file is continued at the first end-of-file mark within its
// last bytes, if there is one.
inline constexpr uint8_t endOfFileMark = 0x1A;
// Also the size of the buffer on the stack, and small enough for the uint16_t byte count of
// readFileAt.
inline constexpr int32_t endOfFileWindow = 128;

// One attempt at writing the report. Every failing file operation leaves
// its number in `failure` and work goes on with the next step, so the
// attempt always runs to its end.
struct ReportAttempt {
    ReportFiles& files;
    const char* path;
    ReportFailure failure;
    // Null while no file is open.
    ReportFile* file = nullptr;
    // Where this attempt's report begins; -1 while not known.
    int32_t startLength = -1;

    // Keeps the first error as the cause and the latest as last: 5 followed by 9 leaves cause 5
    // and last 9. A result of none changes neither, so callers pass results in unchecked.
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
        int16_t error = file_error::none;
        file = files.open(path, error);
        if (file == nullptr) {
            fail(error);
            return;
        }
        int32_t size = 0;
        if (const int16_t sizeError = file->size(size); sizeError != file_error::none) {
            fail(sizeError);
            return;
        }
        if (cutBackTo >= 0) {
            if (size > cutBackTo) {
                fail(file->truncate(cutBackTo));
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
                file->readAt(windowStart, window, static_cast<uint16_t>(windowBytes));
            readError != file_error::none) {
            fail(readError);
            return;
        }
        for (int32_t i = 0; i < windowBytes; ++i) {
            if (window[i] == endOfFileMark) {
                fail(file->truncate(windowStart + i));
                startLength = windowStart + i;
                return;
            }
        }
    }

    // The line being made: its pieces are put one after another, and
    // `end` writes it with its line end. Appending beyond its room drops
    // the excess, as every text does.
    TextOf<Text::capacity + 2> pending{};

    ReportAttempt& put(const char* bytes, std::size_t count) {
        pending.appendBytes(bytes, count);
        return *this;
    }
    template <std::size_t N>
    ReportAttempt& put(const char (&ascii)[N]) {
        return put(ascii, N - 1);
    }
    template <std::size_t N>
    ReportAttempt& put(const TextOf<N>& text) {
        return put(text.bytes, text.length);
    }
    ReportAttempt& putNumber(int64_t value) { return put(numberItemText(value)); }

    void end() {
        if (file == nullptr) {
            fail(file_error::notOpen);
        } else {
            pending.append("\r\n");
            fail(file->append(reinterpret_cast<const uint8_t*>(pending.bytes), pending.length));
        }
        pending.length = 0;
    }

    template <std::size_t N>
    void line(const char (&ascii)[N]) {
        put(ascii).end();
    }

    // Closing puts the bytes on the medium; a report counts as written only
    // when that succeeded. A report that failed part-way is cut off first;
    // should that fail too, the next attempt cuts it off.
    void close() {
        if (file == nullptr) {
            return;
        }
        if (failure.failed() && startLength >= 0) {
            file->truncate(startLength);
        }
        fail(file->close());
        file = nullptr;
    }
};

void writeErrorPositions(ReportAttempt& report, const DiskRecord& disk) {
    const auto positionLine = [&](int16_t slot) {
        report.put("Fehler @LBA-Pos.").putNumber(disk.errorPositions[slot]).end();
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
    report.put("Achtung:").putNumber(count).put("Sektor");
    if (!one) {
        report.put("en");
    }
    if (kind.empty()) {
        report.put(" vom BIOS nicht erreicht, wurde");
    } else {
        report.put(" von ").put(kind).put(" verborgen, wurde");
    }
    if (!one) {
        report.put("n");
    }
    report.put(" nicht geloescht").end();
}

// The line of the drive's own erase, where one was asked for: «Sanitize
// (Block Erase): erfolgreich, Dauer     12.3 s», or why it was not run or
// what became of it. A build without the drive's own erase writes none.
[[maybe_unused]] void writeSanitize(ReportAttempt&, const DiskSanitize<false>&) {}
[[maybe_unused]] void writeSanitize(ReportAttempt& report, const DiskSanitize<true>& sanitize) {
    const SanitizeOffer& offer = sanitize.offer;
    switch (sanitize.result) {
        case SanitizeResult::notAsked:
            return;
        case SanitizeResult::notOffered:
            report.put("*** Sanitize nicht ausgefuehrt: ");
            if (offer.bar == SanitizeBar::frozen) {
                report.put("gesperrt (frozen)");
            } else if (offer.bar == SanitizeBar::sharedDevice) {
                report.put("weitere Namespaces oder Controller");
            } else if (offer.bar == SanitizeBar::none) {
                report.put("diese Art nicht angeboten");
            } else {
                report.put("vom Laufwerk nicht angeboten");
            }
            report.end();
            return;
        case SanitizeResult::refused:
            report.put("*** Sanitize nicht ausgefuehrt: ")
                .put(sanitizeKindText(sanitize.command, sanitize.method, sanitize.resumed))
                .put(" vom Laufwerk abgelehnt")
                .end();
            return;
        case SanitizeResult::succeeded:
            report.put(sanitizeKindText(sanitize.command, sanitize.method, sanitize.resumed))
                .put(": erfolgreich, Dauer")
                .put(renderPicture(Text("#######.# s"), sanitize.seconds))
                .end();
            return;
        case SanitizeResult::failed:
            report.put("*** ")
                .put(sanitizeKindText(sanitize.command, sanitize.method, sanitize.resumed))
                .put(": FEHLGESCHLAGEN, Dauer")
                .put(renderPicture(Text("#######.# s"), sanitize.seconds))
                .end();
            report.line("*** Nicht ueberschrieben: Laufwerk verweigert Lesen und Schreiben");
            return;
    }
}

void writeDiskDetails(ReportAttempt& report, const DiskRecord& disk, int16_t d) {
    report.line("");
    report.put("Details Festplatte ").put(driveName(disk, d)).end();
    report.put("Hersteller/Modell: ").put(shownModel(disk)).end();
    report.put("Serienummer: ")
        .put(shownSerial(disk))
        .put("  Firmware: ")
        .put(shownFirmware(disk))
        .end();
    report.put("BIOS-Adressierung: ").put(modeText(disk)).put(" C/H/S = ").put(chsText(disk)).end();
    report.put("LBA-Groesse:")
        .putNumber(disk.sectorCount)
        .put("Sektoren mit")
        .putNumber(disk.bytesPerSector)
        .put("Bytes")
        .end();
    writeUnreached(report, disk.hidden.total(), hiddenSectorsKind(disk.hidden));
    writeUnreached(report, disk.beyondBios, HiddenSectorsKind());
    report.put(renderPicture(Text("Gesamtkapazitaet:######.### GB"), capacityGigabytes(disk)))
        .end();
    writeSanitize(report, disk.sanitize);
    if (disk.notErased == DiskVeto::replaced) {
        report.line("*** Nicht geloescht: Festplatte ausgetauscht");
    } else if (disk.notErased != DiskVeto::none) {
        report.line("*** Nicht geloescht: Festplatte anderweitig belegt");
    }
    report.put("*** Gefundene Fehler:").putNumber(disk.errorCount).end();
    writeErrorPositions(report, disk);
}

void writeLines(ReportAttempt& report, const RunRecord& run, const EraseSettings& settings,
                const DiskTable& table) {
    report.put("========== Beginn ").put(run.startTimestamp).put(" =========").end();
    report.put("Festplattenloeschung durchgefuehrt mit KEHRWERK.EXE ").put(programVersion).end();
    report.line("");
    report.line("Allgemeine Parameter:");
    report.put("Anzahl Ueberschreibvorgaenge:").putNumber(settings.passCount).end();
    report.put("davon ohne Pruefen nach Schreiben:").putNumber(settings.unverifiedPasses).end();
    report.put("Anzahl Verifikationen pro Schreibvorgang:").putNumber(settings.verifyCount).end();
    // An abort, or a chosen disk not erased at all, leaves the run partial.
    if (run.outcome.aborted || chosenDiskNotErased(table)) {
        report.line("*** Festplattenloeschung nur teilweise durchgefuehrt ***");
    } else if (chosenDisksHaveErrors(table)) {
        report.line("*** Festplattenloeschung mit Fehlern durchgefuehrt ***");
    } else {
        report.line("*** Festplattenloeschung komplett durchgefuehrt ***");
    }
    if (run.outcome.aborted) {
        report.put("Abbruch bei Operation: ")
            .put(operationText(run.outcome.operation))
            .put(" LBA-Pos.=")
            .putNumber(run.outcome.position)
            .end();
    }
    int16_t selectedDisks = 0;
    for (int16_t d = 0; d < table.diskCount; ++d) {
        if (table.records[d].selected) {
            ++selectedDisks;
            writeDiskDetails(report, table.records[d], d);
        }
    }
    report.line("");
    report.put("Total").putNumber(selectedDisks).put("Festplatte(n) geloescht").end();
    report.put("=========== Ende ").put(run.endTimestamp).put(" ==========").end();
}
}  // namespace

ReportFailure RunReport::writeReport() {
    ReportAttempt report{files_, path_, ReportFailure{}};
    report.openForAppending(cutBackTo_);
    writeLines(report, run_, settings_, table_);
    report.close();
    if (report.failure.failed() && report.startLength >= 0) {
        cutBackTo_ = report.startLength;
    }
    return report.failure;
}
