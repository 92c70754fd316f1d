#!/usr/bin/env node
// The web build in headless Chromium: time from navigation to the first
// frame drawn (first visit, from the network, and the second, from the
// service worker's cache), and frames drawn per second on the animated
// home screen by day and by night. Prints a table, the median of --runs.
//
//   node bench/web_bench.mjs [--dir build/web] [--runs 3] [--seconds 10]
//
// Needs tests/web's playwright-core (npm ci --prefix tests/web) and the
// system's chromium; the phone of the browser tests (915x412 at 2.625).
import path from 'node:path';
import { parseArgs } from 'node:util';

const here = path.dirname(new URL(import.meta.url).pathname);
const { values: args } = parseArgs({
  options: {
    dir: { type: 'string', default: path.join(here, '../build/web') },
    runs: { type: 'string', default: '3' },
    seconds: { type: 'string', default: '10' },
  },
});
process.env.PIMKO_WEB_DIR = path.resolve(args.dir);
const { serve, browser, profile, PHONE, DAY, NIGHT } = await import('../tests/web/pimko.mjs');
const runs = Number(args.runs), seconds = Number(args.seconds);

// The game's console lines, each with the page's own clock (ms since the
// navigation began), taken in the page as they are written.
async function watch(page) {
  await page.addInitScript(() => {
    window.pimkoLines = [];
    for (const name of ['log', 'warn']) {
      const write = console[name].bind(console);
      console[name] = (...a) => {
        const t = String(a[0]);
        if (t.startsWith('pimko: ')) window.pimkoLines.push({ t, at: performance.now() });
        write(...a);
      };
    }
  });
}
const lines = (page) => page.evaluate(() => window.pimkoLines || []);

async function firstFrame(page) {
  for (let i = 0; i < 300; i++) {
    const l = (await lines(page)).find((x) => x.t.includes('first frame drawn'));
    if (l) return l.at;
    await page.waitForTimeout(50);
  }
  return NaN;
}

// Frames drawn so far, from the game's frame log (once a second).
async function frames(page) {
  const l = (await lines(page)).reverse().find((x) => x.t.includes('frame log'));
  const m = l && l.t.match(/(\d+) drawn at (\d+) ms/);
  return m ? { n: Number(m[1]), ms: Number(m[2]) } : null;
}

const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };

const server = await serve();
const rows = { first: [], second: [], day: [], night: [] };
for (let r = 0; r < runs; r++) {
  const dir = profile();
  const { context, page } = await browser(dir, PHONE);
  await watch(page);
  await page.goto(server.url + '?framelog=1&clock=' + DAY);
  rows.first.push(await firstFrame(page));
  await page.evaluate(() => navigator.serviceWorker.ready);
  for (const [name, clock] of [['day', DAY], ['night', NIGHT]]) {
    await page.goto(server.url + '?framelog=1&clock=' + clock);
    if (name === 'day') rows.second.push(await firstFrame(page));
    // Past the credits the home screen animates: count its frames.
    await page.waitForTimeout(11000);
    const a = await frames(page);
    await page.waitForTimeout(seconds * 1000);
    const b = await frames(page);
    rows[name].push(a && b && b.ms > a.ms ? (b.n - a.n) * 1000 / (b.ms - a.ms) : NaN);
  }
  await context.close();
}
await server.close();

console.log(`phone 915x412 at 2.625, headless Chromium, median of ${runs} runs`);
console.log(`first frame after navigation, first visit (network)   ${median(rows.first).toFixed(0)} ms`);
console.log(`first frame after navigation, second visit (cache)    ${median(rows.second).toFixed(0)} ms`);
console.log(`frames drawn per second, home screen by day           ${median(rows.day).toFixed(1)}`);
console.log(`frames drawn per second, home screen by night         ${median(rows.night).toFixed(1)}`);
