// The playground's latency, for a 10-field struct, a 100-variant enum and
// one of each of about 100 KB, under Decode, the derive that writes the
// most: from a key pressed in the editor to the key shown, laid out (the
// colouring, the DOM update and the layout; the paint that follows is not
// counted), and to the new output shown, laid out, which the core's worker
// sends after the key (a page that expands on the key itself shows both at
// once). Beside it, in turns, the same keys in a bare text area holding the
// same text, the floor the browser sets, and in a peer page when given
// (another build of the playground, served at PEER_URL). Each key waits for
// the output of the one before. Writes the inputs into OUT_DIR, for timing
// kestrum-expand on them beside it.
//
//   node web/test/bench.mjs OUT_DIR [KEYSTROKES] [PEER_URL]
//
// BENCH_INPUTS (say `struct100k,enum100k`) runs only the inputs it names.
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
  return enumOf(100, 'a hundred');
}

function enumOf(count, words) {
  const shapes = [(i) => `V${i}`, (i) => `V${i}(u32, T)`, (i) => `V${i} { a: u8, b: String }`];
  const variants = Array.from({ length: count }, (_, i) => `    ${shapes[i % 3](i)},\n`).join('');
  return `/// An enum of ${words} variants.\npub enum Op<T> {\n${variants}}\n`;
}

// Types of about 100 KB: a struct of 3,750 fields, an enum of 5,000 variants.
function struct100k() {
  const fields = Array.from({ length: 3750 }, (_, i) => `    pub f${i}: ${FIELD_TYPES[i % FIELD_TYPES.length]},\n`).join('');
  return `/// A record of 3,750 fields.\npub struct Record<T> {\n${fields}}\n`;
}

function enum100k() {
  return enumOf(5000, '5,000');
}

function percentile(sorted, p) {
  return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * p))];
}

// Times every key pressed in the page's text area #source: from the key
// event's time stamp to the page laid out after the input event's last
// listener, in parts (ms): up to the page's keydown handler, the browser's
// edit of the text area up to its input event, the page's handlers of that
// event, and the layout after them. The caret goes after `typeName`.
async function instrument(page, typeName) {
  await page.evaluate(() => {
    window.parts = [];
    window.outputs = []; // from the key to its output laid out, where it comes after
    const area = document.getElementById('source');
    const output = document.getElementById('output');
    new MutationObserver(() => {
      if (output.getAttribute('aria-busy') !== 'false') return;
      document.body.getBoundingClientRect();
      window.outputs.push(performance.now() - pressed);
    }).observe(output ?? area, { attributes: true, attributeFilter: ['aria-busy'] });
    let pressed = 0;
    let handled = 0;
    let edited = 0;
    area.addEventListener('keydown', (event) => {
      pressed = event.timeStamp; // when the browser took the key
      handled = performance.now(); // when the page sees it
    });
    // Captured before the page's own listener: the text area's edit is done.
    document.addEventListener('input', () => { edited = performance.now(); }, true);
    // Registered after the page's own listener, so it runs once the output is in.
    area.addEventListener('input', () => {
      const updated = performance.now();
      document.body.getBoundingClientRect(); // the layout, included
      const now = performance.now();
      window.parts.push([handled - pressed, edited - handled, updated - edited, now - updated]);
    });
  });
  await page.$eval('#source', (area, name) => {
    const offset = area.value.indexOf(name) + name.length;
    area.focus();
    area.setSelectionRange(offset, offset);
  }, typeName);
}

// Types a letter and takes it back, `count` keys in all, so that each key
// changes the output throughout. In the playground (`expanding`), gives the
// times it shows for the expansion alone (ms).
async function press(page, count, expanding) {
  const expansions = [];
  for (let i = 0; i < count; ++i) {
    await page.keyboard.press(i % 2 === 0 ? 'X' : 'Backspace');
    if (!expanding) continue;
    await page.waitForSelector('#output:not([aria-busy="true"])', { state: 'attached' });
    const message = await page.textContent('#message');
    const match = /in ([0-9.]+) ms/.exec(message);
    if (!match) throw new Error(`no output after a keystroke: ${message}`);
    expansions.push(Number(match[1]));
  }
  return expansions;
}

// The medians (ms) of the whole latency and of its parts, in the order of
// `instrument`.
// and of the output's latency (null where the output comes with the key).
async function medians(page) {
  const { parts, outputs } = await page.evaluate(() => ({ parts: window.parts, outputs: window.outputs }));
  const median = (values) => percentile(values.sort((a, b) => a - b), 0.5);
  const whole = parts.map((row) => row.reduce((sum, part) => sum + part, 0));
  return {
    whole: median(whole),
    p95: percentile(whole.sort((a, b) => a - b), 0.95),
    parts: [0, 1, 2, 3].map((index) => median(parts.map((row) => row[index]))),
    output: outputs.length ? { median: median(outputs), p95: percentile(outputs, 0.95) } : null,
  };
}

// The browser's own floor: a page holding only a text area with `source`, of
// the size and style of the playground's editor (`editor`, its page), and
// nothing of the page's listening to it.
async function bareTextArea(browser, editor, source) {
  const style = await editor.$eval('#source', (area) => {
    const { width, height } = area.getBoundingClientRect();
    const computed = getComputedStyle(area);
    return { font: computed.font, padding: computed.padding, width: `${width}px`, height: `${height}px` };
  });
  const page = await browser.blank();
  await page.setViewportSize({ width: 1280, height: 720 });
  await page.setContent('<textarea id="source" wrap="off" spellcheck="false"></textarea>');
  await page.$eval('#source', (area, { text, style }) => {
    Object.assign(area.style, style, { border: '0', tabSize: '4', whiteSpace: 'pre', resize: 'none' });
    area.value = text;
  }, { text: source, style });
  return page;
}

// The playground shown with `source` under Decode: this folder's, or the
// one at `url`.
async function playground(browser, source, url) {
  const page = await browser.open('', { url });
  await page.check('input[value="Decode"]');
  // Set at once: a browser types a long text into a text area slowly.
  await page.$eval('#source', (area, text) => {
    area.value = text;
    area.dispatchEvent(new Event('input'));
  }, source);
  await page.waitForFunction(() => /in [0-9.]+ ms/.test(document.getElementById('message').textContent) &&
    document.getElementById('output').getAttribute('aria-busy') !== 'true');
  return page;
}

const [outDir, keys = '400', peerUrl] = process.argv.slice(2);
const count = Number(keys);
if (!outDir) {
  console.error('usage: node web/test/bench.mjs OUT_DIR [KEYSTROKES] [PEER_URL]');
  process.exit(64);
}
mkdirSync(outDir, { recursive: true });
const ROUND = 50; // keys a turn: the pages take turns, so that all see the machine alike
const ms = (value) => value.toFixed(2);
const browser = await launch();
try {
  const inputs = [
    ['struct10', 'Record', struct10()], ['enum100', 'Op', enum100()],
    ['struct100k', 'Record', struct100k()], ['enum100k', 'Op', enum100k()],
  ];
  const only = process.env.BENCH_INPUTS?.split(',');
  for (const [name, typeName, source] of inputs.filter(([name]) => !only || only.includes(name))) {
    writeFileSync(join(outDir, `${name}.rs`), source);
    const page = await playground(browser, source);
    const runs = [
      { label: 'playground', page, expanding: true },
      { label: 'bare text area', page: await bareTextArea(browser, page, source), expanding: false },
    ];
    if (peerUrl) runs.push({ label: `peer ${peerUrl}`, page: await playground(browser, source, peerUrl), expanding: true });
    for (const run of runs) {
      await instrument(run.page, typeName);
      run.expansions = [];
    }
    for (let done = 0; done < count; done += ROUND) {
      for (const run of runs) {
        await run.page.bringToFront();
        run.expansions.push(...(await press(run.page, ROUND, run.expanding)));
      }
    }
    const output = await page.textContent('#output');
    console.log(`${name}: ${source.length} bytes in, ${output.length} bytes out, ${count} keys each`);
    for (const run of runs) {
      const { whole, p95, parts, output } = await medians(run.page);
      const expansion = run.expanding
        ? `; the expansion alone ${ms(percentile(run.expansions.sort((a, b) => a - b), 0.5))} ms`
        : '';
      const shown = output ? `; output shown: median ${ms(output.median)} ms, p95 ${ms(output.p95)} ms` : '';
      console.log(`  ${run.label}: key shown: median ${ms(whole)} ms, p95 ${ms(p95)} ms; ` +
        `parts (to keydown + edit + input handlers + layout) ${parts.map(ms).join(' + ')}${expansion}${shown}`);
      await run.page.close();
    }
  }
} finally {
  await browser.close();
}
