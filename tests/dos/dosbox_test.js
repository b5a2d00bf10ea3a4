// KEHRWERK.COM in DOSBox 0.74: a BIOS without int 13h extensions and two
// hard disk images, C: the folder WORK_DIR/dos of the build machine. One
// start runs the program four times: the start screen and the disk list
// (left with Esc), a run with the default settings over both disks, a run on
// the first disk aborted at its first hand-over, and a run of one pass on
// the second disk in a folder where a folder takes the report file's name.
// Each ends with its errorlevel: 0, 0, 4 (aborted) and 5 (no report). Then
// the disks are checked; the report of the middle two runs stays in
// WORK_DIR/dos as KEHRWERK.LOG (behind what the caller left there).
//
// node dosbox_test.js BUILD_DIR WORK_DIR
"use strict";

const assert = require("assert");
const crypto = require("crypto");
const fs = require("fs");
const path = require("path");
const { Dosbox } = require("./lib/dosbox");
const { startScreenRows, diskRows } = require("./lib/expected_screens");
const scenarios = require("./lib/scenarios");

const [buildDir, workDir] = process.argv.slice(2);
const cylinders = 10;
const diskBytes = cylinders * 16 * 63 * 512;
const disks = 2;

(async () => {
  const started = Date.now();
  const folder = path.join(workDir, "dos");
  fs.mkdirSync(folder, { recursive: true });
  fs.copyFileSync(path.join(buildDir, "KEHRWERK.COM"), path.join(folder, "KEHRWERK.COM"));
  fs.copyFileSync(path.join(buildDir, "tests", "dos", "FONTDUMP.COM"), path.join(folder, "FONTDUMP.COM"));
  const autoexec = [];
  for (let d = 0; d < disks; d++) {
    fs.writeFileSync(path.join(folder, `DISK${d}.IMG`), crypto.randomBytes(diskBytes));
    autoexec.push(`imgmount ${d + 2} DISK${d}.IMG -t hdd -fs none -size 512,63,16,${cylinders}`);
  }
  fs.mkdirSync(path.join(folder, "SUB", "KEHRWERK.LOG"), { recursive: true });
  autoexec.push(...scenarios.programRuns(4, { 4: "SUB" }));

  const dosbox = await Dosbox.start(folder, autoexec);
  try {
    await scenarios.startScreenThenQuit(dosbox, 1, disks,
      [...startScreenRows(), ...diskRows(disks, { mode: "OLDCHS" })]);
    await scenarios.defaultRun(dosbox, 2, disks, [0, 1]);
    await scenarios.abortAtFirstHandOver(dosbox, 3, disks, 0);
    await scenarios.reportRefused(dosbox, 4, disks, 1);
    await dosbox.finished();
    await scenarios.expectErrorlevels(dosbox, [0, 0, 4, 5]);
    assert.deepStrictEqual(fs.readdirSync(path.join(folder, "SUB", "KEHRWERK.LOG")), [],
      "something was written into the folder named like the report");

    // The first disk begun again after the abort, the second all zeros.
    const zeros = Buffer.alloc(diskBytes);
    const first = fs.readFileSync(path.join(folder, "DISK0.IMG"));
    assert.ok(first.subarray(0, 512).equals(Buffer.alloc(512, 0xff)), "DISK0.IMG was not begun with FFh");
    assert.ok(first.subarray(diskBytes - 512).equals(zeros.subarray(0, 512)),
      "DISK0.IMG was written to its end despite the abort");
    assert.ok(fs.readFileSync(path.join(folder, "DISK1.IMG")).equals(zeros), "DISK1.IMG is not all zeros");
    console.log(`DOSBox: passed in ${((Date.now() - started) / 1000).toFixed(1)} s`);
  } finally {
    await dosbox.exit();
  }
})().then(() => process.exit(0), (error) => {
  console.error(`FAILED: ${error.message}`);
  process.exit(1);
});
