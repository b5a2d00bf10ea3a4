// DOSBox 0.74 from Debian under a virtual X server: a PC whose BIOS has no
// int 13h extensions and two hard disk images, and a DOS whose drive C: is a
// folder of the build machine. Keys go to its window through xdotool;
// Ctrl+F5 makes it save a screenshot.
"use strict";

const { execFileSync, spawn } = require("child_process");
const fs = require("fs");
const path = require("path");
const { EmulatorSession, sleep } = require("./emulator_session");
const { decodePng } = require("./png");
const { TextScreen } = require("./text_screen");

const keyNames = {
  Enter: "Return", Escape: "Escape", Down: "Down", Up: "Up", Home: "Home", Space: "space",
  Minus: "minus", J: "j", N: "n",
};

function keySymbols(names) {
  return names.map((name) => {
    if (!keyNames[name]) throw new Error(`no key ${name}`);
    return keyNames[name];
  });
}

class Dosbox extends EmulatorSession {
  // Runs `autoexec` with C: on `folder`.
  static async start(folder, autoexec) {
    const session = new Dosbox();
    session.folder = folder;
    session.captures = path.join(folder, "captures");
    fs.mkdirSync(session.captures, { recursive: true });
    const conf = [
      "[sdl]", "fullscreen=false", "output=surface",
      "[dosbox]", `captures=${session.captures}`,
      "[cpu]", "cycles=max",
      "[mixer]", "nosound=true",
      "[autoexec]", `mount c ${folder}`, "c:", ...autoexec, "exit", "",
    ].join("\n");
    const confFile = path.join(folder, "dosbox.conf");
    fs.writeFileSync(confFile, conf);

    // Xvfb picks a free display and writes its number to the pipe.
    session.xvfb = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
      { stdio: ["ignore", "ignore", "ignore", "pipe"] });
    const display = await new Promise((resolve, reject) => {
      let text = "";
      session.xvfb.stdio[3].on("data", (data) => {
        text += data;
        if (text.includes("\n")) resolve(`:${text.trim()}`);
      });
      session.xvfb.on("exit", () => reject(new Error("Xvfb did not start")));
    });
    session.env = { ...process.env, DISPLAY: display, SDL_AUDIODRIVER: "dummy" };
    session.dosbox = spawn("dosbox", ["-conf", confFile], { cwd: folder, env: session.env, stdio: "ignore" });
    session.exited = new Promise((resolve) => session.dosbox.on("exit", resolve));
    try {
      session.run("search", "--sync", "--class", "dosbox");
    } catch (error) {
      await session.exit();
      throw new Error(`DOSBox showed no window: ${error.message}`);
    }
    return session;
  }

  run(...args) {
    return execFileSync("xdotool", args, { env: this.env, timeout: 30000, stdio: ["ignore", "pipe", "ignore"] })
      .toString();
  }

  // Keys to DOSBox's window, looked up for every call. A key can make the
  // window go (the last "pause" before DOSBox ends), and then the release
  // of the key finds no window; a key that was never taken shows in the
  // screens the test waits for.
  sendKeys(delayMs, symbols) {
    const window = this.windows().pop();
    if (window === undefined) throw new Error("DOSBox has no window");
    try {
      this.run("key", "--window", window, "--delay", String(delayMs), ...symbols);
    } catch (error) {
      if (this.windows().includes(window)) throw error;
    }
  }

  windows() {
    try {
      return this.run("search", "--class", "dosbox").trim().split("\n").filter((w) => w !== "");
    } catch (error) {
      return [];  // none found
    }
  }

  async screen(font) {
    const before = new Set(fs.readdirSync(this.captures));
    this.sendKeys(0, ["ctrl+F5"]);
    const deadline = Date.now() + 10000;
    for (;;) {
      const added = fs.readdirSync(this.captures).filter((name) => !before.has(name));
      if (added.length > 0) {
        const file = path.join(this.captures, added[0]);
        try {
          const screen = new TextScreen(decodePng(fs.readFileSync(file)), font);
          fs.unlinkSync(file);
          return screen;
        } catch (e) {
          // Still being written.
        }
      }
      if (Date.now() > deadline) throw new Error("DOSBox saved no screenshot");
      await sleep(50);
    }
  }

  async keys(...names) {
    this.sendKeys(80, keySymbols(names));
    await sleep(80);
  }

  // The keys in one go, so that the program finds the later ones already
  // typed when it reads the first.
  keysAtOnce(...names) {
    this.sendKeys(0, keySymbols(names));
  }

  // The emulator's font, which FONTDUMP.COM has written.
  async font() {
    if (!this.fontBytes) this.fontBytes = fs.readFileSync(path.join(this.folder, "FONT.BIN"));
    return this.fontBytes;
  }

  // The size of a file of C:, or null when there is none.
  async fileSize(name) {
    const file = path.join(this.folder, name);
    return fs.existsSync(file) ? fs.statSync(file).size : null;
  }

  // Waits for the end of the autoexec, which ends DOSBox.
  async finished(timeoutMs = 60000) {
    let timer;
    const timeout = new Promise((resolve, reject) => {
      timer = setTimeout(() => reject(new Error("DOSBox did not end")), timeoutMs);
    });
    try {
      await Promise.race([this.exited, timeout]);
    } finally {
      clearTimeout(timer);
    }
  }

  async exit() {
    if (this.dosbox.exitCode === null) this.dosbox.kill();
    this.xvfb.kill();
  }
}

module.exports = { Dosbox };
