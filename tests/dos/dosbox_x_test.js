// KEHRWERK.COM in DOSBox-X: four hard disk images with int 13h extensions
// and real DOS files. One boot runs the program three times: the start
// screen and the disk list (left with Esc), a run with the default settings
// over the first two disks, and a run on the third disk aborted at its first
// hand-over. Then the disks and KEHRWERK.LOG are checked.
//
// node dosbox_x_test.js BUILD_DIR NODE_MODULES WORK_DIR
"use strict";

const assert = require("assert");
const crypto = require("crypto");
const fs = require("fs");
const path = require("path");
const { DosboxX } = require("./lib/dosbox_x");
const { expectScreen, startScreenRows, diskRows } = require("./lib/expected_screens");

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
  const autoexec = ["FONTDUMP.COM"];
  for (let d = 0; d < disks; d++) {
    images.push(crypto.randomBytes(diskBytes));
    files[`DISK${d}.IMG`] = images[d];
    autoexec.push(`imgmount ${d + 2} DISK${d}.IMG -t hdd -fs none -size 512,63,16,${cylinders}`);
  }
  // Each run waits at a pause until its closing screen has been checked.
  autoexec.push("echo first", "KEHRWERK.COM", "pause", "echo second", "KEHRWERK.COM", "pause",
    "echo third", "KEHRWERK.COM");
  // Written sectors reach the image files only when they are unmounted.
  for (let d = 0; d < disks; d++) autoexec.push(`imgmount -u ${d + 2}`);
  autoexec.push("echo finished");

  const dosbox = await DosboxX.start(modules, files, autoexec);
  try {
    await dosbox.waitForOutput("echo first");
    const font = await dosbox.readFile("FONT.BIN");
    assert.strictEqual(font.length, 4096, "FONTDUMP.COM wrote no font");

    // 1. The start screen and the disk list, cell by cell; Esc leaves.
    let screen = await dosbox.waitFor(font, "the menu",
      (s) => s.textAt(23, 3, 9) === "83h (F:\\)" && s.textAt(11, 44, 5) === "    1");
    expectScreen(screen, 1, [...startScreenRows(), ...diskRows(disks)]);
    await dosbox.keys("Escape");
    screen = await dosbox.waitFor(font, "the closing message",
      (s) => s.textAt(1, 1, 26) === "Kehrwerk-Werkzeug beendet.");
    expectScreen(screen, 1, [{ text: "Kehrwerk-Werkzeug beendet.", attributes: [[1, 0x07]] }]);
    await dosbox.keys("Space");

    // 2. The default settings over the first two disks, to the end.
    await dosbox.waitForOutput("echo second");
    await dosbox.waitFor(font, "the menu", (s) => s.textAt(11, 44, 5) === "    1");
    await dosbox.keys("Home", "Down", "Down", "Down", "Down", "Space", "Down", "Space");
    await dosbox.keys("Home", "Down", "Down", "Down", "Enter");
    await dosbox.waitFor(font, "the start question", (s) => s.rowText(7).includes("Sind Sie sicher?"));
    await dosbox.keys("J");
    screen = await dosbox.waitFor(font, "the end of the run",
      (s) => s.rowText(8).includes("Vorgang in Protokolldatei KEHRWERK.LOG speichern?"), 180000);
    expectScreen(screen, 3, [{
      text: "  Aktuelle Operation: Festplatten löschen vollständig beendet",
      attributes: [[1, 0x07], [23, 0x0b]],
    }]);
    assert.ok(screen.rowText(4).includes("100.00 %"), "the sweep bar is not full");
    assert.ok(screen.rowText(7).includes("100.00 %"), "the run bar is not full");
    await dosbox.keys("Enter");
    await dosbox.waitFor(font, "the closing message",
      (s) => s.textAt(1, 1, 26) === "Kehrwerk-Werkzeug beendet.");
    await dosbox.keys("Space");

    // 3. The third disk, aborted with Esc at the first hand-over: the Esc is
    // typed ahead together with the J that starts the run.
    await dosbox.waitForOutput("echo third");
    await dosbox.waitFor(font, "the menu", (s) => s.textAt(11, 44, 5) === "    1");
    await dosbox.keys("Home", "Down", "Down", "Down", "Down", "Down", "Down", "Space");
    await dosbox.keys("Home", "Down", "Down", "Down", "Enter");
    await dosbox.waitFor(font, "the start question", (s) => s.rowText(7).includes("Sind Sie sicher?"));
    await dosbox.keysAtOnce("J", "Escape");
    await dosbox.waitFor(font, "the abort question",
      (s) => s.textAt(5, 24, 33) === "Löschvorgang abbrechen?  Ja ►Nein");
    await dosbox.keys("J");
    screen = await dosbox.waitFor(font, "the abort text",
      (s) => s.rowText(8).includes("Vorgang in Protokolldatei KEHRWERK.LOG speichern?"));
    expectScreen(screen, 3, [{
      text: "  Aktuelle Operation: Löschoperation durch Benutzer abgebrochen",
      attributes: [[1, 0x07], [23, 0x0e]],
    }]);
    await dosbox.keys("Enter");
    await dosbox.waitForOutput("echo finished", 60000);

    // The disks: the first two all zeros, the third begun, the fourth as it was.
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
    console.log(`DOSBox-X: passed in ${((Date.now() - started) / 1000).toFixed(1)} s`);
  } finally {
    await dosbox.exit();
  }
})().then(() => process.exit(0), (error) => {
  console.error(`FAILED: ${error.message}`);
  process.exit(1);
});
