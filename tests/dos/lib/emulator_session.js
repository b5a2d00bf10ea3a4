// What the tests do with either emulator: wait until the text screen shows
// what they expect. A session supplies `screen(font)`, the screen now.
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
}

module.exports = { EmulatorSession, sleep };
