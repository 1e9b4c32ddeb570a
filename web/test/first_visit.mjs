// A first visit to the playground served on loopback, in a browser context
// with nothing cached: the time from the navigation's start to the first
// output shown and laid out (the build's prerendered output where the page
// shows one, its `data-output` mark, else the core's answer) and to the
// core's first answer shown (the page's ready mark), and the bytes the page
// and its worker took over the wire (bodies as sent, compressed where the
// server compresses, and their headers), file by file. Beside it, in turns, a peer page when
// given (another build of the playground, served at PEER_URL).
//
//   node web/test/first_visit.mjs [VISITS] [PEER_URL]
import { launch } from './browser.mjs';

const [visits = '20', peerUrl] = process.argv.slice(2);

// One visit to `url`: {shown, ready (ms), bytes, files: {name: bytes}}.
async function visit(browser, url) {
  const context = await browser.newContext();
  const sizes = [];
  context.on('requestfinished', (request) => {
    sizes.push(request.sizes().then((size) => [request.url(), size.responseBodySize + size.responseHeadersSize]));
  });
  const page = await context.newPage();
  await page.addInitScript(() => {
    // Each time taken once the page is laid out with it, as the benchmark's
    // outputs are.
    const laidOut = () => {
      document.body.getBoundingClientRect();
      return performance.now();
    };
    new MutationObserver((_, observer) => {
      if (document.body?.dataset.output) window.shownAt ??= laidOut();
      if (document.body?.dataset.ready !== 'true') return;
      window.readyAt = laidOut();
      observer.disconnect();
    }).observe(document, { attributes: true, subtree: true, attributeFilter: ['data-ready', 'data-output'] });
  });
  await page.goto(url);
  await page.waitForSelector('body[data-ready="true"]', { timeout: 20000 });
  const { shown, ready } = await page.evaluate(() => ({ shown: window.shownAt ?? window.readyAt, ready: window.readyAt }));
  await context.close();
  const files = Object.fromEntries((await Promise.all(sizes)).map(([name, bytes]) => [name.replace(/^.*\//, ''), bytes]));
  return { shown, ready, bytes: Object.values(files).reduce((sum, bytes) => sum + bytes, 0), files };
}

const median = (values) => values.sort((a, b) => a - b)[Math.floor(values.length / 2)];
const browser = await launch();
try {
  const pages = [['playground', `${browser.origin}/index.html`]];
  if (peerUrl) pages.push([`peer ${peerUrl}`, new URL('index.html', peerUrl).href]);
  const runs = pages.map(() => []);
  for (let i = 0; i < Number(visits); ++i) {
    for (const [index, [, url]] of pages.entries()) runs[index].push(await visit(browser, url));
  }
  for (const [index, [label]] of pages.entries()) {
    const last = runs[index].at(-1);
    const ms = (key) => median(runs[index].map((run) => run[key])).toFixed(1);
    console.log(`${label}: first output ${ms('shown')} ms, the core's first answer ${ms('ready')} ms (medians of ` +
      `${visits}), ${last.bytes} bytes transferred: ${JSON.stringify(last.files)}`);
  }
} finally {
  await browser.close();
}
