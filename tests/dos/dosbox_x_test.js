// KEHRWERK.COM in DOSBox-X: four hard disk images with int 13h extensions,
// the fourth mounted read-only, and real DOS files. One boot runs the
// program four times: the start screen and the disk list (left with Esc), a
// run with the default settings over the first two disks, a run on the third
// disk aborted at its first hand-over, and a run of one pass on the fourth,
// whose writes do not stay, so that its read-back counts errors. Each ends
// with its errorlevel: 0, 0, 4 (aborted) and 3 (errors). Then the disks are
// checked, KEHRWERK.LOG is left in WORK_DIR as dos.log, and the program is
// started with too little memory, twice. A second boot starts it without a
// floating-point unit.
//
// node dosbox_x_test.js BUILD_DIR NODE_MODULES WORK_DIR
"use strict";

const assert = require("assert");
const crypto = require("crypto");
const fs = require("fs");
const path = require("path");
const { DosboxX } = require("./lib/dosbox_x");
const { startScreenRows, diskRows } = require("./lib/expected_screens");
const scenarios = require("./lib/scenarios");

const [buildDir, modules, workDir] = process.argv.slice(2);
const cylinders = 10;  // 5 MB: smaller images count as floppies
const diskBytes = cylinders * 16 * 63 * 512;
const disks = 4;

const programs = {
  "KEHRWERK.COM": fs.readFileSync(path.join(buildDir, "KEHRWERK.COM")),
  "FONTDUMP.COM": fs.readFileSync(path.join(buildDir, "tests", "dos", "FONTDUMP.COM")),
  "EATMEM.COM": fs.readFileSync(path.join(buildDir, "tests", "dos", "EATMEM.COM")),
};

// Where it cannot start, the program says why in one line and ends with a
// status other than 0, before it touches the screen or a disk. Each case is
// [commands, message]: the commands make the program's start fail.
const noFpu = [[[], "Kehrwerk: braucht einen mathematischen Koprozessor (FPU)."]];
// Other programs keep most of the memory, then nearly all of it.
const noMemory = [
  [["EATMEM.COM 500"], "Kehrwerk: nicht genug Arbeitsspeicher fuer die Musterpuffer (8 x 16 KB)."],
  [["EATMEM.COM 50"], "Kehrwerk: nicht genug Arbeitsspeicher (64 KB fuer das Programm)."],
];

function refusalCommands(cases) {
  const autoexec = [];
  cases.forEach(([commands], i) => {
    autoexec.push(...commands, "KEHRWERK.COM", `if errorlevel 1 echo failed>REFUSED${i}.TXT`);
  });
  return autoexec;
}

// After the commands of `cases` and DONE.TXT: the messages one below the
// other and each run's status.
async function expectRefusals(dosbox, cases) {
  const lines = (screen) => screen.text().split("\n").map((line) => line.trimEnd());
  const screen = await dosbox.waitFor(await dosbox.font(), "the messages",
    (s) => cases.every(([, message]) => lines(s).includes(message)));
  let previous = -1;
  for (const [i, [, message]] of cases.entries()) {
    assert.ok(await dosbox.fileSize(`REFUSED${i}.TXT`), `«${message}» came with status 0`);
    const row = lines(screen).indexOf(message);
    assert.ok(row > previous, `«${message}» is not below the message before it`);
    previous = row;
  }
}

(async () => {
  const started = Date.now();
  const images = [];
  const files = { ...programs };
  const autoexec = [];
  for (let d = 0; d < disks; d++) {
    images.push(crypto.randomBytes(diskBytes));
    files[`DISK${d}.IMG`] = images[d];
    const readOnly = d === disks - 1 ? " -ro" : "";
    autoexec.push(`imgmount ${d + 2} DISK${d}.IMG -t hdd -fs none -size 512,63,16,${cylinders}${readOnly}`);
  }
  autoexec.push(...scenarios.programRuns(4));
  // Written sectors reach the image files only when they are unmounted.
  for (let d = 0; d < disks; d++) autoexec.push(`imgmount -u ${d + 2}`);
  autoexec.push(...refusalCommands(noMemory), "echo done>DONE.TXT");

  const dosbox = await DosboxX.start(modules, files, autoexec);
  try {
    await scenarios.startScreenThenQuit(dosbox, 1, disks, [...startScreenRows(), ...diskRows(disks)]);
    await scenarios.defaultRun(dosbox, 2, disks, [0, 1]);
    await scenarios.abortAtFirstHandOver(dosbox, 3, disks, 2);
    await scenarios.runWithErrors(dosbox, 4, disks, 3);
    await dosbox.waitForFile("DONE.TXT");
    await scenarios.expectErrorlevels(dosbox, [0, 0, 4, 3]);
    await expectRefusals(dosbox, noMemory);

    // The first two disks all zeros, the third begun, the fourth, read-only,
    // as it was.
    const zeros = Buffer.alloc(diskBytes);
    for (let d = 0; d < 2; d++) {
      assert.ok((await dosbox.readFile(`DISK${d}.IMG`)).equals(zeros), `DISK${d}.IMG is not all zeros`);
    }
    const third = await dosbox.readFile("DISK2.IMG");
    assert.ok(third.subarray(0, 512).equals(Buffer.alloc(512, 0xff)), "DISK2.IMG was not begun with FFh");
    assert.ok(third.subarray(diskBytes - 512).equals(images[2].subarray(diskBytes - 512)),
      "DISK2.IMG was written to its end despite the abort");
    assert.ok((await dosbox.readFile("DISK3.IMG")).equals(images[3]), "DISK3.IMG was touched");

    fs.writeFileSync(path.join(workDir, "dos.log"), await dosbox.readFile("KEHRWERK.LOG"));
  } finally {
    await dosbox.exit();
  }

  const withoutFpu = await DosboxX.start(modules, programs,
    ["FONTDUMP.COM", ...refusalCommands(noFpu), "echo done>DONE.TXT"], ["fpu=false"]);
  try {
    await withoutFpu.waitForFile("DONE.TXT");
    await expectRefusals(withoutFpu, noFpu);
  } finally {
    await withoutFpu.exit();
  }
  console.log(`DOSBox-X: passed in ${((Date.now() - started) / 1000).toFixed(1)} s`);
})().then(() => process.exit(0), (error) => {
  console.error(`FAILED: ${error.message}`);
  process.exit(1);
});
