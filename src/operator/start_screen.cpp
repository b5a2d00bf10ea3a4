/*
 * Prints the fixed texts around the menu and clears the hints afterwards. drawStartScreen writes
 * line by line from the current cursor, so it must begin at the top left for its labels to meet
 * the fixed rows of the menu's counts. The other two functions place the cursor themselves.
 */
#include "operator/start_screen.h"

#include "base/program_version.h"

void drawStartScreen(Console& console) {
    setColour(console, colour::lightGrey, colour::black);
    printText(console, "Kehrwerk ");
    printText(console, programVersion);
    printText(console, cp437(" - Festplatten vollständig überschreiben"), true);
    printText(console, "", true);
    printText(console, cp437("Auswahl der Optionen mittels Pfeiltasten, Werte ändern mit +/-"),
              true);
    setColour(console, colour::lightMagenta, colour::black);
    printText(console,
              cp437("Falls die unten angezeigte Diskgrösse nicht stimmt, bitte BIOS updaten"),
              true);
    printText(console,
              cp437("oder die zu löschende(n) Festplatte(n) an moderneres Mainboard anschliessen"),
              true);
    // Empty rows: row 6 can take drawNoReportNote's text and row 7 the menu's question.
    for (int16_t row = 6; row <= 8; ++row) {
        printText(console, "", true);
    }
    setColour(console, colour::lightGrey, colour::black);
    printText(console, cp437("  Anzahl Schreibvorgänge total:"), true);
    printText(console, cp437("  davon zu Beginn ohne Prüfen:"), true);
    printText(console, "  Anzahl Verifikationen pro Schreibvorgang:", true);
    printText(console, "  ");
    // The bright background is requested through the foreground argument; the background itself is
    // plain light grey.
    setColour(console, colour::brightBackground + colour::red, colour::lightGrey);
    printText(console, " Start! ");
    moveCursor(console, 13, 3);
    setColour(console, colour::magenta, colour::black);
    printText(console,
              cp437("Disk      Modus       #Sektoren Byt./Sekt. C/H/S          Kapazität Firmware"),
              true);
}

void drawNoReportNote(Console& console) {
    constexpr int16_t noteRow = 6;
    setColour(console, colour::lightMagenta, colour::black);
    moveCursor(console, noteRow, 1);
    printText(console,
              cp437("Kein Ort für die Protokolldatei: der Vorgang wird nicht protokolliert"), true);
    setColour(console, colour::lightGrey, colour::black);
}

// showOperation writes row 3 only from column 23 on, so by itself it would leave the beginning of
// the hint standing. Row 6 is not touched, which keeps a note from drawNoReportNote.
void blankMessageRows(Console& console) {
    setColour(console, colour::lightGrey, colour::black);
    for (int16_t row = 3; row <= 5; ++row) {
        moveCursor(console, row, 1);
        printBlanks(console, screenColumns - 1);
    }
}
