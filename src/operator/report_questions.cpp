/*
 * Asks whether a run's report is to be written, has the writer write it and handles file errors.
 * offerReport loops over attempts until one succeeds or the operator gives up; unattended it makes
 * a single attempt and asks nothing. The question stands on row 8 and the cause of a failure below
 * it on row 9. Names of report files are cut so that both texts keep their fixed parts whole.
 */
#include "operator/report_questions.h"

#include "format/number_format.h"
#include "operator/yes_no_prompt.h"

namespace {
inline constexpr int16_t questionRow = 8;
inline constexpr int16_t failureRow = 9;
// The longest question that fits a row beside its answers.
inline constexpr int16_t longestQuestion = 70;
inline constexpr char cutMark[] = "...";
inline constexpr int16_t failureToneHz = 500;
inline constexpr float failureToneTicks = 3.0f;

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
            // numberText brings its own leading blank, which separates the number from the word;
            // the retry question relies on this too.
            return Text("Fehler").append(numberText(errorNumber));
    }
}

// The place's name, cut to at most `columns` characters.
ReportName shownName(const ReportPlace& place, int16_t columns) {
    const ReportName& name = place.shownName;
    if (name.length <= columns) {
        return name;
    }
    // sizeof counts the terminating zero, so 1 is taken off to get the 3 dots.
    constexpr int16_t markLength = sizeof cutMark - 1;
    ReportName cut;
    // `columns` must be at least 3 here, because a negative difference would turn into a huge byte
    // count. The dots count towards the limit: with 33 columns, 30 bytes of the name remain.
    cut.appendBytes(name.bytes, static_cast<std::size_t>(columns - markLength));
    return cut.append(cutMark);
}

// Shows the cause of a failed attempt centred on its row, or blanks the row.
void showFailureLine(Console& console, const Text& line) {
    setColour(console, colour::lightRed, colour::black);
    moveCursor(console, failureRow, 1);
    // The whole row is blanked first, so that a shorter line leaves nothing of a longer one; an
    // empty line thus just clears the row.
    printBlanks(console, screenColumns);
    if (line.length == 0) {
        return;
    }
    const int16_t length = line.length < screenColumns ? line.length : screenColumns;
    // Columns count from 1: on 80 columns a line of 31 characters starts at (80 - 31) / 2 + 1 =
    // 25.
    moveCursor(console, failureRow, static_cast<int16_t>((screenColumns - length) / 2 + 1));
    printBytes(console, line.bytes, static_cast<std::size_t>(length), false);
}
}  // namespace

Text reportQuestion(const ReportPlace& place) {
    constexpr char before[] = "Vorgang in Protokolldatei ";
    constexpr char after[] = " speichern?";
    // The fixed words take 26 and 11 of the 70 characters, which leaves 33 for the name.
    // KEHRWERK.LOG with its 12 fits uncut.
    constexpr auto room =
        static_cast<int16_t>(longestQuestion - (sizeof before - 1) - (sizeof after - 1));
    return Text(before).append(shownName(place, room)).append(after);
}

Text fileFailureLine(const ReportPlace& place, int16_t errorNumber) {
    const Text cause = causeOf(errorNumber);
    // The 2 is for the ": " between name and cause. The cause is kept whole and the name gives
    // way.
    const int16_t room = static_cast<int16_t>(screenColumns - 2 - cause.length);
    return Text(shownName(place, room)).append(": ").append(cause);
}

ReportOutcome offerReport(Console& console, ReportWriter& writer, ReportMode mode,
                          const ReportPlace& place) {
    bool answer = true;
    if (mode == ReportMode::ask) {
        askYesNo(console, questionRow, reportQuestion(place), answer, true);
        if (!answer) {
            return ReportOutcome::declined;
        }
    }
    for (;;) {
        const ReportFailure failure = writer.writeReport();
        if (!failure.failed()) {
            return ReportOutcome::written;
        }
        // Sounds in both modes, before the unattended run gives up.
        playTone(console, failureToneHz, failureToneTicks);
        if (mode == ReportMode::unattended) {
            return ReportOutcome::notWritten;
        }
        // The row below names the first error, the question itself the last one; the two can
        // differ when one failure leads to others.
        showFailureLine(console, fileFailureLine(place, failure.cause));
        // `answer` is true whenever this point is reached, since a Nein to either question has
        // already returned.
        askYesNo(console, questionRow,
                 Text("E/A-Fehler").append(numberText(failure.last)).append(". Wiederholen?"),
                 answer);
        // The cause would be stale once the next attempt begins.
        showFailureLine(console, Text());
        if (!answer) {
            return ReportOutcome::notWritten;
        }
    }
}
