// Opens the playground in a headless Chromium, served from the folder on
// loopback or opened from it as a file: shared by the browser test, the
// screenshot and the benchmark.
import { accessSync, constants } from 'node:fs';
import { delimiter, join } from 'node:path';
import { chromium } from 'playwright-core';

import { serve } from '../serve.mjs';

// The Chromium to drive: $CHROMIUM, else the first chromium on PATH.
export function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH ?? '').split(delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = join(dir, name);
      try {
        accessSync(candidate, constants.X_OK);
        return candidate;
      } catch {
        // not here
      }
    }
  }
  throw new Error('no chromium on PATH; set CHROMIUM to the browser to drive');
}

// Chromium without its background traffic (updates, sync, metrics), which a
// closed network refuses. Playwright adds --no-sandbox itself.
const QUIET_FLAGS = [
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

// A browser and the server of the folder; `open(hash)` gives a new page
// showing the playground with `hash` in its address, once the core is ready,
// `open(hash, { fromFile: true })` the same page opened as a file,
// `open('', { url })` another build of the playground, served at `url`, and
// `open(hash, { context })` a page in another context from `newContext()`,
// whose storage the pages of the first `context` do not share;
// `open(hash, { alone: true })` one in a context of its own.
export async function launch() {
  const server = await serve(0);
  const origin = `http://127.0.0.1:${server.address().port}`;
  const folder = new URL('..', import.meta.url).href.replace(/\/$/, ''); // web/, as a file URL
  const browser = await chromium.launch({ executablePath: findChromium(), args: QUIET_FLAGS });
  const requests = [];
  const problems = []; // script errors and console errors, a policy's refusals among them
  const newContext = async () => {
    const created = await browser.newContext({ viewport: { width: 1280, height: 720 } });
    created.on('request', (request) => requests.push(request.url()));
    return created;
  };
  const context = await newContext();
  return {
    origin,
    folder,
    context,
    requests,
    problems,
    newContext,
    async open(hash = '', { fromFile = false, url, alone = false, context: within = context } = {}) {
      const page = await (alone ? await newContext() : within).newPage();
      if (alone) page.on('close', () => page.context().close());
      page.on('pageerror', (error) => problems.push(String(error)));
      page.on('console', (message) => {
        if (message.type() === 'error') problems.push(message.text());
      });
      await page.goto(url ?? `${fromFile ? folder : origin}/index.html${hash}`);
      await page.waitForSelector('body[data-ready="true"]', { timeout: 20000 });
      return page;
    },
    // A page of the same browser showing nothing, for comparisons.
    async blank() {
      return context.newPage();
    },
    async close() {
      await browser.close();
      await new Promise((done) => server.close(done));
    },
  };
}
