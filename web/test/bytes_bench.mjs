// The Bytes view on a megabyte: a Vec<u8> of 1 MiB pasted as hex, from the
// paste to the answer shown, and the longest task of the page meanwhile
// (what a frozen page would show; the paste itself included); beside it,
// `kestrum-inspect decode --offsets` on the same bytes, natively.
//
//   node web/test/bytes_bench.mjs KESTRUM_INSPECT [RUNS]
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { launch } from './browser.mjs';

const [inspect, runs = '5'] = process.argv.slice(2);
if (!inspect) {
  console.error('usage: node web/test/bytes_bench.mjs KESTRUM_INSPECT [RUNS]');
  process.exit(64);
}
const SOURCE = 'pub struct Blob { pub data: Vec<u8> }\n';
const COUNT = 1 << 20;
const bytes = Buffer.concat([Buffer.from([0, 0, 0x10, 0, 0, 0, 0, 0]), Buffer.alloc(COUNT, 0x2a)]);
const hex = Array.from(bytes, (byte) => byte.toString(16).padStart(2, '0')).join(' ');

const median = (values) => values.sort((a, b) => a - b)[Math.floor(values.length / 2)];

function native() {
  const dir = mkdtempSync(join(tmpdir(), 'kestrum-bytes-bench-'));
  try {
    writeFileSync(join(dir, 'blob.rs'), SOURCE);
    writeFileSync(join(dir, 'blob.bin'), bytes);
    const begin = performance.now();
    execFileSync(inspect, ['decode', '--offsets', '--type', 'Blob', join(dir, 'blob.rs'), join(dir, 'blob.bin')],
      { maxBuffer: 1 << 28 });
    return performance.now() - begin;
  } finally {
    rmSync(dir, { recursive: true });
  }
}

// One paste: {shown, worker, longest} in ms.
async function paste(page) {
  return page.evaluate((text) => new Promise((done) => {
    let longest = 0;
    const observer = new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) longest = Math.max(longest, entry.duration);
    });
    observer.observe({ type: 'longtask' });
    const message = document.getElementById('bytes-message');
    message.textContent = '';
    const begin = performance.now();
    const area = document.getElementById('bytes-hex');
    area.value = text;
    area.dispatchEvent(new InputEvent('input', { inputType: 'insertFromPaste' }));
    new MutationObserver((_, watcher) => {
      if (!message.textContent.startsWith(`${text.length / 3 + 1 | 0} bytes`)) return;
      watcher.disconnect();
      const shown = performance.now() - begin;
      // The long tasks of the answer's own handling are reported after it.
      setTimeout(() => { observer.disconnect(); done({ shown, longest }); }, 200);
    }).observe(message, { childList: true, characterData: true, subtree: true });
  }), hex);
}

const browser = await launch();
try {
  const page = await browser.open('', { alone: true });
  await page.fill('#source', SOURCE);
  await page.waitForFunction(() => document.getElementById('bytes-type').value === 'Blob');
  const pageRuns = [];
  const nativeRuns = [];
  for (let i = 0; i < Number(runs); ++i) {
    pageRuns.push(await paste(page));
    nativeRuns.push(native());
  }
  const shown = median(pageRuns.map((run) => run.shown));
  const longest = median(pageRuns.map((run) => run.longest));
  const peer = median(nativeRuns);
  console.log(`1 MiB pasted: shown after ${shown.toFixed(0)} ms, longest task of the page ${longest.toFixed(0)} ms ` +
    `(medians of ${runs}); kestrum-inspect decode --offsets natively ${peer.toFixed(0)} ms; ` +
    `ratio ${(shown / peer).toFixed(2)}x`);
} finally {
  await browser.close();
}
