// What the window really shows, taken from the X display with xwd and
// written as PNG. WebKit's own WebDriver screenshot repaints the page
// without its composited layers (sticky bars, the navigation rail), so it is
// no picture of the window.
import { execFile } from 'node:child_process';
import { deflateSync } from 'node:zlib';

function xwd(display) {
  return new Promise((resolve, reject) => {
    execFile('xwd', ['-root', '-silent', '-display', display], { encoding: 'buffer', maxBuffer: 64 << 20 },
      (error, stdout) => (error ? reject(error) : resolve(stdout)));
  });
}

// The parts of an XWD dump of a 24/32-bit TrueColor screen that matter here.
export function decodeXwd(data) {
  const word = (i) => (data.readUInt32BE(i * 4));
  const headerSize = word(0);
  const [format, depth, width, height] = [word(2), word(3), word(4), word(5)];
  const byteOrder = word(7);
  const bitsPerPixel = word(11);
  const bytesPerLine = word(12);
  const masks = [word(14), word(15), word(16)];
  const colours = word(19);
  // Xvfb packs a 24-bit screen into 32 or 24 bits a pixel, depending on its build.
  if (format !== 2 || (bitsPerPixel !== 32 && bitsPerPixel !== 24) || depth < 24) {
    throw new Error(`xwd: unsupported image (format ${format}, depth ${depth}, ${bitsPerPixel} bits a pixel)`);
  }
  const bytes = bitsPerPixel / 8;
  const read = byteOrder === 0
    ? (at) => data.readUIntLE(at, bytes)
    : (at) => data.readUIntBE(at, bytes);
  const shifts = masks.map((mask) => Math.log2(mask & -mask));
  const start = headerSize + colours * 12;
  const rgb = Buffer.alloc(width * height * 3);
  for (let y = 0; y < height; y += 1) {
    for (let x = 0; x < width; x += 1) {
      const pixel = read(start + y * bytesPerLine + x * bytes);
      const out = (y * width + x) * 3;
      for (let c = 0; c < 3; c += 1) rgb[out + c] = (pixel & masks[c]) >>> shifts[c];
    }
  }
  return { width, height, rgb };
}

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, body) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(body.length, 0);
  head.write(type, 4, 'ascii');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), body])), 0);
  return Buffer.concat([head, body, crc]);
}

// An RGB crop of an image as PNG bytes.
export function encodePng({ width, rgb }, rect) {
  const rows = [];
  for (let y = rect.y; y < rect.y + rect.height; y += 1) {
    rows.push(Buffer.from([0]), rgb.subarray((y * width + rect.x) * 3, (y * width + rect.x + rect.width) * 3));
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(rect.width, 0);
  header.writeUInt32BE(rect.height, 4);
  header.set([8, 2, 0, 0, 0], 8);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(Buffer.concat(rows))),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

// The given rectangle of the display, clipped to the screen, as PNG bytes.
export async function captureScreen(display, rect) {
  const image = decodeXwd(await xwd(display));
  const x = Math.max(0, Math.min(rect.x, image.width - 1));
  const y = Math.max(0, Math.min(rect.y, image.height - 1));
  const clipped = {
    x, y, width: Math.min(rect.width, image.width - x), height: Math.min(rect.height, image.height - y),
  };
  return encodePng(image, clipped);
}
