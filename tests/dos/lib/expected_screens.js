// The screens KEHRWERK.COM shows in the emulators, as rows of text and
// attribute runs, built from the columns and colours the program lays out.
"use strict";

const assert = require("assert");

// A row made of [column, text, attribute] pieces; the cells between pieces
// are blanks in the attribute before them.
function row(...pieces) {
  let text = "";
  const attributes = [[1, 0x07]];
  for (const [column, piece, attribute] of pieces) {
    text = text.padEnd(column - 1, " ") + piece;
    attributes.push([column, attribute]);
  }
  return { text, attributes };
}

const blankRow = row();

// Rows 1 to 13 with the menu open on its first option and the defaults.
function startScreenRows() {
  return [
    row([1, "Kehrwerk V1.0 - Festplatten vollständig überschreiben", 0x07]),
    blankRow,
    row([1, "Auswahl der Optionen mittels Pfeiltasten, Werte ändern mit +/-", 0x07]),
    row([1, "Falls die unten angezeigte Diskgrösse nicht stimmt, bitte BIOS updaten", 0x0d]),
    row([1, "oder die zu löschende(n) Festplatte(n) an moderneres Mainboard anschliessen", 0x0d]),
    blankRow, blankRow, blankRow,
    row([1, "►", 0x0e], [2, " Anzahl Schreibvorgänge total:", 0x07], [32, "    4", 0x0a]),
    row([1, "  davon zu Beginn ohne Prüfen:", 0x07], [31, "    1", 0x0a]),
    row([1, "  Anzahl Verifikationen pro Schreibvorgang:", 0x07], [44, "    1", 0x0a]),
    row([3, " Start! ", 0xf4], [11, "", 0x07]),
    row([3, "Disk      Modus       #Sektoren Byt./Sekt. C/H/S          Kapazität Firmware", 0x05]),
  ];
}

// Three rows for each of `count` disks of 10 cylinders of 16 heads and 63
// sectors, unselected, as DOSBox-X's BIOS describes them (extensions version
// 01h; no identify function, which fails with AX FF00h).
function diskRows(count, { mode = "LBA01h", identity } = {}) {
  const rows = [];
  for (let d = 0; d < count; d++) {
    const drive = `${(0x80 + d).toString(16)}h (${String.fromCharCode(67 + d)}:\\)`;
    const model = identity ? identity.model : " <unbekannt; IBM-PC noetig! Code=FF00h> ";
    const serial = identity ? identity.serial : " <unbekannt>";
    const firmware = identity ? identity.firmware : "<unbek.>";
    rows.push(
      row([2, "·", 0x08],
        [3, `${drive} ${mode}          10080      512   10/16/63        0.005 GB ${firmware}`, 0x0f]),
      row([3, "Modell:", 0x05], [10, model, 0x0f], [50, " Serienr.:", 0x05], [60, serial, 0x0f]),
      blankRow);
  }
  return rows.slice(0, 12);
}

// Fails with every differing cell of the rows from `first` on.
function expectScreen(screen, first, rows) {
  const differences = screen.differences(first, rows);
  assert.deepStrictEqual(differences, [], `the screen differs:\n${differences.join("\n")}\n` +
    `the screen:\n${screen.text()}`);
}

module.exports = { row, startScreenRows, diskRows, expectScreen };
