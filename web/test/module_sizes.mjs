// The WebAssembly module's code by part of the tree: the size of every
// function's body, summed by the namespace its name starts with, and the
// largest functions. It reads the function names of a module linked with
// --profiling-funcs (a build of its own, see docs/benchmarks.md).
//
//   node web/test/module_sizes.mjs MODULE.wasm [LARGEST]
import { readFileSync } from 'node:fs';

const [file, largest = '0'] = process.argv.slice(2);
if (!file) {
  console.error('usage: node web/test/module_sizes.mjs MODULE.wasm [LARGEST]');
  process.exit(64);
}
const bytes = readFileSync(file);
let at = 8; // past the magic number and the version

function leb() {
  let value = 0;
  let shift = 0;
  let byte;
  do {
    byte = bytes[at++];
    value += (byte & 0x7f) * 2 ** shift;
    shift += 7;
  } while (byte & 0x80);
  return value;
}

function skipName() {
  const length = leb();
  at += length;
}

// The imports section: how many functions it imports, which the function
// indices of the name section count first.
function importedFunctions() {
  let functions = 0;
  for (let count = leb(); count > 0; --count) {
    skipName(); // module
    skipName(); // field
    const kind = bytes[at++];
    if (kind === 0) { // a function: its type
      ++functions;
      leb();
    } else if (kind === 1) { // a table: its element type and limits
      ++at;
      if (leb() & 1) leb();
      leb();
    } else if (kind === 2) { // a memory: its limits
      if (leb() & 1) leb();
      leb();
    } else if (kind === 3) { // a global: its type and mutability
      at += 2;
    } else if (kind === 4) { // a tag: its attribute and type
      ++at;
      leb();
    }
  }
  return functions;
}

let imported = 0;
const bodies = [];
const names = new Map();
let data = 0;
while (at < bytes.length) {
  const id = bytes[at++];
  const size = leb();
  const end = at + size;
  if (id === 2) imported = importedFunctions();
  if (id === 10) {
    for (let count = leb(); count > 0; --count) {
      const body = leb();
      bodies.push(body);
      at += body;
    }
  }
  if (id === 11) data += size;
  if (id === 0) {
    const length = leb();
    const name = bytes.subarray(at, at + length).toString();
    at += length;
    while (name === 'name' && at < end) {
      const part = bytes[at++];
      const partEnd = leb() + at;
      if (part === 1) { // function names
        for (let count = leb(); count > 0; --count) {
          const index = leb();
          const text = leb();
          names.set(index, bytes.subarray(at, at + text).toString());
          at += text;
        }
      }
      at = partEnd;
    }
  }
  at = end;
}

const GROUPS = [
  [/format_model/, 'the format model (format_model::)'],
  [/kestrum_expand|item_check|lex_failure|rust_source/, "kestrum-expand's file reader, checks, expansion and layout"],
  [/kestrum_derive/, 'kestrum_derive::'],
  [/loomkit/, 'loomkit::'],
  [/host::/, 'host::'],
  [/^std::|^void std::|^__|^operator|^(m|c|re)alloc|^free|^mem|^str|^emscripten|^sbrk|^dl|^abort/,
    'the C++ library and the C runtime'],
  [/kestrum_web/, "the module's entry points (kestrum_web.cpp, what LTO inlined into them)"],
];
const groups = new Map();
let total = 0;
const functions = bodies.map((size, index) => {
  const name = names.get(imported + index) ?? `#${imported + index}`;
  const group = GROUPS.find(([pattern]) => pattern.test(name))?.[1] ?? 'others (lambdas, local helpers)';
  groups.set(group, (groups.get(group) ?? 0) + size);
  total += size;
  return [size, name];
});
console.log(`code: ${total} bytes in ${bodies.length} functions; data: ${data} bytes`);
for (const [group, size] of [...groups].sort((a, b) => b[1] - a[1])) {
  console.log(`${String(size).padStart(8)} ${(100 * size / total).toFixed(1).padStart(5)}%  ${group}`);
}
for (const [size, name] of functions.sort((a, b) => b[0] - a[0]).slice(0, Number(largest))) {
  console.log(`${String(size).padStart(8)}  ${name.slice(0, 120)}`);
}
