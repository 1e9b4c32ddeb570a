// Writes the screenshot of the playground shown in the README: the page with
// the generic enum example picked (and the notice that offers to undo the
// pick), expanded with Decode, and under it the Bytes view of one of its
// values with a field hovered, in a browser context of its own (nothing
// kept from another visit), in the light scheme.
//
//   node web/test/screenshot.mjs docs/playground.png
import { launch } from './browser.mjs';

const path = process.argv[2];
if (!path) {
  console.error('usage: node web/test/screenshot.mjs OUTPUT.png');
  process.exit(64);
}
const browser = await launch();
try {
  const page = await browser.open('', { alone: true });
  await page.emulateMedia({ colorScheme: 'light' });
  await page.setViewportSize({ width: 1440, height: 940 });
  await page.selectOption('#examples', { label: 'A generic enum with explicit discriminants' });
  await page.fill('#bytes-value', 'Command::Move { to: 5u32, speed: 300 }');
  await page.waitForFunction(() => !document.getElementById('bytes-message').dataset.busy);
  await page.hover('#bytes-tree [data-part="2"]'); // `speed`, and its two bytes
  await page.screenshot({ path });
} finally {
  await browser.close();
}
