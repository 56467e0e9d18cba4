// Headless Chromium for the page's end-to-end tests: where it is and how it starts.
import { createRequire } from 'node:module';
import { accessSync, constants } from 'node:fs';
import { delimiter, dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

import { startServer } from '../../viewer/serve.mjs';

export const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
const require = createRequire(join(ROOT, 'viewer', 'package.json'));
const { chromium } = require('playwright-core');

// Software WebGL: no GPU on the test machines.
export const LAUNCH_ARGS = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
  '--use-angle=swiftshader', '--enable-unsafe-swiftshader'];
export const VIEWPORT = { width: 1280, height: 800 };

export function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || '').split(delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const p = join(dir, name);
      try { accessSync(p, constants.X_OK); return p; } catch { /* next */ }
    }
  }
  throw new Error('chromium not found on PATH (apt-get install chromium, or set CHROMIUM)');
}

export function launchChromium(extraArgs = []) {
  return chromium.launch({ executablePath: findChromium(), headless: true, args: [...LAUNCH_ARGS, ...extraArgs] });
}

// The page's state once its load is over (ready or failed), waiting up to timeout ms for it.
export async function loadSettled(page, timeout = 240000) {
  await page.waitForFunction(() => !window.viewerState.loading && (window.viewerState.ready || window.viewerState.error),
    null, { timeout });
  return page.evaluate(() => ({ ...window.viewerState }));
}

// The built site served on a free port and opened with ?test in one page:
// {server, browser, page, pageErrors, close()}; the page's uncaught errors gather in pageErrors.
export async function openTestPage(site, { consoleErrors = false } = {}) {
  const server = await startServer({ port: 0, root: site });
  const browser = await launchChromium();
  const page = await browser.newPage({ viewport: VIEWPORT, acceptDownloads: true });
  const pageErrors = [];
  page.on('pageerror', (e) => pageErrors.push(e.message));
  // consoleErrors: what the page logs as an error counts as one of its faults too.
  if (consoleErrors) page.on('console', (m) => { if (m.type() === 'error') pageErrors.push(m.text()); });
  await page.goto(`http://127.0.0.1:${server.address().port}/?test`);
  await page.waitForFunction(() => window.viewerState && window.viewerTest);
  const close = async () => {
    await browser.close();
    await new Promise((r) => server.close(r));
  };
  return { server, browser, page, pageErrors, close };
}
