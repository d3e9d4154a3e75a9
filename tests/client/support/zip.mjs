// Builds small ZIP archives in memory for the photo tests, with switches for
// the damage a real archive can carry.
import { deflateRawSync } from 'node:zlib';

function u16(n) { const b = Buffer.alloc(2); b.writeUInt16LE(n); return b; }
function u32(n) { const b = Buffer.alloc(4); b.writeUInt32LE(n >>> 0); return b; }

// entries: [{ name, data?, method?: 0|8, flags?, descriptor?: { compressed, size },
//   size?: declared uncompressed size override, localSizes?: [compressed, size] }]
// options: { comment?, count? (override of the entry count), directoryOffset? }
export function buildZip(entries, options = {}) {
  const locals = [];
  const centrals = [];
  let offset = 0;
  for (const entry of entries) {
    const name = Buffer.from(entry.name, 'utf8');
    const raw = Buffer.from(entry.data ?? '');
    const method = entry.method ?? 0;
    const stored = method === 8 ? deflateRawSync(raw) : raw;
    const flags = (entry.flags ?? 0) | (entry.descriptor ? 0x8 : 0);
    const size = entry.size ?? raw.length;
    const [localCompressed, localSize] = entry.descriptor ? [0, 0] : (entry.localSizes ?? [stored.length, size]);
    const local = Buffer.concat([
      u32(0x04034b50), u16(20), u16(flags), u16(method), u16(0), u16(0), u32(0),
      u32(localCompressed), u32(localSize), u16(name.length), u16(0), name, stored,
      entry.descriptor
        ? Buffer.concat([u32(0x08074b50), u32(0), u32(entry.descriptor.compressed ?? stored.length),
          u32(entry.descriptor.size ?? size)])
        : Buffer.alloc(0),
    ]);
    centrals.push(Buffer.concat([
      u32(0x02014b50), u16(20), u16(20), u16(flags), u16(method), u16(0), u16(0), u32(0),
      u32(entry.compressedSize ?? stored.length), u32(size), u16(name.length), u16(0), u16(0), u16(0), u16(0),
      u32(0), u32(entry.offset ?? offset), name,
    ]));
    locals.push(local);
    offset += local.length;
  }
  const directory = Buffer.concat(centrals);
  const comment = Buffer.from(options.comment ?? '');
  const count = options.count ?? entries.length;
  const end = Buffer.concat([
    u32(0x06054b50), u16(0), u16(0), u16(Math.min(count, 0xffff)), u16(Math.min(count, 0xffff)),
    u32(directory.length), u32(options.directoryOffset ?? offset), u16(comment.length), comment,
  ]);
  return new Uint8Array(Buffer.concat([...locals, directory, end]));
}
