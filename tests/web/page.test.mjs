// The web build in headless Chromium, played by touch as a child would:
//   node --test tests/web/        (after scripts/build web)
// Screenshots are left in build/web-tests/.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { after, before, describe, test } from 'node:test';
import {
  DAY, Finger, NIGHT, PHONE, TABLET, browser, dump, open, profile, query, serve, shot, until,
} from './pimko.mjs';

const FINISHED = 'BRAWO, GRA ZAKOŃCZONA!\nPAMIĘTAJ, ŻE MOŻESZ BAWIĆ SIĘ DALEJ!';
const HOME = 'home_screen';
const BUTTON = (game) => `home_screen.centered_buttons.btn_${game}`;

// The home screen, its credits over and its rings still.
const home = (page) => until(page, 'the home screen', (d) => d.app.current === HOME && !d.app.animating && d.time_ms > 9500, 30000);
const screenState = (d, s) => d.screens[s].state;

function find(tree, name) {
  if (tree.name === name) return tree;
  for (const c of tree.children || []) {
    const f = find(c, name);
    if (f) return f;
  }
  return null;
}

// The browser process on a profile folder: the one with no --type.
function browserPid(userDataDir) {
  for (const pid of fs.readdirSync('/proc').filter((n) => /^\d+$/.test(n))) {
    let cmd;
    try { cmd = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0'); } catch { continue; }
    if (cmd.includes(`--user-data-dir=${userDataDir}`) && !cmd.some((a) => a.startsWith('--type='))) return Number(pid);
  }
  return null;
}

// Turns every pair by the letters the dump tells, a card at a time.
async function winMemory(page, finger) {
  let moves = 0;
  for (;;) {
    const d = await dump(page, 'memory_screen.holder');
    if (screenState(d, 'memory_screen') !== 'running') return d;
    const open = d.tree.children.filter((c) => !c.guessed);
    const first = open[0];
    const second = open.find((c) => c !== first && c.letter === first.letter);
    for (const card of [first, second]) {
      await finger.tap(`memory_screen.holder.${card.name}`);
      await page.waitForTimeout(450);
    }
    if (++moves === 3) await shot(page, 'phone-memory.png');
  }
}

// One browser on a profile of its own, and a server, for each test.
async function session(device, fn) {
  const dir = profile();
  const server = await serve();
  const run = { dir, server, ...(await browser(dir, device)) };
  try {
    await fn(run);
  } finally {
    await run.context.close().catch(() => {});
    await server.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

describe('Pimko in the browser', () => {
  test('a memory game won by touch shows on its ring after a reload offline and after the browser was killed', () =>
    session(PHONE, async (run) => {
      const { page, server } = run;
      await open(page, server.url, { clock: NIGHT, seed: 5 });
      let d = await home(page);
      assert.equal(d.stage.width, Math.floor(915 * 2.625), 'the stage is the page in device pixels');
      assert.equal(d.stage.height, Math.floor(412 * 2.625));
      assert.equal(d.store.memory, 0);
      await shot(page, 'phone-night-home.png');
      const finger = await Finger.on(page);

      await finger.tap(BUTTON('memory'));
      // Sound waits for the first touch.
      assert.equal(await page.evaluate(() => Module.SDL2.audioContext.state), 'running');
      await until(page, 'the memory game', (x) => screenState(x, 'memory_screen') === 'running', 15000);
      d = await winMemory(page, finger);
      assert.equal(d.screens.memory_screen.guessed, d.screens.memory_screen.pairs, 'every pair found');
      d = await until(page, 'the outro', (x) => x.popup.text === FINISHED, 5000);
      await page.waitForTimeout(1500);
      await finger.tap('popup.inner.close');
      d = await until(page, 'home again', (x) => x.app.current === HOME && !x.app.animating, 8000);
      const won = d.store.memory;
      assert.ok(won > 0, `a win is stored (${won})`);
      await page.waitForTimeout(3500);  // the rings fill one after another
      d = await dump(page, BUTTON('memory'));
      assert.equal(d.tree.percent, won, 'the ring shows the stored progress');
      await page.evaluate(() => Module.pimkoSaved());

      // No network: the page, the game and its data come from the service worker.
      await server.close();
      await page.reload();
      await page.waitForFunction(() => document.body.dataset.pimko === 'running', null, { timeout: 30000 });
      await home(page);
      await page.waitForTimeout(3500);
      d = await dump(page, BUTTON('memory'));
      assert.equal(d.store.memory, won, 'the progress survives the reload');
      assert.equal(d.tree.percent, won, 'and its ring shows it');
      await shot(page, 'phone-night-home-offline.png');

      // A killed browser: the progress was in IndexedDB already.
      const pid = browserPid(run.dir);
      assert.ok(pid, 'the browser process is found');
      process.kill(pid, 'SIGKILL');
      await run.context.close().catch(() => {});
      Object.assign(run, await browser(run.dir, PHONE));
      await open(run.page, server.url, { clock: NIGHT });
      await home(run.page);
      assert.equal((await dump(run.page)).store.memory, won, 'the progress survives a killed browser');
    }));
});
