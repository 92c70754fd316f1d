// What the page tests share: a server of the web build that can be stopped,
// the system's Chromium through playwright-core, and the game seen through
// the driver's dump (Module.pimkoQuery) and played by touch.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';

export const ROOT = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
export const WEB = process.env.PIMKO_WEB_DIR || path.join(ROOT, 'build/web');
export const OUT = process.env.PIMKO_WEB_OUT || path.join(ROOT, 'build/web-tests');

export const PHONE = { viewport: { width: 915, height: 412 }, deviceScaleFactor: 2.625, isMobile: true, hasTouch: true };
export const TABLET = { viewport: { width: 1280, height: 800 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true };
export const NIGHT = '2026-12-23T22:00:00';
export const DAY = '2026-12-23T12:00:00';

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.data': 'application/octet-stream', '.json': 'application/json', '.webmanifest': 'application/manifest+json',
  '.png': 'image/png', '.svg': 'image/svg+xml',
};

// A static server of the web build on 127.0.0.1; close() takes it away, as
// a lost network would.
export async function serve(dir = WEB) {
  const server = http.createServer((req, res) => {
    let name = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    if (name.endsWith('/')) name += 'index.html';
    const file = path.join(dir, path.normalize(name));
    if (!file.startsWith(dir) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404).end('not found');
      return;
    }
    res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream', 'Cache-Control': 'no-cache' });
    fs.createReadStream(file).pipe(res);
  });
  const sockets = new Set();
  server.on('connection', (s) => { sockets.add(s); s.on('close', () => sockets.delete(s)); });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    close: () => new Promise((resolve) => { for (const s of sockets) s.destroy(); server.close(resolve); }),
  };
}

export function chromiumPath() {
  for (const name of ['chromium', 'chromium-browser']) {
    try { return execFileSync('which', [name], { encoding: 'utf8' }).trim(); } catch { /* next */ }
  }
  throw new Error('no chromium on PATH (scripts/bootstrap-web installs it)');
}

export function profile() {
  return fs.mkdtempSync(path.join(os.tmpdir(), 'pimko-chromium-'));
}

// A browser on a profile folder of its own, which outlives it: what the page
// stored is there when the next browser opens the folder.
export async function browser(userDataDir, device = PHONE) {
  const context = await chromium.launchPersistentContext(userDataDir, {
    executablePath: chromiumPath(),
    headless: true,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
    ...device,
  });
  const page = context.pages()[0] || await context.newPage();
  page.on('console', (m) => { if (process.env.PIMKO_WEB_VERBOSE) console.log('page:', m.text()); });
  return { context, page };
}

export async function open(page, url, { clock, seed } = {}) {
  const q = new URLSearchParams();
  if (clock) q.set('clock', clock);
  if (seed) q.set('seed', String(seed));
  await page.goto(url + (q.size ? '?' + q : ''));
  await page.waitForFunction(() => window.Module && Module.pimkoQuery && document.body.dataset.pimko === 'running', null, { timeout: 30000 });
}

export const query = (page, what, p = '') => page.evaluate(([w, x]) => Module.pimkoQuery(w, x), [what, p]);
export const dump = (page, p = '') => query(page, 'dump', p);

export async function until(page, what, test, ms = 20000) {
  const end = Date.now() + ms;
  let last;
  for (;;) {
    last = await dump(page);
    if (last.error) throw new Error(`${what}: ${last.error}`);
    if (test(last)) return last;
    if (Date.now() > end) throw new Error(`${what}: not reached in ${ms} ms; app ${JSON.stringify(last.app)}`);
    await page.waitForTimeout(100);
  }
}

// A stage point (device pixels of the stage) to the page's CSS pixels: the
// stage is drawn scaled to fit the canvas, centred.
export async function toPage(page, x, y) {
  const d = await dump(page, 'popup');
  return page.evaluate(([x, y, sw, sh]) => {
    const c = document.getElementById('canvas');
    const r = c.getBoundingClientRect();
    const scale = Math.min(c.width / sw, c.height / sh);
    const ox = (c.width - sw * scale) / 2, oy = (c.height - sh * scale) / 2;
    return { x: r.left + (ox + x * scale) * r.width / c.width, y: r.top + (oy + y * scale) * r.height / c.height };
  }, [x, y, d.stage.width, d.stage.height]);
}

// Touches through the browser's own touch events, as a finger would.
export class Finger {
  constructor(page, cdp) { this.page = page; this.cdp = cdp; }
  static async on(page) { return new Finger(page, await page.context().newCDPSession(page)); }
  send(type, points) { return this.cdp.send('Input.dispatchTouchEvent', { type, touchPoints: points }); }
  async tapAt(x, y) {
    await this.send('touchStart', [{ x, y }]);
    await this.page.waitForTimeout(60);
    await this.send('touchEnd', []);
  }
  async tap(objectPath) {
    const at = await query(this.page, 'locate', objectPath);
    if (at.error) throw new Error(at.error);
    const p = await toPage(this.page, at.x, at.y);
    await this.tapAt(p.x, p.y);
  }
  // Presses at a stage point, moves by (dx, dy) stage pixels in steps, lets go.
  async drag(objectPath, dx, dy, ms = 600) {
    const at = await query(this.page, 'locate', objectPath);
    if (at.error) throw new Error(at.error);
    const a = await toPage(this.page, at.x, at.y), b = await toPage(this.page, at.x + dx, at.y + dy);
    await this.send('touchStart', [{ x: a.x, y: a.y }]);
    const steps = Math.max(2, Math.round(ms / 33));
    for (let i = 1; i <= steps; i++) {
      await this.page.waitForTimeout(ms / steps);
      await this.send('touchMove', [{ x: a.x + (b.x - a.x) * i / steps, y: a.y + (b.y - a.y) * i / steps }]);
    }
    await this.send('touchEnd', []);
  }
}

export function shot(page, name) {
  fs.mkdirSync(OUT, { recursive: true });
  return page.screenshot({ path: path.join(OUT, name) });
}
