// The 80x25 colour text screen read back from an emulator's screenshot.
//
// Each cell is 8 (or 9) by 16 pixels. Its first eight pixel columns are
// compared with the glyph of the emulator's own 8x16 font (dumped from inside
// the emulator by FONTDUMP.COM) drawn in the cell's two colours, so a cell
// matches an expected character and attribute only when they draw exactly
// the pixels the emulator drew. The ninth column (a copy or the background)
// is not looked at.
"use strict";

const rows = 25;
const columns = 80;
const glyphHeight = 16;
const glyphWidth = 8;

// The 16 colours of the PC text palette, as RGB.
const palette = [
  [0x00, 0x00, 0x00], [0x00, 0x00, 0xaa], [0x00, 0xaa, 0x00], [0x00, 0xaa, 0xaa],
  [0xaa, 0x00, 0x00], [0xaa, 0x00, 0xaa], [0xaa, 0x55, 0x00], [0xaa, 0xaa, 0xaa],
  [0x55, 0x55, 0x55], [0x55, 0x55, 0xff], [0x55, 0xff, 0x55], [0x55, 0xff, 0xff],
  [0xff, 0x55, 0x55], [0xff, 0x55, 0xff], [0xff, 0xff, 0x55], [0xff, 0xff, 0xff],
];

// Code page 437 bytes for the characters the program shows beyond ASCII.
const cp437 = new Map([
  ["ä", 0x84], ["ö", 0x94], ["ü", 0x81], ["►", 0x10], ["√", 0xfb], ["·", 0xfa],
  ["█", 0xdb], ["▌", 0xdd],
]);

function toCp437(text) {
  return Array.from(text, (ch) => {
    if (cp437.has(ch)) return cp437.get(ch);
    const code = ch.codePointAt(0);
    if (code >= 0x80) throw new Error(`no code page 437 byte for ${ch}`);
    return code;
  });
}

function fromCp437(byte) {
  for (const [ch, b] of cp437) if (b === byte) return ch;
  return byte >= 0x20 && byte < 0x7f ? String.fromCharCode(byte) : `\\x${byte.toString(16)}`;
}

function nearestColour(r, g, b) {
  let best = 0;
  let bestDistance = Infinity;
  palette.forEach(([pr, pg, pb], i) => {
    const d = (r - pr) ** 2 + (g - pg) ** 2 + (b - pb) ** 2;
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  });
  return best;
}

class TextScreen {
  // `image`: {width, height, data} with RGBA bytes; `font`: 4096 bytes.
  constructor(image, font) {
    if (image.height % rows !== 0 || image.width % columns !== 0) {
      throw new Error(`screenshot of ${image.width}x${image.height} is no 80x25 text screen`);
    }
    this.font = font;
    this.cellWidth = image.width / columns;
    this.cellHeight = image.height / rows;
    if (this.cellHeight !== glyphHeight) throw new Error(`cells ${this.cellHeight} pixels high`);
    // Palette index of the eight glyph pixels of every cell line.
    this.pixels = new Uint8Array(rows * columns * glyphHeight * glyphWidth);
    for (let y = 0; y < image.height; y++) {
      for (let column = 0; column < columns; column++) {
        for (let x = 0; x < glyphWidth; x++) {
          const p = (y * image.width + column * this.cellWidth + x) * 4;
          const row = Math.floor(y / glyphHeight);
          const line = y % glyphHeight;
          this.pixels[this.pixelIndex(row + 1, column + 1, line, x)] = nearestColour(
            image.data[p], image.data[p + 1], image.data[p + 2]);
        }
      }
    }
  }

  pixelIndex(row, column, line, x) {
    return (((row - 1) * columns + (column - 1)) * glyphHeight + line) * glyphWidth + x;
  }

  // True when the cell shows `character` (a byte) in `attribute`
  // (foreground in the low nibble, background in the high one).
  shows(row, column, character, attribute) {
    const foreground = attribute & 0x0f;
    const background = attribute >> 4;
    for (let line = 0; line < glyphHeight; line++) {
      const bits = this.font[character * glyphHeight + line];
      for (let x = 0; x < glyphWidth; x++) {
        const colour = bits & (0x80 >> x) ? foreground : background;
        if (this.pixels[this.pixelIndex(row, column, line, x)] !== colour) return false;
      }
    }
    return true;
  }

  // The character and attribute that draw the cell, for messages and
  // waiting: the lowest character whose glyph, in the cell's two colours,
  // gives its pixels, or null.
  decode(row, column) {
    const colours = new Set();
    for (let line = 0; line < glyphHeight; line++) {
      for (let x = 0; x < glyphWidth; x++) colours.add(this.pixels[this.pixelIndex(row, column, line, x)]);
    }
    const [a, b] = [...colours];
    if (colours.size === 1) return { character: 0x20, attribute: a << 4 };
    if (colours.size > 2) return null;
    for (const [foreground, background] of [[a, b], [b, a]]) {
      let key = "";
      for (let line = 0; line < glyphHeight; line++) {
        let bits = 0;
        for (let x = 0; x < glyphWidth; x++) {
          if (this.pixels[this.pixelIndex(row, column, line, x)] === foreground) bits |= 0x80 >> x;
        }
        key += String.fromCharCode(bits);
      }
      const character = this.glyphs().get(key);
      if (character !== undefined) return { character, attribute: (background << 4) | foreground };
    }
    return null;
  }

  // The characters by their glyph's sixteen bytes.
  glyphs() {
    if (!this.glyphMap) {
      this.glyphMap = new Map();
      for (let character = 255; character >= 0; character--) {
        const bytes = this.font.subarray(character * glyphHeight, (character + 1) * glyphHeight);
        this.glyphMap.set(String.fromCharCode(...bytes), character);
      }
    }
    return this.glyphMap;
  }

  // The characters of a row as text (for waiting and messages); cells that
  // decode to nothing show as "?".
  rowText(row) {
    let text = "";
    for (let column = 1; column <= columns; column++) {
      const cell = this.decode(row, column);
      text += cell ? fromCp437(cell.character) : "?";
    }
    return text;
  }

  textAt(row, column, length) {
    return this.rowText(row).substr(column - 1, length);
  }

  // Differences from the expected cells of rows `first`..`first + expected.length - 1`:
  // `expected` holds per row {text, attributes}, with text padded to 80
  // columns with blanks and `attributes` as [[fromColumn, attribute], ...].
  differences(first, expected) {
    const found = [];
    expected.forEach(({ text, attributes }, i) => {
      const row = first + i;
      const bytes = toCp437(text.padEnd(columns, " "));
      if (bytes.length !== columns) throw new Error(`row ${row} is longer than 80 columns`);
      for (let column = 1; column <= columns; column++) {
        let attribute = 0;
        for (const [from, value] of attributes) if (column >= from) attribute = value;
        if (!this.shows(row, column, bytes[column - 1], attribute)) {
          const cell = this.decode(row, column);
          const what = cell
            ? `«${fromCp437(cell.character)}» attribute ${cell.attribute.toString(16).padStart(2, "0")}h`
            : "an unknown cell";
          found.push(`row ${row} column ${column}: expected «${fromCp437(bytes[column - 1])}» ` +
            `attribute ${attribute.toString(16).padStart(2, "0")}h, found ${what}`);
        }
      }
    });
    return found;
  }

  text() {
    const lines = [];
    for (let row = 1; row <= rows; row++) lines.push(this.rowText(row));
    return lines.join("\n");
  }
}

module.exports = { TextScreen, toCp437 };
