#include "report/run_report.h"

#include "base/program_version.h"
#include "format/number_format.h"
#include "format/picture.h"
#include "operator/disk_list.h"
#include "operator/yes_no_prompt.h"

namespace {
inline constexpr int16_t questionRow = 8;
inline constexpr int16_t failureRow = 9;
// The longest question that fits a row beside its answers.
inline constexpr int16_t longestQuestion = 70;
inline constexpr char cutMark[] = "...";
inline constexpr int16_t noFailure = -1;
inline constexpr int16_t failureToneHz = 500;
inline constexpr float failureToneTicks = 3.0f;

// An existing file is continued at the first end-of-file mark within its
// last bytes, if there is one.
inline constexpr uint8_t endOfFileMark = 0x1A;
inline constexpr int32_t endOfFileWindow = 128;

// One attempt at writing the report. Every failing file operation leaves
// its number in `errorCode` and work goes on with the next step, so the
// attempt always runs to its end.
struct ReportAttempt {
    Platform& platform;
    const char* path;
    int16_t errorCode = noFailure;
    // The failure the others followed from, such as the opening's.
    int16_t cause = noFailure;
    bool open = false;
    // Where this attempt's report begins; -1 while not known.
    int32_t startLength = -1;

    void fail(int16_t error) {
        if (error != file_error::none) {
            errorCode = error;
            if (cause == noFailure) {
                cause = error;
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
        if (errorCode != noFailure && startLength >= 0) {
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

void writeDiskDetails(ReportAttempt& report, const DiskRecord& disk, int16_t d) {
    report.line("");
    report.line(Text("Details Festplatte ")
                    .append(formatHexPadded(disk.driveNumber, 2))
                    .append("h (")
                    .append(driveLetter(d))
                    .append(":\\)"));
    report.line(Text("Hersteller/Modell: ").append(disk.modelText));
    report.line(Text("Serienummer: ")
                    .append(disk.serialText)
                    .append("  Firmware: ")
                    .append(disk.firmwareText));
    report.line(
        Text("BIOS-Adressierung: ").append(disk.modeText).append(" C/H/S = ").append(disk.chsText));
    report.line(Text("LBA-Groesse:")
                    .append(numberItemText(disk.sectorCount))
                    .append("Sektoren mit")
                    .append(numberItemText(disk.bytesPerSector))
                    .append("Bytes"));
    if (disk.hidden.total() > 0) {
        report.line(Text("Achtung:")
                        .append(numberItemText(disk.hidden.total()))
                        .append("Sektoren von ")
                        .append(hiddenSectorsKind(disk.hidden))
                        .append(" verborgen, wurden nicht geloescht"));
    }
    report.line(renderPicture(Text("Gesamtkapazitaet:######.### GB"), capacityGigabytes(disk)));
    report.line(Text("*** Gefundene Fehler:").append(numberItemText(disk.errorCount)));
    writeErrorPositions(report, disk);
}

void writeReport(ReportAttempt& report, const RunRecord& run, const EraseSettings& settings,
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
    if (run.outcome.aborted) {
        report.line("*** Festplattenloeschung nur teilweise durchgefuehrt ***");
        report.line(Text("Abbruch bei Operation: ")
                        .append(run.outcome.operation)
                        .append(" LBA-Pos.=")
                        .append(numberItemText(run.outcome.position)));
    } else if (chosenDisksHaveErrors(table)) {
        report.line("*** Festplattenloeschung mit Fehlern durchgefuehrt ***");
    } else {
        report.line("*** Festplattenloeschung komplett durchgefuehrt ***");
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

// What a file error number means, as the operator reads it.
Text causeOf(int16_t errorNumber) {
    switch (errorNumber) {
        case file_error::deviceTimeout:
            return cp437("Zeitüberschreitung am Gerät");
        case file_error::deviceFault:
            return cp437("Gerätefehler");
        case file_error::notOpen:
            return cp437("Datei nicht geöffnet");
        case file_error::ioError:
            return "Ein-/Ausgabefehler";
        case file_error::diskFull:
            return cp437("Datenträger voll");
        case file_error::tooManyFiles:
            return "zu viele Dateien offen oder Verzeichnis voll";
        case file_error::deviceUnavailable:
            return cp437("Gerät nicht verfügbar");
        case file_error::permissionDenied:
            return "Zugriff verweigert";
        case file_error::diskNotReady:
            return "Laufwerk nicht bereit";
        case file_error::mediaError:
            return cp437("Datenträgerfehler");
        case file_error::accessError:
            return "Pfad- oder Dateizugriffsfehler";
        case file_error::pathNotFound:
            return "Pfad nicht gefunden";
        default:
            return Text("Fehler").append(numberText(errorNumber));
    }
}

// The place's name, cut to at most `columns` characters.
ReportName shownName(const ReportPlace& place, int16_t columns) {
    const ReportName& name = place.shownName;
    if (name.length <= columns) {
        return name;
    }
    constexpr int16_t markLength = sizeof cutMark - 1;
    ReportName cut;
    cut.appendBytes(name.bytes, static_cast<std::size_t>(columns - markLength));
    return cut.append(cutMark);
}

// Shows the cause of a failed attempt centred on its row, or blanks the row.
void showFailureLine(Console& console, const Text& line) {
    setColour(console, colour::lightRed, colour::black);
    moveCursor(console, failureRow, 1);
    printBlanks(console, screenColumns);
    if (line.length == 0) {
        return;
    }
    const int16_t length = line.length < screenColumns ? line.length : screenColumns;
    moveCursor(console, failureRow, static_cast<int16_t>((screenColumns - length) / 2 + 1));
    printBytes(console, line.bytes, static_cast<std::size_t>(length), false);
}
}  // namespace

Text reportQuestion(const ReportPlace& place) {
    constexpr char before[] = "Vorgang in Protokolldatei ";
    constexpr char after[] = " speichern?";
    constexpr auto room =
        static_cast<int16_t>(longestQuestion - (sizeof before - 1) - (sizeof after - 1));
    return Text(before).append(shownName(place, room)).append(after);
}

Text fileFailureLine(const ReportPlace& place, int16_t errorNumber) {
    const Text cause = causeOf(errorNumber);
    const int16_t room = static_cast<int16_t>(screenColumns - 2 - cause.length);
    return Text(shownName(place, room)).append(": ").append(cause);
}

ReportOutcome offerReport(Console& console, const RunRecord& run, const EraseSettings& settings,
                          const DiskTable& table, ReportMode mode, const ReportPlace& place) {
    bool answer = true;
    if (mode == ReportMode::ask) {
        askYesNo(console, questionRow, reportQuestion(place), answer, true);
        if (!answer) {
            return ReportOutcome::declined;
        }
    }
    int32_t cutBackTo = -1;
    for (;;) {
        ReportAttempt report{console.platform, place.path};
        report.openForAppending(cutBackTo);
        writeReport(report, run, settings, table);
        report.close();
        if (report.errorCode == noFailure) {
            return ReportOutcome::written;
        }
        if (report.startLength >= 0) {
            cutBackTo = report.startLength;
        }
        playTone(console, failureToneHz, failureToneTicks);
        if (mode == ReportMode::unattended) {
            return ReportOutcome::notWritten;
        }
        showFailureLine(console, fileFailureLine(place, report.cause));
        askYesNo(console, questionRow,
                 Text("E/A-Fehler").append(numberText(report.errorCode)).append(". Wiederholen?"),
                 answer);
        // The cause would be stale once the next attempt begins.
        showFailureLine(console, Text());
        if (!answer) {
            return ReportOutcome::notWritten;
        }
    }
}
