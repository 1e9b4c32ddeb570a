// Writes the screenshot of the playground shown in the README: the page with
// the generic enum example picked (and the notice that offers to undo the
// pick), expanded with Decode, in a browser context of its own (nothing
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
  await page.setViewportSize({ width: 1440, height: 760 });
  await page.selectOption('#examples', { label: 'A generic enum with explicit discriminants' });
  await page.screenshot({ path });
} finally {
  await browser.close();
}
