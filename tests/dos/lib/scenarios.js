// The runs of KEHRWERK.COM that both emulator tests make, on a session of
// either emulator. The autoexec runs FONTDUMP.COM, then the program once per
// scenario, each run after an "echo" that makes the file RUNn.TXT and
// followed by "pause", which the scenario ends with a key once it has seen
// the closing screen. A run whose errorlevel is k or more writes the file
// Rn_k.TXT for k = 1 to the highest the program gives (DOS creates each
// file, empty, in any case), so the errorlevel is the highest k whose file
// is not empty.
"use strict";

const assert = require("assert");
const { expectScreen } = require("./expected_screens");

const protocolQuestion = "Vorgang in Protokolldatei KEHRWERK.LOG speichern?";
// The errorlevels of KEHRWERK.COM: 0 complete or left, 1 not started, 3 a
// run with errors, 4 aborted, 5 the report not written.
const highestErrorlevel = 5;
const closing = "Kehrwerk-Werkzeug beendet.";

// The autoexec commands that run the program `runs` times, run n in the
// folder `folders[n]` of C: where one is given.
function programRuns(runs, folders = {}) {
  const commands = ["FONTDUMP.COM"];
  for (let run = 1; run <= runs; run++) {
    commands.push(`echo run>C:\\RUN${run}.TXT`);
    if (folders[run]) commands.push(`cd ${folders[run]}`);
    commands.push("C:\\KEHRWERK.COM");
    for (let level = 1; level <= highestErrorlevel; level++) {
      commands.push(`if errorlevel ${level} echo ${level}>C:\\R${run}_${level}.TXT`);
    }
    commands.push("pause");
    if (folders[run]) commands.push("cd \\");
  }
  return commands;
}

async function startRun(session, run, diskCount) {
  await session.waitForFile(`RUN${run}.TXT`);
  const font = await session.font();
  const lastDisk = `${(0x80 + diskCount - 1).toString(16)}h`;
  // The menu draws its values once the disk list is complete.
  await session.waitFor(font, "the menu",
    (s) => s.textAt(3 * diskCount + 11, 3, 3) === lastDisk && s.textAt(11, 44, 5) === "    1");
  return font;
}

async function expectClosingScreen(session, font) {
  const screen = await session.waitFor(font, "the closing message",
    (s) => s.textAt(1, 1, closing.length) === closing);
  expectScreen(screen, 1, [{ text: closing, attributes: [[1, 0x07]] }]);
  await session.keys("Space");
}

async function selectAndStart(session, font, disks) {
  for (const disk of disks) {
    await session.keys("Home", ...Array(4 + disk).fill("Down"), "Space");
  }
  await session.keys("Home", "Down", "Down", "Down", "Enter");
  await session.waitFor(font, "the start question", (s) => s.rowText(7).includes("Sind Sie sicher?"));
  await untilTheStartQuestionTakesKeys(session, font);
}

// The start question drops the keys of its first 300 ms on the program's
// clock, which in an emulator may run far slower than the test's: Home,
// which marks Ja and does nothing else, is typed until the mark moves.
async function untilTheStartQuestionTakesKeys(session, font) {
  for (let tries = 0; ; tries++) {
    await session.keys("Home");
    try {
      await session.waitFor(font, "Ja marked", (s) => s.textAt(7, 68, 1) === "►", 1000);
      return;
    } catch (error) {
      if (tries >= 60) throw error;
    }
  }
}

// The start screen and disk list as `rows` expects them, then Esc. The menu
// may still be drawing when the disk list is complete: the screen has a few
// seconds to come right.
async function startScreenThenQuit(session, run, diskCount, rows) {
  const font = await startRun(session, run, diskCount);
  let screen;
  try {
    screen = await session.waitFor(font, "the start screen", (s) => s.differences(1, rows).length === 0, 5000);
  } catch (error) {
    screen = await session.screen(font);
  }
  expectScreen(screen, 1, rows);
  await session.keys("Escape");
  await expectClosingScreen(session, font);
}

// The default settings over `disks`, to the end, and the report.
async function defaultRun(session, run, diskCount, disks) {
  const font = await startRun(session, run, diskCount);
  await selectAndStart(session, font, disks);
  await session.keys("J");
  const screen = await session.waitFor(font, "the end of the run",
    (s) => s.rowText(8).includes(protocolQuestion), 300000);
  expectScreen(screen, 3, [{
    text: "  Aktuelle Operation: Festplatten löschen vollständig beendet",
    attributes: [[1, 0x07], [23, 0x0b]],
  }]);
  assert.ok(screen.rowText(4).includes("100.00 %"), "the sweep bar is not full");
  assert.ok(screen.rowText(7).includes("100.00 %"), "the run bar is not full");
  await session.keys("Enter");
  await expectClosingScreen(session, font);
}

// A run on `disk` aborted with Esc at the first hand-over; then the report.
async function abortAtFirstHandOver(session, run, diskCount, disk) {
  const font = await abortedRun(session, run, diskCount, disk);
  await session.keys("Enter");
  await expectClosingScreen(session, font);
}

// A complete run of one pass on `disk`, up to the report question.
async function onePassRun(session, run, diskCount, disk) {
  const font = await startRun(session, run, diskCount);
  await session.keys("Minus", "Minus", "Minus");
  await session.waitFor(font, "one pass", (s) => s.textAt(9, 32, 5) === "    1");
  await selectAndStart(session, font, [disk]);
  await session.keys("J");
  await session.waitFor(font, "the end of the run", (s) => s.rowText(8).includes(protocolQuestion), 300000);
  return font;
}

// A complete run of one pass whose report cannot be written, because the
// report file's name is taken by a folder: the retry question with the
// error of the writes after the failed opening, the file and the cause of
// the failed opening centred below it, then Nein.
async function reportRefused(session, run, diskCount, disk) {
  const font = await onePassRun(session, run, diskCount, disk);
  await session.keys("Enter");
  const screen = await session.waitFor(font, "the retry question",
    (s) => s.rowText(8).includes("E/A-Fehler 52. Wiederholen?"));
  const cause = screen.rowText(9).trim();
  assert.ok(cause.startsWith("KEHRWERK.LOG: ") && cause.length > 14,
    `no file and cause below the retry question: ${screen.rowText(9)}`);
  assert.strictEqual(screen.rowText(9).indexOf(cause), Math.floor((80 - cause.length) / 2),
    `the cause is not centred: ${screen.rowText(9)}`);
  await session.keys("N");
  await expectClosingScreen(session, font);
}

// A run of one pass on `disk`, which counts errors; the report declined.
async function runWithErrors(session, run, diskCount, disk) {
  const font = await onePassRun(session, run, diskCount, disk);
  const screen = await session.screen(font);
  assert.ok(screen.rowText(3).includes("Festplatten löschen mit Fehlern beendet"),
    `no run with errors: ${screen.rowText(3)}`);
  await session.keys("N");
  await expectClosingScreen(session, font);
}

// Up to the protocol question of a run on `disk` aborted with Esc, typed
// ahead with the J that starts it, and Ja at the first hand-over.
async function abortedRun(session, run, diskCount, disk) {
  const font = await startRun(session, run, diskCount);
  await selectAndStart(session, font, [disk]);
  await session.keysAtOnce("J", "Escape");
  await session.waitFor(font, "the abort question",
    (s) => s.textAt(5, 24, 33) === "Löschvorgang abbrechen?  Ja ►Nein");
  await session.keys("J");
  const screen = await session.waitFor(font, "the abort text", (s) => s.rowText(8).includes(protocolQuestion));
  expectScreen(screen, 3, [{
    text: "  Aktuelle Operation: Löschoperation durch Benutzer abgebrochen",
    attributes: [[1, 0x07], [23, 0x0e]],
  }]);
  return font;
}

// Fails unless each run ended with its errorlevel: `levels` lists them from
// run 1 on.
async function expectErrorlevels(session, levels) {
  for (const [i, expected] of levels.entries()) {
    const run = i + 1;
    let level = 0;
    for (let k = 1; k <= highestErrorlevel; k++) {
      if (await session.fileSize(`R${run}_${k}.TXT`)) level = k;
    }
    assert.strictEqual(level, expected, `run ${run} ended with errorlevel ${level}, not ${expected}`);
  }
}

module.exports = {
  programRuns, expectErrorlevels, startScreenThenQuit, defaultRun, abortAtFirstHandOver, reportRefused,
  runWithErrors,
};
