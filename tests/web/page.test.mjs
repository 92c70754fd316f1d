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

// Each test has its browser, profile and server: three run side by side.
describe('Pimko in the browser', { concurrency: 3 }, () => {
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
      // Sound and full screen wait for the first touch.
      assert.equal(await page.evaluate(() => Module.SDL2.audioContext.state), 'running');
      await page.waitForFunction(() => document.fullscreenElement === document.documentElement, null, { timeout: 5000 });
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

  test('the back button from a game leads home, and on the home screen ends the game calmly', () =>
    session(PHONE, async ({ page, server }) => {
      await open(page, server.url, { clock: DAY });
      await home(page);
      const finger = await Finger.on(page);
      await finger.tap(BUTTON('catcher'));
      await until(page, 'the catcher game', (d) => d.app.current === 'catcher_screen' && !d.app.animating, 8000);
      await page.goBack();
      let d = await until(page, 'home after back', (x) => x.app.current === HOME && !x.app.animating, 8000);
      assert.deepEqual(d.app.history, []);
      assert.equal(await page.evaluate(() => document.body.dataset.pimko), 'running');

      // The next back on the home screen (after a touch, as a child's would
      // be) ends the game: the progress stays saved and the page stays calm.
      await finger.tapAt(450, 30);
      await page.waitForTimeout(300);
      await page.goBack();
      await page.waitForFunction(() => document.body.dataset.pimko === 'ended', null, { timeout: 8000 });
      assert.ok(await page.isVisible('#goodbye'));
      assert.match(await page.innerText('#goodbye'), /Do zobaczenia!/);
      assert.match((await query(page, 'dump')).error, /ended/);
      await shot(page, 'phone-goodbye.png');
      const stored = await page.evaluate(() => new Promise((resolve, reject) => {
        const req = indexedDB.open('/pimko');
        req.onerror = () => reject(req.error);
        req.onsuccess = () => {
          const all = req.result.transaction('FILE_DATA').objectStore('FILE_DATA').getAllKeys();
          all.onsuccess = () => resolve(all.result);
        };
      }));
      assert.ok(stored.some((k) => k.endsWith('.json')), `the record is in IndexedDB: ${stored}`);

      // Another go starts the game again, with its progress.
      await finger.tapAt(...await page.evaluate(() => {
        const r = document.getElementById('again').getBoundingClientRect();
        return [r.x + r.width / 2, r.y + r.height / 2];
      }));
      await page.waitForFunction(() => document.body.dataset.pimko === 'running', null, { timeout: 30000 });
      await home(page);
    }));

  test('the finger drives the feather, the bowl and the jumper\'s pull', () =>
    session(TABLET, async ({ page, server }) => {
      await open(page, server.url, { clock: DAY });
      const k = (await home(page)).config.SCALE_RATIO;  // design pixels to the stage's
      await shot(page, 'tablet-day-home.png');
      const finger = await Finger.on(page);

      await finger.tap(BUTTON('catcher'));
      await until(page, 'the catcher running', (d) => screenState(d, 'catcher_screen') === 'running', 15000);
      const x0 = (await dump(page)).screens.catcher_screen.bowl_x;
      await finger.drag('catcher_screen.bowl', 400 * k, 0, 600);
      const x1 = (await dump(page)).screens.catcher_screen.bowl_x;
      assert.ok(x1 - x0 > 200 * k, `the bowl follows the finger: ${x0} -> ${x1}`);
      await shot(page, 'tablet-catcher.png');
      await page.goBack();
      await home(page);

      await finger.tap(BUTTON('jumper'));
      await until(page, 'the jumper running', (d) => screenState(d, 'jumper_screen') === 'running', 15000);
      const y0 = (await query(page, 'locate', 'jumper_screen.b2d.pimko')).y;
      await finger.drag('jumper_screen.b2d.pimko', -80 * k, 150 * k, 300);
      await page.waitForTimeout(400);
      const flying = find((await dump(page, 'jumper_screen.b2d.pimko')).tree, 'flying');
      const y1 = (await query(page, 'locate', 'jumper_screen.b2d.pimko')).y;
      assert.ok(flying.visible || y1 < y0 - 50 * k, `the pull launches Pimko: y ${y0} -> ${y1}`);
      await shot(page, 'tablet-jumper.png');
      await page.goBack();
      await home(page);

      // The tickle game is played on the home screen by day.
      await finger.tap(BUTTON('tickler'));
      await page.waitForTimeout(1200);
      const feather = 'home_screen.tickler.feather';
      const before = await query(page, 'locate', feather);
      await finger.drag(feather, -300 * k, 0, 800);
      const moved = await query(page, 'locate', feather);
      assert.ok(before.x - moved.x > 150 * k, `the feather follows the finger: ${before.x} -> ${moved.x}`);
      await shot(page, 'tablet-tickle.png');
    }));

  test('a hidden tab deactivates the game and a shown one brings it back', () =>
    session(PHONE, async ({ page, server }) => {
      await open(page, server.url, { clock: NIGHT });
      await home(page);
      let d = await dump(page, 'popup');
      assert.ok(d.app.application_active);
      assert.ok(d.sound.playing.length > 0, 'the night loop plays');
      const setHidden = (hidden) => page.evaluate((h) => {
        Object.defineProperty(document, 'hidden', { value: h, configurable: true });
        Object.defineProperty(document, 'visibilityState', { value: h ? 'hidden' : 'visible', configurable: true });
        document.dispatchEvent(new Event('visibilitychange'));
        return Module.pimkoQuery('dump', 'popup');
      }, hidden);
      // Deactivated at once, without waiting for a frame (a hidden tab gets none).
      d = await setHidden(true);
      assert.equal(d.app.application_active, false);
      assert.deepEqual(d.sound.playing, []);
      d = await setHidden(false);
      assert.equal(d.app.application_active, true);
      d = await until(page, 'the loop again', (x) => x.sound.playing.length > 0, 3000);
    }));

  test('a second tab waits while the first plays, then starts with its progress', () =>
    session(PHONE, async ({ context, page, server }) => {
      await open(page, server.url, { clock: NIGHT });
      await home(page);
      const second = await context.newPage();
      await second.goto(server.url + '?clock=' + NIGHT);
      await second.waitForFunction(() => document.body.dataset.pimko === 'elsewhere', null, { timeout: 10000 });
      assert.ok(await second.isVisible('#elsewhere'));
      await shot(second, 'phone-elsewhere.png');
      await page.close();
      await second.waitForFunction(() => document.body.dataset.pimko === 'running', null, { timeout: 30000 });
      await home(second);
    }));

  test('a record that cannot be read is kept aside and the game starts fresh', () =>
    session(PHONE, async ({ page, server }) => {
      await open(page, server.url, { clock: NIGHT });
      await home(page);
      await page.evaluate(() => Module.pimkoSaved());
      const files = () => page.evaluate(() => new Promise((resolve, reject) => {
        const req = indexedDB.open('/pimko');
        req.onerror = () => reject(req.error);
        req.onsuccess = () => {
          const store = req.result.transaction('FILE_DATA').objectStore('FILE_DATA');
          const keys = store.getAllKeys(), values = store.getAll();
          values.onsuccess = () => resolve(Object.fromEntries(keys.result.map((k, i) =>
            [k, values.result[i].contents ? new TextDecoder().decode(values.result[i].contents) : null])));
        };
      }));
      const record = Object.keys(await files()).find((k) => k.endsWith('.json'));
      assert.ok(record, 'a record is stored');
      // Broken while the game is away.
      await page.goto('about:blank');
      await page.goto(server.url + 'manifest.webmanifest');
      await page.evaluate((key) => new Promise((resolve, reject) => {
        const req = indexedDB.open('/pimko');
        req.onsuccess = () => {
          const tx = req.result.transaction('FILE_DATA', 'readwrite');
          const store = tx.objectStore('FILE_DATA');
          const get = store.get(key);
          get.onsuccess = () => {
            const entry = get.result;
            entry.contents = new TextEncoder().encode('{"catcher": 0.5, "memo');
            entry.timestamp = new Date();
            store.put(entry, key);
          };
          tx.oncomplete = resolve;
          tx.onerror = () => reject(tx.error);
        };
      }), record);
      await open(page, server.url, { clock: NIGHT });
      const d = await home(page);
      assert.equal(d.store.catcher, 0, 'the game starts fresh');
      await page.evaluate(() => Module.pimkoSaved());
      const after = await files();
      const aside = Object.entries(after).filter(([k, v]) => k !== record && v === '{"catcher": 0.5, "memo');
      assert.equal(aside.length, 1, `the broken record is kept aside: ${Object.keys(after)}`);
      assert.equal(JSON.parse(after[record]).catcher, 0, 'and a good one written in its place');
    }));

  test('a page opened upright gets a landscape stage, and turning the device fills the screen with it', () =>
    session({ ...PHONE, viewport: { width: 412, height: 915 } }, async ({ page, server }) => {
      await open(page, server.url, { clock: NIGHT });
      let d = await home(page);
      assert.deepEqual(d.stage, { width: Math.floor(915 * 2.625), height: Math.floor(412 * 2.625) });
      await shot(page, 'phone-upright.png');
      await page.setViewportSize({ width: 915, height: 412 });
      await page.waitForFunction(() => document.getElementById('canvas').width === Math.floor(915 * 2.625), null, { timeout: 5000 });
      d = await dump(page);
      assert.deepEqual(d.stage, { width: Math.floor(915 * 2.625), height: Math.floor(412 * 2.625) }, 'the stage keeps its size');
      await page.waitForTimeout(500);
      await shot(page, 'phone-turned.png');
      // Touch still lands where the stage is drawn.
      const finger = await Finger.on(page);
      await finger.tap(BUTTON('memory'));
      await until(page, 'the memory game', (x) => x.app.current === 'memory_screen', 8000);
    }));
});
