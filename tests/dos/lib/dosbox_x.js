// DOSBox-X, compiled to WebAssembly by the npm package `emulators`, run
// inside Node: a PC with up to four hard disk images, int 13h extensions and
// a DOS whose drive C: is an in-memory folder the test fills and reads.
"use strict";

const fs = require("fs");
const path = require("path");
const { EmulatorSession, sleep } = require("./emulator_session");
const { TextScreen } = require("./text_screen");

// Key codes of the emulator's keyboard events (GLFW's numbering).
const keyCodes = {
  Enter: 257, Escape: 256, Down: 264, Up: 265, Home: 268, Tab: 258, Space: 32,
  Plus: 334, Minus: 333, J: 74, N: 78,
};

function loadEmulators(modules) {
  // The package expects a browser-like global scope.
  global.window = undefined;
  global.self = global;
  global.ImageData = class ImageData {
    constructor(data, width, height) {
      this.data = data;
      this.width = width;
      this.height = height;
    }
  };
  require(path.join(modules, "emulators"));
  const emulators = global.emulators;
  emulators.pathPrefix = path.join(modules, "emulators", "dist") + "/";
  return emulators;
}

class DosboxX extends EmulatorSession {
  // `files`: {name: Buffer}; `autoexec`: the DOS commands after C: is ready;
  // `cpu`: further settings of the processor.
  static async start(modules, files, autoexec, cpu = []) {
    const emulators = loadEmulators(modules);
    const conf = [
      "[cpu]", "cycles=max", ...cpu,
      "[dos]", "int 13 extensions=true",
      "[autoexec]", "mount c .", "c:", ...autoexec, "",
    ].join("\n");
    const entries = Object.entries(files).map(([name, contents]) => ({
      path: name,
      // A Uint8Array of its own: a small Buffer is a view of a shared pool,
      // which the emulator would take whole.
      contents: new Uint8Array(contents),
    }));
    entries.push({ dosboxConf: conf, jsdosConf: { version: "8" } });
    const session = new DosboxX();
    session.ci = await emulators.dosboxXNode(entries);
    return session;
  }

  async screen(font) {
    return new TextScreen(await this.ci.screenshot(), font);
  }

  async keys(...names) {
    for (const name of names) {
      const code = keyCodes[name];
      if (code === undefined) throw new Error(`no key ${name}`);
      this.ci.sendKeyEvent(code, true);
      await sleep(40);
      this.ci.sendKeyEvent(code, false);
      await sleep(40);
    }
  }

  // Presses and releases the keys in one go, so that the program finds the
  // later ones already typed when it reads the first.
  keysAtOnce(...names) {
    for (const name of names) {
      this.ci.sendKeyEvent(keyCodes[name], true);
      this.ci.sendKeyEvent(keyCodes[name], false);
    }
  }

  // The size of a file of C:, or null when there is none.
  async fileSize(name) {
    const root = await this.ci.fsTree();
    const node = (root.nodes || []).find((n) => n.name === name);
    return node ? node.size : null;
  }

  // A file of C:, which must exist: reading one that does not never ends.
  // The emulator's font, which FONTDUMP.COM has written.
  async font() {
    if (!this.fontBytes) this.fontBytes = await this.readFile("FONT.BIN");
    return this.fontBytes;
  }

  async readFile(name) {
    return Buffer.from(await this.ci.fsReadFile(name));
  }

  async exit() {
    await this.ci.exit();
  }
}

module.exports = { DosboxX };
