// Drives the playground in a headless Chromium and checks what it shows
// against kestrum-expand run on the same input: the golden inputs of the C++
// suite under each derive, the examples, errors at their token, shared links.
//
//   KESTRUM_EXPAND=build/gcc/kestrum-expand node --test web/test/
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { launch } from './browser.mjs';

const REPO = fileURLToPath(new URL('../..', import.meta.url));
const TESTDATA = `${REPO}kestrum_derive/testdata/`;
const EXPAND = process.env.KESTRUM_EXPAND ?? `${REPO}build/gcc/kestrum-expand`;
const DERIVES = ['Encode', 'Decode', 'BorrowDecode'];

// What kestrum-expand --format prints for `source`: the impls, or the error
// line as the page shows it (`LINE:COLUMN: error: MESSAGE`, `error: MESSAGE`).
function expectedFor(derive, source) {
  try {
    const text = execFileSync(EXPAND, ['--derive', derive, '--format'], {
      input: source,
      stdio: ['pipe', 'pipe', 'pipe'],
      env: { PATH: process.env.PATH }, // no CARGO_MANIFEST_DIR: no export
    });
    return { text: text.toString() };
  } catch (failure) {
    if (failure.status !== 1) throw failure;
    const lines = failure.stderr.toString().trimEnd().split('\n');
    return { message: lines.at(-1).replace(/^<stdin>:/, '') };
  }
}

async function enter(page, derive, source) {
  await page.check(`input[name="derive"][value="${derive}"]`);
  await page.fill('#source', source);
}

// The page's answer, in the form of expectedFor.
async function shown(page) {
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
  const variants = Array.from({ length: 60 }, (_, i) => `    V${i}${i % 2 ? '(u32, T)' : ''},\n`).join('');
  const source = `pub enum Op<T> {\n${variants}    Bytes([u8; 4]),\n}\n`;
  await enter(page, 'Decode', source);
  // Scrolled a way down, where the output's blocks are coloured as they come into view.
  await page.$eval('#output', (output) => { output.scrollTop = 2000; });
  const edits = [
    ['Op', 'X'], // the name: a few lines far apart change, their count holds
    ['V30', '(u8)'], // a variant gains a field: lines come in the middle
    ['V7(u32, T)', '\b\b\b\b\b\b\b\b'], // a variant loses its fields: lines go
    ['V59(u32, T),', '\n    Extra { a: u8 },'], // a new last variant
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
    return { source: document.getElementById('source-view').innerHTML, lines };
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
    const common = Object.keys(actual.lines).filter((number) => number in expected.lines);
    assert.ok(common.length > 10, `lines coloured in both ${what}`);
    for (const number of common) {
      assert.equal(actual.lines[number], expected.lines[number], `output line ${number} ${what}`);
    }
  } finally {
    await fresh.close();
  }
}

test('the output pane scrolls sideways to the end of its longest line, on screen or not', async () => {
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
    assert.equal(await page.textContent('#message'), message);
    assert.equal(await page.textContent('#source-view mark.error-mark'), token, source);
    const line = message.split(':')[0];
    assert.equal(await page.textContent('#gutter .error-line'), line);
    assert.equal(await page.getAttribute('#output', 'class'), 'code failed');

    // A click on the message puts the caret at the token.
    await page.click('#message');
    const caret = await page.$eval('#source', (area) => area.value.slice(area.selectionStart));
    assert.ok(caret.startsWith(token), `caret before ${token}: ${caret}`);
  }

  await enter(page, 'Decode', 'struct S {\n');
  assert.equal(await page.textContent('#message'), 'error: the input does not lex as Rust tokens');
  assert.equal(await page.$('#source-view mark.error-mark'), null);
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

test('opened as a file, with no server, the page expands as kestrum-expand does', async () => {
  const source = readFileSync(`${TESTDATA}bounds.rs`, 'utf8'); // one golden input
  const opened = await browser.open('', { fromFile: true });
  try {
    assert.ok(opened.url().startsWith('file://'), opened.url());
    await enter(opened, 'Decode', source);
    assert.deepEqual(await shown(opened), expectedFor('Decode', source));
  } finally {
    await opened.close();
  }
});

test('the page asks for nothing but its own files, and nothing failed in it', () => {
  const own = [`${browser.origin}/`, `${browser.folder}/`];
  const elsewhere = browser.requests.filter((url) => !own.some((prefix) => url.startsWith(prefix)));
  assert.deepEqual(elsewhere, []);
  assert.deepEqual(browser.problems, []);
  // The module comes inside a script, served or from a file: never fetched.
  for (const prefix of own) {
    assert.ok(browser.requests.includes(`${prefix}kestrum_web.wasm.js`), prefix);
  }
  assert.deepEqual(browser.requests.filter((url) => url.endsWith('.wasm')), []);
});
