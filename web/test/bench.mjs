// The playground's latency: from a key pressed in the editor to the new
// output in the page, laid out (the derive in WebAssembly, the colouring,
// the DOM update and the layout; the paint that follows is not counted), for
// a 10-field struct and a 100-variant enum under Decode, the derive that
// writes the most. Writes the two inputs into OUT_DIR, for timing
// kestrum-expand on them beside it.
//
//   node web/test/bench.mjs OUT_DIR [KEYSTROKES]
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { launch } from './browser.mjs';

const FIELD_TYPES = ['u32', 'String', 'Vec<u8>', 'Option<T>', '[u16; 4]', '(i64, bool)',
  'std::collections::BTreeMap<String, Vec<T>>', 'Box<[T]>', 'f64', 'char'];

function struct10() {
  const fields = FIELD_TYPES.map((type, i) => `    pub f${i}: ${type},\n`).join('');
  return `/// A record of ten fields.\npub struct Record<T> {\n${fields}}\n`;
}

function enum100() {
  const shapes = [(i) => `V${i}`, (i) => `V${i}(u32, T)`, (i) => `V${i} { a: u8, b: String }`];
  const variants = Array.from({ length: 100 }, (_, i) => `    ${shapes[i % 3](i)},\n`).join('');
  return `/// An enum of a hundred variants.\npub enum Op<T> {\n${variants}}\n`;
}

function percentile(sorted, p) {
  return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * p))];
}

// Types a letter after the type's name and takes it back, `count` keys in
// all, so that each key changes the output throughout; gives the sorted
// latencies (ms) from the key event's time stamp and from the page's first
// sight of it, and the page's own times of the expansion alone (ms).
async function measure(page, typeName, count) {
  await page.evaluate(() => {
    window.latencies = [];
    window.handling = [];
    const area = document.getElementById('source');
    let pressed = 0;
    let handled = 0;
    area.addEventListener('keydown', (event) => {
      pressed = event.timeStamp; // when the browser took the key
      handled = performance.now(); // when the page sees it
    });
    // Registered after the page's own listener, so it runs once the output is in.
    area.addEventListener('input', () => {
      document.getElementById('output').getBoundingClientRect(); // the layout, included
      const now = performance.now();
      window.latencies.push(now - pressed);
      window.handling.push(now - handled);
    });
  });
  await page.$eval('#source', (area, name) => {
    const offset = area.value.indexOf(name) + name.length;
    area.focus();
    area.setSelectionRange(offset, offset);
  }, typeName);
  const expansions = [];
  for (let i = 0; i < count; ++i) {
    await page.keyboard.press(i % 2 === 0 ? 'X' : 'Backspace');
    const message = await page.textContent('#message');
    const match = /in ([0-9.]+) ms/.exec(message);
    if (!match) throw new Error(`no output after a keystroke: ${message}`);
    expansions.push(Number(match[1]));
  }
  const sorted = (values) => values.sort((a, b) => a - b);
  const { latencies, handling } = await page.evaluate(() => ({ latencies: window.latencies, handling: window.handling }));
  return { latencies: sorted(latencies), handling: sorted(handling), expansions: sorted(expansions) };
}

const outDir = process.argv[2];
const count = Number(process.argv[3] ?? 400);
if (!outDir) {
  console.error('usage: node web/test/bench.mjs OUT_DIR [KEYSTROKES]');
  process.exit(64);
}
mkdirSync(outDir, { recursive: true });
const browser = await launch();
try {
  for (const [name, typeName, source] of [['struct10', 'Record', struct10()], ['enum100', 'Op', enum100()]]) {
    writeFileSync(join(outDir, `${name}.rs`), source);
    const page = await browser.open();
    await page.check('input[value="Decode"]');
    await page.fill('#source', source);
    const { latencies, handling, expansions } = await measure(page, typeName, count);
    const output = await page.textContent('#output');
    const ms = (value) => value.toFixed(2);
    console.log(`${name}: ${source.length} bytes in, ${output.length} bytes out; ` +
      `keystroke to output: median ${ms(percentile(latencies, 0.5))} ms, ` +
      `p95 ${ms(percentile(latencies, 0.95))} ms; ` +
      `from the page's keydown handler: median ${ms(percentile(handling, 0.5))} ms; ` +
      `the expansion alone: median ${ms(percentile(expansions, 0.5))} ms (${count} keystrokes)`);
    await page.close();
  }
} finally {
  await browser.close();
}
