// What the tests do with either emulator: wait until the text screen shows
// what they expect, or until a DOS program has written a file. A session
// supplies `screen(font)`, the screen now, and `fileSize(name)`, the size of
// a file of C: or null when there is none.
"use strict";

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

class EmulatorSession {
  // Waits until `check(screen)` is true and returns that screen.
  async waitFor(font, description, check, timeoutMs = 60000) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const screen = await this.screen(font);
      if (check(screen)) return screen;
      if (Date.now() > deadline) {
        throw new Error(`timed out waiting for ${description}; the screen:\n${screen.text()}`);
      }
      await sleep(200);
    }
  }

  // Waits until a DOS program has made `name` in C:.
  async waitForFile(name, timeoutMs = 60000) {
    const deadline = Date.now() + timeoutMs;
    while ((await this.fileSize(name)) === null) {
      if (Date.now() > deadline) throw new Error(`no file ${name}`);
      await sleep(100);
    }
  }
}

module.exports = { EmulatorSession, sleep };
