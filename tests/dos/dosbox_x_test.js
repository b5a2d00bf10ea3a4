// KEHRWERK.COM in DOSBox-X: four hard disk images with int 13h extensions
// and real DOS files. One boot runs the program three times: the start
// screen and the disk list (left with Esc), a run with the default settings
// over the first two disks, and a run on the third disk aborted at its first
// hand-over. Then the disks are checked and KEHRWERK.LOG is left in WORK_DIR
// as dos.log.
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

(async () => {
  const started = Date.now();
  const images = [];
  const files = {
    "KEHRWERK.COM": fs.readFileSync(path.join(buildDir, "KEHRWERK.COM")),
    "FONTDUMP.COM": fs.readFileSync(path.join(buildDir, "tests", "dos", "FONTDUMP.COM")),
  };
  const autoexec = [];
  for (let d = 0; d < disks; d++) {
    images.push(crypto.randomBytes(diskBytes));
    files[`DISK${d}.IMG`] = images[d];
    autoexec.push(`imgmount ${d + 2} DISK${d}.IMG -t hdd -fs none -size 512,63,16,${cylinders}`);
  }
  autoexec.push(...scenarios.programRuns(3));
  // Written sectors reach the image files only when they are unmounted.
  for (let d = 0; d < disks; d++) autoexec.push(`imgmount -u ${d + 2}`);
  autoexec.push("echo done>DONE.TXT");

  const dosbox = await DosboxX.start(modules, files, autoexec);
  try {
    await scenarios.startScreenThenQuit(dosbox, 1, disks, [...startScreenRows(), ...diskRows(disks)]);
    await scenarios.defaultRun(dosbox, 2, disks, [0, 1]);
    await scenarios.abortAtFirstHandOver(dosbox, 3, disks, 2);
    await dosbox.waitForFile("DONE.TXT");
    await scenarios.expectStatusZero(dosbox, 3);

    // The first two disks all zeros, the third begun, the fourth as it was.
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

  // Without a floating-point unit the program says so and ends with a
  // status other than 0, before it touches the screen or a disk.
  const noFpu = await DosboxX.start(modules, files, ["FONTDUMP.COM", "KEHRWERK.COM",
    "if errorlevel 1 echo failed>STATUS.TXT", "echo done>DONE.TXT"], ["fpu=false"]);
  try {
    await noFpu.waitForFile("DONE.TXT");
    assert.ok(await noFpu.fileSize("STATUS.TXT"), "without an FPU the program ended with status 0");
    const message = "Kehrwerk: braucht einen mathematischen Koprozessor (FPU).";
    await noFpu.waitFor(await noFpu.font(), "the message without an FPU",
      (screen) => screen.text().split("\n").some((line) => line.trimEnd() === message));
  } finally {
    await noFpu.exit();
  }
  console.log(`DOSBox-X: passed in ${((Date.now() - started) / 1000).toFixed(1)} s`);
})().then(() => process.exit(0), (error) => {
  console.error(`FAILED: ${error.message}`);
  process.exit(1);
});
