// Drives the playground in a headless Chromium and checks what it shows
// against kestrum-expand run on the same input: the golden inputs of the C++
// suite under each derive, the examples, errors at their token, shared links;
// and, as a user would, that nothing typed is lost (kept input, undoable
// examples), that stale output is marked and errors announced, the editing
// keys, the keyboard alone, the output's tools, contrast in both schemes;
// and the Bytes view against kestrum-inspect on the same types and values.
//
//   KESTRUM_EXPAND=build/gcc/kestrum-expand node --test web/test/
//   (cd web && npm test)   # kestrum-expand from build/gcc or build/expand
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { get } from 'node:http';
import { fileURLToPath } from 'node:url';
import { brotliDecompressSync, gunzipSync } from 'node:zlib';

import { launch } from './browser.mjs';

const REPO = fileURLToPath(new URL('../..', import.meta.url));
const TESTDATA = `${REPO}kestrum_derive/testdata/`;
// The C++ suite's kestrum-expand, else the one scripts/test-web.sh builds.
const EXPAND = process.env.KESTRUM_EXPAND ??
  [`${REPO}build/gcc/kestrum-expand`, `${REPO}build/expand/kestrum-expand`].find(existsSync) ??
  `${REPO}build/expand/kestrum-expand`;
const DERIVES = ['Encode', 'Decode', 'BorrowDecode'];
// kestrum-inspect, beside it.
const INSPECT = process.env.KESTRUM_INSPECT ?? EXPAND.replace(/kestrum-expand$/, 'kestrum-inspect');

// What these tests run, and how to build each when it is missing:
// scripts/test-web.sh builds both.
const NEEDED = [
  [EXPAND, 'the native kestrum-expand: cmake -S . -B build/expand -DCMAKE_BUILD_TYPE=Release ' +
    '-DKESTRUM_TESTS=OFF && cmake --build build/expand --target kestrum-expand (or set KESTRUM_EXPAND)'],
  [INSPECT, 'the native kestrum-inspect: as kestrum-expand, with --target kestrum-inspect (or set KESTRUM_INSPECT)'],
  [`${REPO}web/kestrum_web.wasm`, 'the WebAssembly module: scripts/build-web.sh'],
];
const missing = NEEDED.filter(([path]) => !existsSync(path));
if (missing.length) {
  throw new Error(`missing ${missing.map(([path, what]) => `${path}, ${what}`).join('; ')}. ` +
    'scripts/test-web.sh builds them and runs these tests.');
}

// What kestrum-expand --format prints for `source`: the impls, or the error
// line as the page shows it (`LINE:COLUMN: error: MESSAGE`, `error: MESSAGE`).
function expectedFor(derive, source) {
  try {
    const text = execFileSync(EXPAND, ['--derive', derive, '--format'], {
      input: source,
      stdio: ['pipe', 'pipe', 'pipe'],
      maxBuffer: 1 << 28,
      env: { PATH: process.env.PATH }, // no CARGO_MANIFEST_DIR: no export
    });
    return { text: text.toString() };
  } catch (failure) {
    if (failure.status !== 1) throw failure;
    const lines = failure.stderr.toString().trimEnd().split('\n');
    return { message: lines.at(-1).replace(/^<stdin>:/, '') };
  }
}

// `page` once its output shows the editor's input: the core answers from
// a worker, after the key.
async function settled(page) {
  await page.waitForSelector('#output[aria-busy="false"]', { state: 'attached' });
  return page;
}

async function enter(page, derive, source) {
  await page.check(`input[name="derive"][value="${derive}"]`);
  await page.fill('#source', source);
  await settled(page);
}

// The page's answer, in the form of expectedFor.
async function shown(page) {
  await settled(page);
  if ((await page.getAttribute('#message', 'class')) === 'error') {
    return { message: await page.textContent('#message') };
  }
  return { text: await page.textContent('#output') };
}

let browser;
let page;

before(async () => {
  browser = await launch();
  page = await browser.open();
});

after(async () => {
  await browser?.close();
});

test('shows what kestrum-expand --format prints for every golden input and derive', async () => {
  const inputs = readdirSync(TESTDATA).filter((name) => name.endsWith('.rs'));
  assert.ok(inputs.length >= 10, `golden inputs in ${TESTDATA}`);
  let generated = 0;
  for (const name of inputs) {
    const source = readFileSync(TESTDATA + name, 'utf8');
    for (const derive of DERIVES) {
      const expected = expectedFor(derive, source);
      await enter(page, derive, source);
      assert.deepEqual(await shown(page), expected, `${name} with ${derive}`);
      if (expected.text) ++generated;
    }
  }
  assert.ok(generated >= inputs.length, 'most golden cases generate code');
});

test('every example expands as kestrum-expand expands it', async () => {
  const names = await page.$$eval('#examples option', (options) =>
    options.filter((option) => option.value !== '').map((option) => option.value));
  assert.ok(names.length >= 6);
  for (const value of names) {
    await page.selectOption('#examples', value);
    const derive = await page.$eval('input[name="derive"]:checked', (radio) => radio.value);
    const source = await page.inputValue('#source');
    assert.deepEqual(await shown(page), expectedFor(derive, source), `example ${value}`);
  }
});

test('keys typed into a long type keep both panes exact, the lines they redraw and those they keep', async () => {
  // More lines than the source pane puts in two of its blocks.
  const variants = Array.from({ length: 130 }, (_, i) => `    V${i}${i % 2 ? '(u32, T)' : ''},\n`).join('');
  const source = `pub enum Op<T> {\n${variants}    Bytes([u8; 4]),\n}\n`;
  await enter(page, 'Decode', source);
  // Scrolled a way down, where the output's blocks are coloured as they come into view.
  await page.$eval('#output', (output) => { output.scrollTop = 2000; });
  const edits = [
    ['Op', 'X'], // the name: a few lines far apart change, their count holds
    ['V30', '(u8)'], // a variant gains a field: lines come in the middle
    ['V7(u32, T)', '\b\b\b\b\b\b\b\b'], // a variant loses its fields: lines go
    ['V129(u32, T),', '\n    Extra { a: u8 },'], // a new last variant
    ['[u8; 4', 'N', 1], // a number typed over with a name: runs keep their count, not their colour
  ];
  for (const [after, keys, selected = 0] of edits) {
    // The caret after `after`, the `selected` characters before it selected.
    await page.$eval('#source', (area, [text, back]) => {
      const offset = area.value.indexOf(text) + text.length;
      area.focus();
      area.setSelectionRange(offset - back, offset);
    }, [after, selected]);
    for (const key of keys) await page.keyboard.press(key === '\b' ? 'Backspace' : key === '\n' ? 'Enter' : key);
    const now = await page.inputValue('#source');
    assert.deepEqual(await shown(page), expectedFor('Decode', now), `after typing ${JSON.stringify(keys)}`);
    const view = await page.$eval('#source-view', (pane) => pane.textContent);
    assert.equal(view, `${now}\n`, 'the source pane shows the text area\'s text');
    await assertDrawnAsAnew(page, now, `after typing ${JSON.stringify(keys)}`);
  }
});

test('keys show at once while the worker expands behind them, and the output catches up with the last', async () => {
  // Long enough that an expansion outlasts a key.
  const variants = Array.from({ length: 3000 }, (_, i) => `    V${i}(u32, T),\n`).join('');
  const source = `pub enum Op<T> {\n${variants}}\n`;
  await page.check('input[name="derive"][value="Decode"]');
  // Set at once: a browser types a text this long into a text area slowly.
  await page.$eval('#source', (area, text) => {
    area.value = text;
    area.dispatchEvent(new Event('input'));
    area.focus();
    area.setSelectionRange(11, 11); // after `Op`
  }, source);
  await settled(page);
  const seen = await page.evaluate(async () => {
    const area = document.getElementById('source');
    const busy = [];
    for (const letter of 'XYZ') {
      area.setRangeText(letter, area.selectionStart, area.selectionStart, 'end');
      area.dispatchEvent(new InputEvent('input', { inputType: 'insertText', data: letter }));
      // Back from the key: the source pane shows it, the output is on its way.
      busy.push([document.getElementById('source-view').textContent.slice(0, 20),
        document.getElementById('output').getAttribute('aria-busy')]);
    }
    return busy;
  });
  assert.deepEqual(seen, [
    ['pub enum OpX<T> {\n  ', 'true'],
    ['pub enum OpXY<T> {\n ', 'true'],
    ['pub enum OpXYZ<T> {\n', 'true'],
  ]);
  assert.deepEqual(await shown(page), expectedFor('Decode', source.replace('Op<', 'OpXYZ<')));
});

// The source pane's HTML and the output's coloured lines, by their number,
// the output scrolled to `scrollTop` first when given.
async function panes(page, scrollTop) {
  return page.evaluate(async (top) => {
    const output = document.getElementById('output');
    if (top !== undefined && output.scrollTop !== top) {
      const scrolled = new Promise((done) => output.addEventListener('scroll', done, { once: true }));
      output.scrollTop = top;
      await scrolled;
    }
    const lines = {};
    let number = 0;
    for (const block of output.children) {
      const coloured = block.firstChild?.nodeType === Node.ELEMENT_NODE;
      if (!coloured) number += (block.textContent.match(/\n/g) ?? []).length;
      else for (const line of block.children) lines[number++] = line.innerHTML;
    }
    // The source pane's lines, whatever blocks hold them; and each block's
    // count of lines, which sets its height off screen, against the lines it holds.
    const blocks = [...document.getElementById('source-view').children];
    const counts = blocks.map((block) => [Number(block.style.getPropertyValue('--lines')), block.childElementCount]);
    return { source: blocks.map((block) => block.innerHTML).join(''), counts, lines };
  }, scrollTop);
}

// Whether `page`'s panes show what a page that draws its input anew shows.
async function assertDrawnAsAnew(page, input, what) {
  const fresh = await browser.open();
  try {
    await enter(fresh, 'Decode', input);
    const expected = await panes(fresh, await page.$eval('#output', (output) => output.scrollTop));
    const actual = await panes(page);
    assert.equal(actual.source, expected.source, `the source pane ${what}`);
    for (const [index, [count, lines]] of actual.counts.entries()) {
      assert.ok(count === lines && lines > 0, `source block ${index} of ${count} lines holds ${lines} ${what}`);
    }
    const common = Object.keys(actual.lines).filter((number) => number in expected.lines);
    assert.ok(common.length > 10, `lines coloured in both ${what}`);
    for (const number of common) {
      assert.equal(actual.lines[number], expected.lines[number], `output line ${number} ${what}`);
    }
  } finally {
    await fresh.close();
  }
}

test('both panes scroll sideways to the end of their longest line, on screen or not', async () => {
  const long = `L${'o'.repeat(300)}ng`;
  const variants = Array.from({ length: 60 }, (_, i) => `    V${i},\n`).join('');
  const cases = [
    ['a long line on screen', `pub struct ${long} { a: u8 }\n`],
    ['a long line far below', `pub enum Op {\n${variants}    ${long}(u8),\n}\n`],
  ];
  for (const [name, source] of cases) {
    await enter(page, 'Encode', source);
    await page.$eval('#output', (output) => { output.scrollTop = 0; });
    const { needed, scrollable } = await page.$eval('#output', (output, word) => {
      const probe = document.createElement('span');
      probe.textContent = output.textContent.split('\n').find((line) => line.includes(word));
      output.append(probe); // the line's own width, laid out in the pane's font
      const needed = probe.getBoundingClientRect().width;
      probe.remove();
      return { needed, scrollable: output.scrollWidth };
    }, long);
    assert.ok(scrollable >= needed, `${name}: scrolls ${scrollable}px of a line ${needed}px wide`);
    // The editor scrolled to its end at the top: the colouring under it follows.
    const editor = await page.$eval('#source', async (area) => {
      const scrolled = new Promise((done) => area.addEventListener('scroll', done, { once: true }));
      area.scrollTop = 0;
      area.scrollLeft = area.scrollWidth;
      await scrolled;
      return { area: area.scrollLeft, view: document.getElementById('source-view').scrollLeft };
    });
    assert.ok(editor.area > 1000, `${name}: ${JSON.stringify(editor)}`);
    assert.equal(editor.view, editor.area, name);
  }
});

test('a line of more tokens than a call takes arguments is shown whole', async () => {
  const source = `pub struct S;\n// ${'1, '.repeat(10)}\n${'1,'.repeat(80000)}\n`;
  await page.check('input[name="derive"][value="Encode"]');
  // Set at once: a browser types a text this long into a text area slowly.
  const shownSource = await page.$eval('#source', (area, text) => {
    area.value = text;
    area.dispatchEvent(new Event('input'));
    return document.getElementById('source-view').textContent;
  }, source);
  assert.equal(shownSource.length, source.length + 1);
  assert.equal(shownSource, `${source}\n`);
  assert.deepEqual(await shown(page), expectedFor('Encode', source));
});

test('an error is shown with its message and marked at its token', async () => {
  const cases = [
    // [source, message, the marked token]
    [
      '/// A shape.\nenum Shape {\n    Empty,\n    Circle { #[kestrum(skip)] r: f32 },\n}\n',
      '4:24: error: Unknown field attribute',
      'skip',
    ],
    // Columns count characters: the marker lands on the token after text
    // of several bytes and of two UTF-16 units per character.
    [
      'struct S { /* é😀 */ #[kestrum(nope)] a: u8 }',
      '1:31: error: Unknown field attribute',
      'nope',
    ],
    ['#[kestrum(crate = 5)]\nstruct S;', '1:19: error: Should be a literal str', '5'],
    // A value that lexes but is no path: refused at the string, not shown as success.
    [
      '#[kestrum(crate = "a b c")]\nstruct S;',
      '1:19: error: `crate` should be a path, such as "::kestrum"',
      '"a b c"',
    ],
    // A message with quotes and backslashes, about a literal with control
    // characters.
    [
      '#[kestrum(crate = "a {\t\u0001")]\nstruct S;',
      '1:19: error: Invalid code passed to `StreamBuilder::push_parsed`: ' +
        'PushParseError { error: LexError, code: "a {\\t\\u{1}" }',
      '"a {\t\u0001"',
    ],
  ];
  for (const [source, message, token] of cases) {
    await enter(page, 'Encode', source);
    assert.equal(await (await settled(page)).textContent('#message'), message);
    assert.deepEqual(await shown(page), expectedFor('Encode', source));
    await assertMarked(page, message, token);
    // The derive's own message: no note that the compiler refused the text.
    assert.equal(await (await settled(page)).isVisible('#message-note'), false);
  }
});

// That the page marks the error of `message` at `token` (the start of the
// marked text, for a token over several lines), with its line in the
// gutter, and that its position, clicked, puts the caret there.
async function assertMarked(page, message, token) {
  const [line, column] = message.split(':').map(Number);
  const marked = await page.$$eval('#source-view mark.error-mark', (marks) => marks.map((mark) => mark.textContent).join(''));
  assert.ok(marked.startsWith(token), `${message}: marked ${JSON.stringify(marked)}, not ${token}`);
  assert.equal(await (await settled(page)).textContent('#gutter .error-line'), String(line));
  assert.ok(await page.getAttribute('#output-pane', 'class').then((names) => names.split(' ').includes('stale')));
  await page.click('#message button.at');
  const caret = await page.$eval('#source', (area) => {
    const before = area.value.slice(0, area.selectionStart).split('\n');
    return { focused: document.activeElement === area, line: before.length, column: [...before.at(-1)].length + 1 };
  });
  assert.deepEqual(caret, { focused: true, line, column }, message);
}

test('text the compiler refuses is placed and put in plain words, as kestrum-expand puts it', async () => {
  const cases = [
    // [source, message, the marked token]
    ['struct S {\n    a: u8,\n', '1:10: error: unclosed delimiter: this `{` is never closed', '{'],
    [
      'enum E {\n    A { x: u8 },\n    B(u16,\n}\n',
      '3:6: error: unclosed delimiter: this `(` is not closed before the `}` at 4:1',
      '(',
    ],
    ['struct S { a: u8 ) }', '1:18: error: unexpected closing delimiter: no `(` is open for this `)`', ')'],
    ['#[kestrum(crate = "::k)]\nstruct S;\n', '1:19: error: unterminated string: no `"` closes it', '"::k)]'],
    ["struct S { a: [u8; '\\q'] }", '1:21: error: invalid escape `\\q`', "'\\q'"],
    ['struct S { a: u8 € }', '1:18: error: unknown start of token: `€` (U+20AC)', '€'],
    [
      'pub struct A<T { a: T }',
      '1:16: error: expected `,`, `:`, `=` or `>`, found `{`: the `<` at 1:13 is never closed',
      '{',
    ],
    ['struct S {\n    a u8,\n}', '2:7: error: expected `:` after the field `a`, found `u8`', 'u8'],
    ['fn f() {}', '1:1: error: `derive` may only be applied to a struct, an enum or a union, not to `fn`', 'fn'],
  ];
  for (const [source, message, token] of cases) {
    await enter(page, 'Decode', source);
    assert.equal(await (await settled(page)).textContent('#message'), message);
    assert.deepEqual(await shown(page), expectedFor('Decode', source));
    await assertMarked(page, message, token);
    assert.equal(await (await settled(page)).isVisible('#message-note'), true, source);
  }
  // An empty editor: placed at its start, in plain words.
  await enter(page, 'Encode', '');
  assert.equal(await (await settled(page)).textContent('#message'),
    '1:1: error: the input is empty: a derive takes the definition of a struct, an enum or a union');
  assert.deepEqual(await shown(page), expectedFor('Encode', ''));
});

test('a lone surrogate reaches the core as U+FFFD, every offset where it was', async () => {
  // As an IME, a drop or a clipboard can put it in the editor; built in the
  // page, since the driver's messages would mend it on their way.
  const cases = [
    // [the text, its lone unit at `@`, whether the core refuses it there]
    ['pub struct A@ { x: u8 }', 0xd800, true],
    ['pub struct A { x: u8 @ }', 0xdc00, true],
    ['pub struct A { x: u8 } // @', 0xdbff, false],
  ];
  for (const [text, unit, refused] of cases) {
    await page.check('input[name="derive"][value="Encode"]');
    await page.$eval('#source', (area, [template, code]) => {
      area.value = template.replace('@', String.fromCharCode(code));
      area.dispatchEvent(new Event('input'));
    }, [text, unit]);
    const mended = text.replace('@', '\ufffd');
    assert.deepEqual(await shown(page), expectedFor('Encode', mended), text);
    // The editor keeps its own text, the unit marked where the core saw U+FFFD.
    if (refused) await assertMarked(page, await (await settled(page)).textContent('#message'), String.fromCharCode(unit));
  }
});

test('an error leaves the last good output in place, greyed under a banner that names it, and is announced', async () => {
  const opened = await freshPage();
  try {
    await opened.selectOption('#examples', { label: 'Attribute: with_serde' });
    const good = await (await settled(opened)).textContent('#output');
    assert.equal(await (await settled(opened)).isVisible('#stale'), false);
    // Delete the closing brace.
    await opened.$eval('#source', (area) => {
      const brace = area.value.lastIndexOf('}');
      area.focus();
      area.setSelectionRange(brace + 1, brace + 1);
    });
    await opened.keyboard.press('Backspace');
    assert.equal(await (await settled(opened)).textContent('#output'), good);
    const banner = 'Out of date: the last good output, for Event with Encode. Your type has an error since; fix it to update the output.';
    assert.equal(await (await settled(opened)).textContent('#stale'), banner);
    assert.equal(await (await settled(opened)).isVisible('#stale'), true);
    // Greyed as a whole: every token of the output in the one grey of the pane's text.
    const greys = await opened.$$eval('#output, #output span', (nodes) => [...new Set(nodes.map((node) => getComputedStyle(node).color))]);
    assert.equal(greys.length, 1, `the stale output's colours: ${greys}`);
    const paneColours = await opened.$eval('#output-pane', (pane) => getComputedStyle(pane).backgroundColor);
    assert.notEqual(paneColours, await opened.$eval('#editor', (pane) => getComputedStyle(pane).backgroundColor));
    // The output pane's name and description, as a screen reader has them.
    const region = opened.getByRole('region', { name: 'What the derive writes' });
    assert.equal(await region.getAttribute('aria-describedby'), 'stale');
    // Once typing pauses, the live region says what went wrong, once.
    await opened.waitForFunction(() => document.getElementById('announcer').textContent !== '');
    assert.equal(await opened.textContent('#announcer'),
      'Error at line 2, column 18: unclosed delimiter: this `{` is never closed. The output pane shows the last good output.');
    assert.equal(await opened.getAttribute('#announcer', 'aria-live'), 'polite');

    // Another type, with an error too, and another derive: the banner still
    // names the output shown, Event's under Encode.
    await enter(opened, 'Decode', 'pub struct User { pub a: u8');
    assert.equal(await (await settled(opened)).textContent('#stale'), banner);
    assert.equal(await (await settled(opened)).textContent('#output'), good);
    // Fixed: the output is the new type's, the banner goes, and that is said.
    await opened.press('#source', 'End');
    await opened.keyboard.type(' }');
    assert.deepEqual(await shown(opened), expectedFor('Decode', 'pub struct User { pub a: u8 }'));
    assert.equal(await (await settled(opened)).isVisible('#stale'), false);
    await opened.waitForFunction(() => document.getElementById('announcer').textContent.startsWith('The input'));
    assert.equal(await opened.textContent('#announcer'), 'The input expands again: the output is up to date.');
  } finally {
    await opened.close();
  }
  // A link to a broken type: no output yet, and the banner says so.
  const broken = await freshPage(`#${new URLSearchParams({ derive: 'Encode', source: 'struct S {' })}`);
  try {
    assert.equal(await (await settled(broken)).textContent('#stale'),
      'No output yet: your type has an error; fix it to see what the derive writes.');
    assert.equal(await (await settled(broken)).textContent('#output'), '');
  } finally {
    await broken.close();
  }
});

// A page of its own, with nothing kept from the pages before it.
const freshPage = (hash = '', options = {}) => browser.open(hash, { ...options, alone: true });

const selectedExample = (page) => page.$eval('#examples', (list) => list.selectedOptions[0].textContent);

test('picking an example can be undone, by Ctrl+Z or the notice, and the list shows the example loaded', async () => {
  const own = 'pub struct Mine {\n    pub a: u8,\n}\n';
  const example = 'A generic enum with explicit discriminants';
  await enter(page, 'BorrowDecode', own);
  assert.equal(await selectedExample(page), 'Your own type');

  await page.selectOption('#examples', { label: example });
  assert.match(await page.inputValue('#source'), /pub enum Command<T>/);
  assert.equal(await page.isChecked('input[value="Decode"]'), true);
  assert.equal(await selectedExample(page), example);
  assert.equal(await page.textContent('#notice-text'), `Showing the example “${example}”.`);
  assert.equal(await page.textContent('#undo-replace'), 'Undo');
  // One Ctrl+Z in the editor brings back the text, and the derive with it.
  await page.click('#source');
  await page.keyboard.press('Control+z');
  assert.equal(await page.inputValue('#source'), own);
  assert.equal(await page.isChecked('input[value="BorrowDecode"]'), true);
  assert.equal(await selectedExample(page), 'Your own type');
  assert.equal(await page.isVisible('#notice'), false);
  assert.deepEqual(await shown(page), expectedFor('BorrowDecode', own));
  // Redone, the example comes back under its own derive.
  for (const redo of ['Control+Shift+z', 'Control+y']) {
    await page.keyboard.press(redo);
    assert.match(await page.inputValue('#source'), /pub enum Command<T>/, redo);
    assert.equal(await page.isChecked('input[value="Decode"]'), true, redo);
    assert.deepEqual(await shown(page), expectedFor('Decode', await page.inputValue('#source')), redo);
    await page.keyboard.press('Control+z');
    assert.equal(await page.inputValue('#source'), own);
    assert.equal(await page.isChecked('input[value="BorrowDecode"]'), true);
  }

  // Arrow keys on the list step through the examples, each loaded and
  // shown in the list; the notice's Undo then brings back the type from
  // before the first.
  await page.focus('#examples');
  const names = await page.$$eval('#examples option:not([disabled])', (options) => options.map((option) => option.textContent));
  for (const name of names.slice(0, 3)) {
    await page.keyboard.press('ArrowDown');
    assert.equal(await selectedExample(page), name);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'examples');
    const derive = await page.$eval('input[name="derive"]:checked', (radio) => radio.value);
    assert.deepEqual(await shown(page), expectedFor(derive, await page.inputValue('#source')), name);
  }
  await page.click('#undo-replace');
  assert.equal(await page.inputValue('#source'), own);
  assert.equal(await page.isChecked('input[value="BorrowDecode"]'), true);
  assert.equal(await page.isVisible('#notice'), false);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'source');
});

test('Ctrl+Z takes typing back a word at a time, Ctrl+Shift+Z and Ctrl+Y put it back', async () => {
  const opened = await freshPage();
  try {
    const value = () => opened.inputValue('#source');
    await opened.fill('#source', '');
    // Typed as a person types, the panes redrawn between the keys.
    await opened.keyboard.type('struct A { x: u8 }', { delay: 15 });
    for (const expected of ['struct A { x: u8 ', 'struct A { x: ', 'struct A { ']) {
      await opened.keyboard.press('Control+z');
      assert.equal(await value(), expected);
    }
    await opened.keyboard.press('Control+Shift+z');
    assert.equal(await value(), 'struct A { x: ');
    // Backspaces run on as typing does; an edit after an undo drops the redo.
    await opened.keyboard.press('Backspace');
    await opened.keyboard.press('Backspace');
    await opened.keyboard.press('Control+y');
    assert.equal(await value(), 'struct A { x');
    await opened.keyboard.press('Control+z');
    assert.equal(await value(), 'struct A { x: ');
    await opened.keyboard.press('Control+y');
    assert.equal(await value(), 'struct A { x');
    await opened.keyboard.type(' u8 }');
    assert.deepEqual(await shown(opened), expectedFor('Encode', 'struct A { x u8 }'));
    // The caret stays where the step was taken back, for typing to go on.
    await opened.keyboard.press('Control+z');
    await opened.keyboard.type('!');
    assert.equal(await value(), 'struct A { x u8 !');
  } finally {
    await opened.close();
  }
});

test('the input and derive are kept across a reload, served and from a file; a shared link wins and offers them back', async () => {
  const source = '/// Kept.\npub struct Kept<\'a> { pub name: &\'a str }\n';
  const context = await browser.newContext(); // storage of this test's pages only
  for (const fromFile of [false, true]) {
    const opened = await browser.open('', { fromFile, context });
    try {
      await enter(opened, 'BorrowDecode', source);
      await opened.reload();
      await opened.waitForSelector('body[data-ready="true"]');
      assert.equal(await opened.inputValue('#source'), source, fromFile ? 'from a file' : 'served');
      assert.equal(await opened.isChecked('input[value="BorrowDecode"]'), true);
      assert.deepEqual(await shown(opened), expectedFor('BorrowDecode', source));
    } finally {
      await opened.close();
    }
  }
  const shared = 'pub struct Shared(u8);\n';
  const linked = await browser.open(`#${new URLSearchParams({ derive: 'Encode', source: shared })}`, { context });
  try {
    assert.equal(await linked.inputValue('#source'), shared);
    assert.equal(await linked.isChecked('input[value="Encode"]'), true);
    assert.equal(await linked.textContent('#notice-text'), 'Showing the type from the link; yours is kept.');
    await linked.click('#undo-replace');
    assert.equal(await linked.inputValue('#source'), source);
    assert.equal(await linked.isChecked('input[value="BorrowDecode"]'), true);
  } finally {
    await context.close();
  }
});

// Opens the page in `context` and gives what its output pane showed at each
// change of its `data-output` mark ([mark, output]), once the core answered.
async function outputsOfVisit(context, address) {
  const opened = await context.newPage();
  opened.on('pageerror', (error) => browser.problems.push(String(error)));
  await opened.addInitScript(() => {
    window.seenOutputs = [];
    new MutationObserver(() => {
      window.seenOutputs.push([document.body.dataset.output, document.getElementById('output').textContent]);
    }).observe(document, { attributes: true, subtree: true, attributeFilter: ['data-output'] });
  });
  await opened.goto(address);
  await opened.waitForSelector('body[data-ready="true"]');
  const seen = await opened.evaluate(() => window.seenOutputs);
  return { opened, seen };
}

test('a first visit shows the build\'s output of the first example until the worker answers, never a link\'s or a kept input\'s', async () => {
  const example = await page.evaluate(() => kestrumExamples[0]);
  const expected = expectedFor(example.derive, example.source);
  for (const origin of [browser.origin, browser.folder]) {
    const context = await browser.newContext();
    try {
      const { opened, seen } = await outputsOfVisit(context, `${origin}/index.html`);
      assert.deepEqual(seen, [['prerendered', expected.text], ['core', expected.text]], origin);
      // Typed into, then back: the page's own answers from now on.
      await enter(opened, 'Decode', example.source);
      await enter(opened, example.derive, example.source);
      assert.deepEqual(await shown(opened), expected);
      await opened.waitForFunction(() => localStorage.getItem('kestrum-playground:input') !== null);
      // The same example from a link, and kept from this visit: the core's answer only.
      const link = `${origin}/index.html#${new URLSearchParams({ derive: example.derive, source: example.source })}`;
      for (const address of [link, `${origin}/index.html`]) {
        const again = await outputsOfVisit(context, address);
        assert.deepEqual(again.seen, [['core', expected.text]], address);
        await again.opened.close();
      }
    } finally {
      await context.close();
    }
  }
});

test('editing keys: Tab and Shift+Tab indent and outdent the selected lines, Enter keeps the indentation', async () => {
  const opened = await freshPage();
  try {
    const value = () => opened.inputValue('#source');
    const select = (from, to) => opened.$eval('#source', (area, [a, b]) => {
      area.focus();
      area.setSelectionRange(area.value.indexOf(a), area.value.indexOf(b) + b.length);
    }, [from, to]);
    await opened.fill('#source', 'struct S {\n    a: u8,\n    b: u16,\n}\n');
    await select('a:', 'b:');
    await opened.keyboard.press('Tab');
    assert.equal(await value(), 'struct S {\n        a: u8,\n        b: u16,\n}\n');
    assert.equal(await opened.$eval('#source', (area) => area.value.slice(area.selectionStart, area.selectionEnd)), 'a: u8,\n        b:');
    for (const expected of ['    a', 'a', 'a']) { // the last: nothing left to take away
      await opened.keyboard.press('Shift+Tab');
      assert.equal(await value(), `struct S {\n${expected}: u8,\n${expected.replace('a', 'b')}: u16,\n}\n`);
    }
    // Each change is one step of the editor's undo.
    await opened.keyboard.press('Control+z');
    assert.equal(await value(), 'struct S {\n    a: u8,\n    b: u16,\n}\n');
    // Tab at a caret: to the next stop.
    await opened.$eval('#source', (area) => area.setSelectionRange(area.value.indexOf('u8'), area.value.indexOf('u8')));
    await opened.keyboard.press('Tab');
    assert.equal(await value(), 'struct S {\n    a:  u8,\n    b: u16,\n}\n');
    // Enter: the line's indentation, one stop more after an opening brace,
    // whose closing one goes on a line of its own.
    await opened.fill('#source', 'struct S {}');
    await opened.$eval('#source', (area) => area.setSelectionRange(10, 10));
    await opened.keyboard.press('Enter');
    await opened.keyboard.type('a: u8,');
    await opened.keyboard.press('Enter');
    await opened.keyboard.type('b: u16,');
    assert.equal(await value(), 'struct S {\n    a: u8,\n    b: u16,\n}');
    assert.deepEqual(await shown(opened), expectedFor('Encode', await value()));
  } finally {
    await opened.close();
  }
});

// What has the focus: an element's id, or the value of a radio button.
const focusedOn = (page) => page.evaluate(() => {
  const element = document.activeElement;
  return element.id || element.value || element.tagName;
});

test('the page works by keyboard alone, with a visible way out of the editor and a ring on whatever has the focus', async () => {
  const opened = await freshPage();
  try {
    const hint = await opened.textContent('#editor-keys');
    assert.match(hint.replace(/\s+/g, ' '), /Esc then Tab leaves the editor/);
    assert.equal(await opened.isVisible('#editor-keys'), true);
    // Tab from the top: the derive (arrows choose it), the examples
    // (arrows load them), the link, the notice's Undo, the editor.
    await opened.keyboard.press('Tab');
    assert.equal(await focusedOn(opened), 'Encode');
    await opened.keyboard.press('ArrowRight');
    assert.equal(await opened.isChecked('input[value="Decode"]'), true);
    await opened.keyboard.press('Tab');
    assert.equal(await focusedOn(opened), 'examples');
    await opened.keyboard.press('ArrowDown');
    assert.equal(await selectedExample(opened), 'A generic enum with explicit discriminants');
    for (const next of ['copy-link', 'undo-replace', 'source']) {
      await opened.keyboard.press('Tab');
      assert.equal(await focusedOn(opened), next);
    }
    // In the editor, Tab indents; Escape, then Tab, leaves it, forwards or back.
    await opened.keyboard.press('Tab');
    assert.equal(await focusedOn(opened), 'source');
    await opened.keyboard.press('Escape');
    await opened.keyboard.press('Tab');
    assert.equal(await focusedOn(opened), 'copy-output');
    await opened.keyboard.press('Tab');
    assert.equal(await focusedOn(opened), 'output');
    await opened.keyboard.press('Shift+Tab');
    await opened.keyboard.press('Shift+Tab');
    assert.equal(await focusedOn(opened), 'source');
    // The Tab above was typed into the editor: the example is now the
    // user's text, and the notice that offered to undo it is gone.
    assert.equal(await opened.isVisible('#notice'), false);
    await opened.keyboard.press('Escape');
    await opened.keyboard.press('Shift+Tab');
    assert.equal(await focusedOn(opened), 'copy-link');

    // A focus ring, of the accent's colour, on the editor's pane and the
    // controls as the keyboard reaches them.
    for (const [target, ringed] of [['#source', '#editor'], ['#examples', '#examples'], ['#copy-output', '#copy-output'], ['#output', '#output']]) {
      await opened.focus(target);
      const ring = await opened.$eval(ringed, (element) => {
        const style = getComputedStyle(element);
        return { style: style.outlineStyle, width: parseFloat(style.outlineWidth), colour: style.outlineColor };
      });
      assert.equal(ring.style, 'solid', target);
      assert.ok(ring.width >= 2, target);
      assert.ok(await contrastWithPage(opened, ring.colour) >= 3, `${target}'s ring: ${ring.colour}`);
    }
  } finally {
    await opened.close();
  }
});

test('the output: line numbers, a copy button, and Ctrl+A that selects the output only', async () => {
  await browser.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: browser.origin });
  const source = readFileSync(`${TESTDATA}shape.rs`, 'utf8');
  await enter(page, 'Decode', source);
  const output = await (await settled(page)).textContent('#output');
  const lines = output.match(/[^\n]*\n|[^\n]+$/g).length;
  assert.equal(await (await settled(page)).textContent('#output-gutter'),
    Array.from({ length: lines }, (_, index) => `${index + 1}\n`).join(''));
  // Numbered down the pane as it scrolls.
  await page.$eval('#output', (pane) => { pane.scrollTop = 200; });
  await page.waitForFunction(() => document.getElementById('output-gutter').scrollTop === 200);

  await page.click('#copy-output');
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), output);
  assert.equal(await page.textContent('#copy-state'), 'Copied');

  await page.focus('#output');
  await page.keyboard.press('Control+a');
  const selection = await page.evaluate(() => {
    const range = getSelection().getRangeAt(0);
    const output = document.getElementById('output');
    return { text: getSelection().toString(), inside: output.contains(range.startContainer) && output.contains(range.endContainer) };
  });
  // The text of the output, but for its final line break, which a browser
  // leaves out of a selection that ends in it; a copy of it keeps the break.
  assert.deepEqual(selection, { text: output.replace(/\n$/, ''), inside: true });
  assert.ok(output.endsWith('\n'));
  await page.evaluate(() => navigator.clipboard.writeText(''));
  await page.keyboard.press('Control+c');
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), output);

  // While the output is out of date, Copy says so.
  await page.press('#source', 'Control+End');
  await page.keyboard.type('{');
  assert.equal(await (await settled(page)).isVisible('#stale'), true);
  await page.click('#copy-output');
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), output);
  assert.equal(await page.textContent('#copy-state'), 'Copied the last good output, out of date');
});

// The contrast of `colour` against the page's background.
async function contrastWithPage(page, colour) {
  return page.evaluate(([fore]) => {
    const probe = document.createElement('div');
    document.body.append(probe);
    probe.style.color = fore;
    const parse = (text) => text.match(/[\d.]+/g).map(Number);
    const lum = (rgb) => rgb.slice(0, 3).map((c) => {
      const v = c / 255;
      return v <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
    }).reduce((sum, v, i) => sum + v * [0.2126, 0.7152, 0.0722][i], 0);
    const a = lum(parse(getComputedStyle(probe).color));
    const b = lum(parse(getComputedStyle(document.body).backgroundColor));
    probe.remove();
    return (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
  }, [colour]);
}

// Every piece of text the page shows, with its colour's contrast against
// what it is drawn on (the backgrounds behind it, composed), and every
// control's boundary with its contrast against the background around it,
// the error's underline with its against the pane's.
async function contrasts(page) {
  return page.evaluate(() => {
    const parse = (text) => {
      const [r, g, b, a = 1] = text.match(/[\d.]+/g).map(Number);
      return { r, g, b, a };
    };
    const over = (top, bottom) => ({
      r: top.r * top.a + bottom.r * (1 - top.a),
      g: top.g * top.a + bottom.g * (1 - top.a),
      b: top.b * top.a + bottom.b * (1 - top.a),
      a: 1,
    });
    const backgroundOf = (element) => {
      const layers = [];
      for (let node = element; node; node = node.parentElement) {
        const colour = parse(getComputedStyle(node).backgroundColor);
        if (colour.a > 0) layers.push(colour);
        if (colour.a === 1) break;
      }
      return layers.reverse().reduce((below, layer) => over(layer, below), { r: 255, g: 255, b: 255, a: 1 });
    };
    const luminance = ({ r, g, b }) => [r, g, b].map((c) => {
      const v = c / 255;
      return v <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
    }).reduce((sum, v, i) => sum + v * [0.2126, 0.7152, 0.0722][i], 0);
    const ratio = (fore, back) => {
      const [high, low] = [luminance(fore), luminance(back)].sort((x, y) => y - x);
      return (high + 0.05) / (low + 0.05);
    };
    const describe = (element) => {
      const name = element.id ? `#${element.id}` : element.className ? `.${String(element.className).replace(/ /g, '.')}` : '';
      const what = element.matches('label, kbd') ? ` "${element.firstChild.textContent.trim()}"` : '';
      return `${element.tagName.toLowerCase()}${name}${what}`;
    };
    const visible = (element) => element.getClientRects().length > 0 && getComputedStyle(element).visibility !== 'hidden' &&
      !element.closest('.visually-hidden, [hidden], textarea, option');
    const texts = new Map();
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const element = node.parentElement;
      if (!node.data.trim() || !visible(element)) continue;
      const back = backgroundOf(element);
      const fore = over(parse(getComputedStyle(element).color), back);
      const key = `${describe(element)} ${getComputedStyle(element).color}`;
      texts.set(key, Math.min(texts.get(key) ?? Infinity, ratio(fore, back)));
    }
    const controls = new Map();
    for (const element of document.querySelectorAll('select, button:not(.at), fieldset label, #editor, #output-pane, kbd, #bytes input, #bytes textarea')) {
      if (!visible(element)) continue;
      const border = parse(getComputedStyle(element).borderTopColor);
      controls.set(describe(element), ratio(border, backgroundOf(element.parentElement)));
    }
    for (const mark of document.querySelectorAll('mark.error-mark')) {
      controls.set('the error underline', ratio(parse(getComputedStyle(mark).textDecorationColor), backgroundOf(mark)));
    }
    const select = document.getElementById('examples');
    texts.set('select#examples', ratio(parse(getComputedStyle(select).color), backgroundOf(select)));
    return { texts: Object.fromEntries(texts), controls: Object.fromEntries(controls) };
  });
}

test('text and controls meet WCAG AA contrast, in the light scheme and in the dark one a dark preference gives', async () => {
  const opened = await freshPage();
  try {
    // Every colour of the panes, an error with its banner and note, a notice.
    const colourful = "/// Doc.\n#[kestrum(crate = \"::k\")]\npub struct Frame<'de, const N: usize = 3> { pub topic: &'de str, pub data: [u8; 4] } // end\n";
    const states = [
      ['expanded', async () => {
        await opened.selectOption('#examples', { label: 'A struct' });
        await enter(opened, 'BorrowDecode', colourful);
      }],
      ['broken', async () => {
        await opened.selectOption('#examples', { label: 'An error: an unknown field attribute' });
        await enter(opened, 'Encode', 'struct S { a: [u8; 4 }\n');
      }],
      ['with a notice', async () => {
        await opened.selectOption('#examples', { label: 'A generic enum with explicit discriminants' });
        assert.equal(await opened.isVisible('#undo-replace'), true);
      }],
    ];
    const seen = new Set();
    for (const scheme of ['light', 'dark']) {
      await opened.emulateMedia({ colorScheme: scheme });
      const page = await opened.evaluate(() => {
        const channels = (text) => text.match(/[\d.]+/g).slice(0, 3).map(Number);
        return { ink: channels(getComputedStyle(document.body).color), background: channels(getComputedStyle(document.body).backgroundColor) };
      });
      const dark = Math.max(...page.background) < 60 && Math.min(...page.ink) > 180;
      const light = Math.min(...page.background) > 230 && Math.max(...page.ink) < 60;
      assert.ok(scheme === 'dark' ? dark : light, `${scheme}: ${JSON.stringify(page)}`);
      for (const [state, reach] of states) {
        await reach();
        const { texts, controls } = await contrasts(opened);
        for (const key of Object.keys(texts)) seen.add(key.split(' ')[0]);
        assert.ok(Object.keys(texts).length > 20, `${scheme}, ${state}: ${Object.keys(texts)}`);
        for (const [what, ratio] of Object.entries(texts)) {
          assert.ok(ratio >= 4.5, `${scheme}, ${state}: ${what} at ${ratio.toFixed(2)}:1`);
        }
        assert.ok(Object.keys(controls).length >= 8, `${scheme}, ${state}: ${Object.keys(controls)}`);
        for (const [what, ratio] of Object.entries(controls)) {
          assert.ok(ratio >= 3, `${scheme}, ${state}: ${what} at ${ratio.toFixed(2)}:1`);
        }
      }
    }
    // Every colour of a token was among them.
    for (const colour of ['keyword', 'type', 'string', 'comment', 'lifetime', 'number', 'attribute']) {
      assert.ok(seen.has(`span.${colour}`), `no ${colour} in ${[...seen]}`);
    }
  } finally {
    await opened.close();
  }
});

test('on a phone\'s screen the page fits its width and expands as it does on a wide one', async () => {
  const opened = await freshPage();
  try {
    await opened.setViewportSize({ width: 390, height: 844 });
    const source = readFileSync(`${TESTDATA}shape.rs`, 'utf8');
    await enter(opened, 'Decode', source);
    assert.deepEqual(await shown(opened), expectedFor('Decode', source));
    const width = await opened.evaluate(() => document.documentElement.scrollWidth);
    assert.ok(width <= 390, `the page is ${width}px wide`);
    for (const pane of ['#editor', '#output-pane']) {
      const box = await opened.$eval(pane, (element) => element.getBoundingClientRect().toJSON());
      assert.ok(box.width > 300 && box.height > 150 && box.right <= 390, `${pane}: ${JSON.stringify(box)}`);
    }
  } finally {
    await opened.close();
  }
});

test('a shared link restores the input and the derive', async () => {
  assert.equal(page.url(), `${browser.origin}/index.html`, 'no input in the address unasked');
  const source = "/// Grüße\npub struct Frame<'de> { topic: &'de str, body: &'de [u8] }\n";
  await enter(page, 'BorrowDecode', source);
  await page.click('#copy-link');
  const link = page.url();
  assert.match(link, /#derive=BorrowDecode&source=/);

  const opened = await browser.open(link.slice(link.indexOf('#')));
  try {
    assert.equal(await opened.inputValue('#source'), source);
    assert.equal(await opened.isChecked('input[value="BorrowDecode"]'), true);
    assert.deepEqual(await shown(opened), expectedFor('BorrowDecode', source));
    // The address holds the input until the next edit, never another one.
    assert.equal(opened.url(), link);
    await opened.press('#source', 'End');
    await opened.keyboard.type('x');
    assert.equal(opened.url(), `${browser.origin}/index.html`);
  } finally {
    await opened.close();
  }
});

test('opened as a file, with no server, the page expands as kestrum-expand does, and its Bytes view answers', async () => {
  const source = readFileSync(`${TESTDATA}bounds.rs`, 'utf8'); // one golden input
  const opened = await browser.open('', { fromFile: true });
  try {
    assert.ok(opened.url().startsWith('file://'), opened.url());
    await enter(opened, 'Decode', source);
    assert.deepEqual(await shown(opened), expectedFor('Decode', source));
    // The Bytes view's worker, made from a blob too, runs the module the first one compiled.
    await enter(opened, 'Encode', 'pub struct Point { pub x: i32, pub y: i32 }\n');
    await opened.waitForFunction(() => !document.getElementById('bytes-message').dataset.busy);
    assert.equal(await opened.textContent('#bytes-message'), '8 bytes under the standard setting');
  } finally {
    await opened.close();
  }
});

test('the server sends the page\'s files compressed as the browser accepts them, and whole', async () => {
  const wasm = readFileSync(`${REPO}web/kestrum_web.wasm`);
  const cases = [
    // [Accept-Encoding, the encoding sent, how to read it back]
    ['gzip, deflate, br', 'br', brotliDecompressSync],
    ['gzip;q=1.0', 'gzip', gunzipSync],
    ['', undefined, (body) => body],
  ];
  for (const [accepted, encoding, decode] of cases) {
    const response = await new Promise((done, fail) => {
      get(`${browser.origin}/kestrum_web.wasm`, { headers: { 'Accept-Encoding': accepted } }, (answer) => {
        const chunks = [];
        answer.on('data', (chunk) => chunks.push(chunk));
        answer.on('end', () => done({ headers: answer.headers, body: Buffer.concat(chunks) }));
      }).on('error', fail);
    });
    assert.equal(response.headers['content-encoding'], encoding, accepted);
    assert.equal(response.headers['content-type'], 'application/wasm');
    assert.equal(Number(response.headers['content-length']), response.body.length);
    assert.ok(decode(response.body).equals(wasm), accepted);
    if (encoding) assert.ok(response.body.length < wasm.length / 2, `${encoding}: ${response.body.length} bytes`);
  }
});

// ---- the Bytes view, against kestrum-inspect on the same types ----

const SHOP = `pub struct Order { pub id: u32, pub customer: String, pub items: Vec<Item>, pub kind: Kind }
pub struct Item { pub sku: u16, pub count: Option<u8> }
#[repr(u8)]
pub enum Kind { Plain, Gift { to: String } = 5, Rush(u64) }
`;
const COMMAND = 'pub enum Command<T> { Stop = 0x10, Move { to: T, speed: u16 } = 0x20, Say(String) = 0x30 }\n';

// kestrum-inspect run on `source` (`options`, the file, `operands`):
// {status, stdout, stderr}.
function inspect(source, options, operands) {
  const dir = mkdtempSync(join(tmpdir(), 'kestrum-bytes-'));
  const file = join(dir, 'types.rs');
  writeFileSync(file, source);
  try {
    const stdout = execFileSync(INSPECT, [...options, file, ...operands], { stdio: ['pipe', 'pipe', 'pipe'] }).toString();
    return { status: 0, stdout, stderr: '' };
  } catch (failure) {
    if (failure.status === null) throw failure;
    return { status: failure.status, stdout: failure.stdout.toString(), stderr: failure.stderr.toString() };
  } finally {
    rmSync(dir, { recursive: true });
  }
}

// The Bytes view once it answers the editor's input under `setting`, with
// `box` ('#bytes-value', '#bytes-hex') filled with `text` when given.
async function bytesOf(source, setting, box, text) {
  if ((await page.inputValue('#source')) !== source) await enter(page, 'Encode', source);
  await page.check(`input[name="setting"][value="${setting}"]`);
  if (box) await page.fill(box, text);
  // The worker answers each channel's newest request last.
  await page.waitForFunction(() => !document.getElementById('bytes-message').dataset.busy);
  return {
    type: await page.inputValue('#bytes-type'),
    value: await page.inputValue('#bytes-value'),
    hex: await page.inputValue('#bytes-hex'),
    message: await page.textContent('#bytes-message'),
    tree: await page.$$eval('#bytes-tree div', (lines) => lines.map((line) => line.textContent).join('\n')),
  };
}

const hexArgs = (setting) => ['--setting', setting];

test('the Bytes view shows a sample of the root type, and a value typed as kestrum-inspect encodes it', async () => {
  const cases = [
    // [source, the root type the page picks, a value typed]
    [COMMAND, 'Command<u32>', 'Command::Move { to: 5u32, speed: 300 }'],
    [SHOP, 'Order', 'Order { id: 70000, customer: "Ada", items: [Item { sku: 7, count: Some(2) }], kind: Kind::Gift { to: "Bo" } }'],
    // The core reads the generics: a bound holding `<...>` of its own, a
    // lifetime left out, a defaulted parameter filled in by the model.
    ["pub struct Wrap<'a, T: Into<Vec<u8>>, const N: usize, U = u8> { t: T, r: [U; N], s: &'a str }\n", 'Wrap<u32, 1>',
      'Wrap { t: 7u32, r: [9], s: "hi" }'],
  ];
  for (const [source, type, value] of cases) {
    for (const setting of ['standard', 'compact']) {
      const sample = await bytesOf(source, setting);
      assert.equal(sample.type, type);
      // The sample is a value of the type: the tool encodes it to the bytes shown.
      const encodedSample = inspect(source, ['encode', '--hex', '--type', type, ...hexArgs(setting)], [sample.value]);
      assert.equal(encodedSample.stderr, '', `${type} sample ${sample.value}`);
      assert.equal(sample.hex, encodedSample.stdout.trim(), `${type} sample, ${setting}`);
      const typed = await bytesOf(source, setting, '#bytes-value', value);
      const expected = inspect(source, ['encode', '--hex', '--type', type, ...hexArgs(setting)], [value]);
      assert.equal(typed.hex, expected.stdout.trim(), `${value}, ${setting}`);
      // Annotated per part and variant index, as decode --offsets prints it.
      const offsets = inspect(source, ['decode', '--offsets', '--type', type, ...hexArgs(setting)], ['--hex', typed.hex]);
      assert.equal(typed.tree, offsets.stdout.trimEnd(), `${value}, ${setting}`);
      assert.equal(typed.message, `${typed.hex.split(' ').length} bytes under the ${setting} setting`);
    }
  }
  // The type box offers each struct and enum of the input, instantiated so.
  assert.deepEqual(await page.$$eval('#bytes-roots option', (options) => options.map((option) => option.value)),
    ["Wrap<u32, 1>"]);
  await enter(page, 'Encode', SHOP);
  await page.waitForFunction(() => document.getElementById('bytes-roots').options.length === 3);
  assert.deepEqual(await page.$$eval('#bytes-roots option', (options) => options.map((option) => option.value)),
    ['Order', 'Item', 'Kind']);
});

test('pasted hex decodes into the value, and bytes that do not decode stop at their byte with the path', async () => {
  const cases = [
    // [hex, setting] under Order
    ['01 00 00 00 03 00 00 00 00 00 00 00 41 64 61 00 00 00 00 00 00 00 00 00 00 00 00', 'standard'],
    ['fc 70 11 01 00 03 41 64 61 01 fb 2c 01 01 02 01 02 42 6f ff ff', 'compact'], // 2 bytes left over
    ['01 00 00 00 03 00 00 00 00 00 00 00 41 64', 'standard'], // cut in the customer's text
    ['05 00 01 07 02 07', 'compact'], // an Option's tag of 2
  ];
  for (const [hex, setting] of cases) {
    const decoded = await bytesOf(SHOP, setting, '#bytes-hex', hex);
    const expected = inspect(SHOP, ['decode', '--offsets', '--type', 'Order', ...hexArgs(setting)], ['--hex', hex]);
    assert.equal(decoded.tree, expected.stdout.trimEnd(), `${hex}, ${setting}`);
    const said = expected.stderr.trim();
    if (expected.status === 1) {
      assert.match(said, /^error at byte \d+: .* \(reading order\./);
      assert.equal(decoded.message, said, hex);
      const at = Number(/byte (\d+)/.exec(said)[1]);
      assert.equal(await page.getAttribute('#bytes-hex-view .failed', 'data-offset'), String(at));
    } else {
      const plain = inspect(SHOP, ['decode', '--type', 'Order', ...hexArgs(setting)], ['--hex', hex]);
      assert.equal(decoded.value, plain.stdout.trimEnd(), `${hex}, ${setting}`);
      assert.ok(decoded.message.includes(` bytes under the ${setting} setting`), decoded.message);
      assert.ok(decoded.message.endsWith(said ? `; ${said}` : 'setting'), `${decoded.message} / ${said}`);
    }
  }
  // A value that does not fit its type is refused as the tool refuses it.
  const refused = await bytesOf(SHOP, 'standard', '#bytes-value', 'Order { id: 300u8 }');
  const tool = inspect(SHOP, ['encode', '--type', 'Order'], ['Order { id: 300u8 }']);
  assert.equal(tool.status, 2);
  assert.equal(refused.message, tool.stderr.trim().replace(/^kestrum-inspect: /, ''));
  const badHex = await bytesOf(SHOP, 'standard', '#bytes-hex', '01 0');
  assert.equal(badHex.message, 'the bytes are to be pairs of hex digits');
});

test('hovering a part, or stepping to it by the arrow keys, lights its bytes; hovering a byte lights its innermost part', async () => {
  const value = 'Order { id: 1, customer: "Ada", items: [], kind: Kind::Rush(9) }';
  await bytesOf(SHOP, 'standard', '#bytes-value', value);
  const parts = await page.$$eval('#bytes-tree [data-part]', (lines) => lines.map((line) => line.textContent));
  const customer = parts.findIndex((line) => line.includes('customer'));
  const [begin, end] = /\/\/ (\d+)\.\.(\d+)/.exec(parts[customer]).slice(1).map(Number);
  await page.hover(`#bytes-tree [data-part="${customer}"]`);
  const lit = await page.$$eval('#bytes-hex-view .lit', (cells) => cells.map((cell) => Number(cell.dataset.offset)));
  assert.deepEqual(lit, Array.from({ length: end - begin }, (_, i) => begin + i));
  // Back: a byte of the variant's u64 lights the line of the u64, not the variant's.
  const rush = parts.findIndex((line) => line.trim().startsWith('9,'));
  const [rushBegin] = /\/\/ (\d+)\.\./.exec(parts[rush]).slice(1).map(Number);
  await page.hover(`#bytes-hex-view [data-offset="${rushBegin + 3}"]`);
  assert.deepEqual(await page.$$eval('#bytes-tree .lit', (lines) => lines.map((line) => line.dataset.part)), [String(rush)]);
  await page.mouse.move(0, 0);
  assert.equal(await page.$$eval('.lit', (lit) => lit.length), 0);
  // By keys: the arrows in the tree step through the parts, lighting each one's bytes.
  await page.focus('#bytes-tree');
  for (let i = 0; i <= customer; ++i) await page.keyboard.press('ArrowDown');
  await page.keyboard.press('ArrowUp');
  assert.deepEqual(await page.$$eval('#bytes-tree .lit', (lines) => lines.map((line) => line.dataset.part)), [String(customer - 1)]);
  await page.keyboard.press('ArrowDown');
  const keyed = await page.$$eval('#bytes-hex-view .lit', (cells) => cells.map((cell) => Number(cell.dataset.offset)));
  assert.deepEqual(keyed, lit);
  // The hex bytes by keys: the focus puts a cursor on the first byte, the
  // arrows and Home and End move it, and its innermost part lights as on a hover.
  const cursor = async () => ({
    at: Number(await page.getAttribute('#bytes-hex-view .at', 'data-offset')),
    lines: await page.$$eval('#bytes-tree .lit', (lines) => lines.map((line) => line.dataset.part)),
    said: await page.textContent('#bytes-hex-where'),
  });
  const count = await page.$$eval('#bytes-hex-view [data-offset]', (cells) => cells.length);
  await page.focus('#bytes-hex-view');
  const first = await cursor();
  assert.equal(first.at, 0);
  assert.match(parts[Number(first.lines[0])], /^\s*id: 1,/);
  assert.match(first.said, new RegExp(`^Byte 0 of ${count}: 01, in id: 1,`));
  await page.keyboard.press('End');
  assert.deepEqual(await cursor().then(({ at, lines }) => [at, lines]), [count - 1, [String(rush)]]);
  for (let i = 0; i < count - 1 - (rushBegin + 3); ++i) await page.keyboard.press('ArrowLeft');
  assert.deepEqual((await cursor()).lines, [String(rush)]);
  await page.keyboard.press('ArrowUp'); // a line of 16 up: in the customer's length or text
  const up = await cursor();
  assert.equal(up.at, rushBegin + 3 - 16);
  assert.ok(up.at >= begin && up.at < end, `${up.at} in ${begin}..${end}`);
  await page.keyboard.press('Home');
  assert.equal((await cursor()).at, 0);
  await page.keyboard.press('Tab'); // leaving it puts the cursor and the light out
  assert.equal(await page.$$eval('#bytes-hex-view .at, .lit', (marked) => marked.length), 0);
});

test('a megabyte of hex decodes in the worker, the page showing its first bytes and parts', async () => {
  const count = 1 << 20; // a Vec<u8> of a MiB
  const source = 'pub struct Blob { pub data: Vec<u8> }\n';
  await enter(page, 'Encode', source);
  await page.check('input[name="setting"][value="standard"]');
  await page.$eval('#bytes-hex', (area, text) => {
    area.value = text;
    area.dispatchEvent(new InputEvent('input', { inputType: 'insertFromPaste' }));
  }, `00 00 10 00 00 00 00 00 ${'2a '.repeat(count)}`.trim());
  await page.waitForFunction(() => document.getElementById('bytes-message').textContent.startsWith('1048584 bytes'));
  const shown = await page.$$eval('#bytes-hex-view [data-offset]', (cells) => cells.length);
  assert.ok(shown > 0 && shown < 10000, `${shown} bytes shown`);
  assert.match(await page.textContent('#bytes-hex-view'), /… \d+ more bytes/);
  assert.match(await page.textContent('#bytes-tree'), /… \d+ more lines/);
  // Its text, 12 MB, is too long for the value box to lay out: said, not shown.
  assert.match(await page.textContent('#bytes-message'), /the value, \d+ characters long, is not put in the value box$/);
  // A long sample: its text and its hex, which its boxes would wrap into
  // thousands of lines, are in the views only.
  const long = await bytesOf('pub struct Big { pub data: [u8; 10000] }\n', 'standard');
  assert.match(long.message, /^10000 bytes under the standard setting; the value, \d+ characters long, is not put in the value box; the bytes are not put in the hex box$/);
  assert.equal(long.hex, '');
  assert.match(await page.textContent('#bytes-hex-view'), /… 8976 more bytes/);
  // A long layout: its first parts (the variant index, then V0 ...), and the count of the others.
  const variants = Array.from({ length: 250 }, (_, i) => `V${i}`).join(', ');
  await bytesOf(`pub enum Many { ${variants} }\n`, 'standard');
  assert.equal(await page.$$eval('#bytes-layout tbody th', (rows) => rows.length), 200);
  assert.match(await page.textContent('#bytes-layout tbody'), /… 51 more parts$/);
});

test('a worker stuck on a request is stopped and a new one started: the page says so, and the next edit expands', async () => {
  const stalled = await browser.open('', { alone: true });
  await enter(stalled, 'Encode', 'pub struct Before { x: u8 }\n');
  await stalled.waitForFunction(() => !document.getElementById('bytes-message').dataset.busy);
  // The hook only a test reaches: the expansion's worker (the one that
  // fetched the module) never ends its next request.
  const names = await Promise.all(stalled.workers().map((worker) => worker.evaluate(() => self.name)));
  const worker = stalled.workers()[names.indexOf('')];
  await worker.evaluate(() => { self.kestrumStallForTest = true; });
  // One edit (a fill would send the emptied editor first, typed over at once).
  await stalled.$eval('#source', (area) => {
    area.value = 'pub struct Stuck { x: u8 }\n';
    area.dispatchEvent(new InputEvent('input', { inputType: 'insertFromPaste' }));
  });
  await stalled.waitForSelector('#message.error', { timeout: 30000 });
  assert.match(await stalled.textContent('#message'),
    /^The derive ran for more than \d+ s on this input and was stopped; it starts afresh for your next edit\.$/);
  assert.ok(await stalled.isVisible('#stale'));
  // The Bytes view's request, which waited behind it, is answered by the new worker.
  await stalled.waitForFunction(() => !document.getElementById('bytes-message').dataset.busy);
  assert.equal(await stalled.inputValue('#bytes-type'), 'Stuck');
  assert.equal(await stalled.textContent('#bytes-message'), '1 bytes under the standard setting');
  await enter(stalled, 'Encode', 'pub struct After { x: u8 }\n');
  assert.deepEqual(await shown(stalled), expectedFor('Encode', 'pub struct After { x: u8 }\n'));
  await stalled.close();
});

test('the page asks for nothing but its own files, and nothing failed in it', () => {
  const own = [`${browser.origin}/`, `${browser.folder}/`];
  // blob: the worker a page opened from a file makes of its own scripts.
  const elsewhere = browser.requests.filter((url) => ![...own, 'blob:'].some((prefix) => url.startsWith(prefix)));
  assert.deepEqual(elsewhere, []);
  assert.deepEqual(browser.problems, []);
  // Served, the worker fetches the .wasm itself; from a file, where nothing
  // may be fetched, the page loads it as base64 in a script, only there.
  const served = browser.requests.filter((url) => url.startsWith(own[0]));
  const fromFile = browser.requests.filter((url) => url.startsWith(own[1]));
  for (const name of ['core_worker.js', 'kestrum_web.js', 'kestrum_web.wasm']) {
    assert.ok(served.includes(`${own[0]}${name}`), name);
  }
  assert.ok(fromFile.includes(`${own[1]}kestrum_web.file.js`));
  assert.deepEqual(served.filter((url) => url.endsWith('.file.js')), []);
  assert.deepEqual(fromFile.filter((url) => url.endsWith('.wasm')), []);
});
