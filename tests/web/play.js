// Plays the browser build in the system's Chromium over the DevTools
// protocol, as a player would: level 1 by touch (a new corner appears above
// the finger) in a phone's portrait viewport, level 1 again by mouse (the
// corner under the pointer) in a desktop landscape
// one in fresh storage, then level 2 after a reload, with the network off.
// With COLLECTED_URL and PORT, a build that sends its events to a collector
// at 127.0.0.1:PORT is checked against a stand-in collector: the first send
// is answered 503 and must come again with the same batch.
// usage: node play.js URL OUTDIR [COLLECTED_URL PORT]
'use strict';
const puppeteer = require('puppeteer-core');
const http = require('http');
const path = require('path');

const [url, outDir, collectedUrl, collectorPort] = process.argv.slice(2);
if (!url || !outDir) {
  console.error('usage: node play.js URL OUTDIR [COLLECTED_URL PORT]');
  process.exit(2);
}
const kAppKey = 'web-test-app-key';
const origin = new URL(url).origin;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const problems = [];

function fail(message) {
  throw new Error(message);
}

// The game's event stream: one JSON object per console line.
function watch(page, events, alsoAllowed) {
  page.on('console', (m) => {
    const text = m.text();
    if (text.startsWith('{')) {
      try {
        events.push(JSON.parse(text));
      } catch (e) {
        problems.push('console line is not JSON: ' + text.slice(0, 120));
      }
    } else if (/\[error\]|Aborted|exception/i.test(text)) {
      problems.push('page said: ' + text.slice(0, 200));
    }
  });
  page.on('pageerror', (e) => problems.push('page error: ' + e.message));
  page.on('request', (r) => {
    const u = r.url();
    const allowed = [origin + '/', 'data:'].concat(alsoAllowed || []);
    if (!allowed.some((a) => u.startsWith(a))) problems.push('request off the page: ' + u);
  });
}

async function waitEvent(events, from, pred, what, ms = 20000) {
  const end = Date.now() + ms;
  for (;;) {
    const i = events.slice(from).findIndex(pred);
    if (i >= 0) return from + i;
    if (Date.now() > end) fail('no ' + what + ' event (last: ' + JSON.stringify(events.slice(process.env.TD_WEB_DEBUG ? 0 : -3)) + ')');
    await sleep(50);
  }
}

async function started(page) {
  await page.waitForFunction(() => window.tdStartedMs !== undefined, {timeout: 30000});
  await sleep(300);
}

// Where a board point (world units) or a UI object is on the page.
async function at(page, x, y) {
  return page.evaluate((x, y) => (Module._td_world_to_page(x, y), Module.tdPoint), x, y);
}
async function objectAt(page, name) {
  const p = await page.evaluate((n) => (Module.ccall('td_object_to_page', null, ['string'], [n]), Module.tdPoint), name);
  if (!p || p[0] < 0) fail(name + ' is not on screen');
  return p;
}

async function canvasIs(page, w, h) {
  const size = await page.evaluate(() => [Module.canvas.width, Module.canvas.height]);
  if (size[0] !== w || size[1] !== h) fail('canvas is ' + size.join('x') + ', not ' + w + 'x' + h);
}

async function touchDrag(page, a, b) {
  await page.touchscreen.touchStart(a[0], a[1]);
  for (let i = 1; i <= 20; i++) {
    await page.touchscreen.touchMove(a[0] + ((b[0] - a[0]) * i) / 20, a[1] + ((b[1] - a[1]) * i) / 20);
    await sleep(16);
  }
  await sleep(150);
  await page.touchscreen.touchEnd();
}
async function mouseDrag(page, a, b) {
  await page.mouse.move(a[0], a[1]);
  await page.mouse.down();
  await page.mouse.move(b[0], b[1], {steps: 20});
  await sleep(150);
  await page.mouse.up();
}
async function mouseClick(page, p) {
  await page.mouse.move(p[0], p[1]);
  await sleep(50);
  await page.mouse.click(p[0], p[1], {delay: 80});
}

// One level: draw the corner onto the stop, start the train, see it finish.
async function playLevel(page, events, stage, drag, tap) {
  const from = events.length;
  await drag();
  await waitEvent(events, from, (e) => e.event === 'ready' && e.value === true, 'ready (stage ' + stage + ')');
  if (process.env.TD_WEB_DEBUG) await page.screenshot({path: '/tmp/dbg-' + stage + '.png'});
  await tap();
  await waitEvent(events, from, (e) => e.event === 'train_run', 'train_run');
  await waitEvent(events, from, (e) => e.event === 'level_finished' && e.stage === stage, 'level_finished', 30000);
}

// A stand-in for the collector: CORS for the page's origin, the app key, the
// body's shape; the first POST gets 503.
function standInCollector(port, pageOrigin) {
  const posts = [];
  const server = http.createServer((req, res) => {
    const cors = {'Access-Control-Allow-Origin': pageOrigin, 'Access-Control-Allow-Methods': 'POST',
      'Access-Control-Allow-Headers': 'Content-Type, X-App-Key, Content-Encoding'};
    if (req.method === 'OPTIONS') {
      res.writeHead(204, cors);
      return res.end();
    }
    let body = '';
    req.on('data', (c) => (body += c));
    req.on('end', () => {
      let status = 202, j = null;
      try {
        j = JSON.parse(body);
      } catch (e) {
        status = 400;
      }
      if (req.url !== '/v1/events' || req.method !== 'POST') status = 404;
      else if (req.headers['x-app-key'] !== kAppKey) status = 401;
      else if (!/^application\/json/.test(req.headers['content-type'] || '')) status = 415;
      else if (!j || !/^[A-Za-z0-9_-]{16,64}$/.test(j.batch) || !/^[A-Za-z0-9_-]{8,64}$/.test(j.installation) ||
               j.platform !== 'web' || !j.app_version || !Array.isArray(j.events) || !j.events.length) status = 400;
      else if (posts.length === 0) status = 503;
      posts.push({status, body: j});
      res.writeHead(status, Object.assign({'Content-Type': 'application/json'}, cors));
      res.end(JSON.stringify(status === 202 ? {batch: j.batch, accepted: j.events.length, duplicate: false} : {error: 'x'}));
    });
  });
  return new Promise((resolve) => server.listen(Number(port), '127.0.0.1', () => resolve({server, posts})));
}

async function collected(browser) {
  const {server, posts} = await standInCollector(collectorPort, new URL(collectedUrl).origin);
  try {
    const page = await (await browser.createBrowserContext()).newPage();
    const events = [];
    watch(page, events, [new URL(collectedUrl).origin + '/', 'http://127.0.0.1:' + collectorPort + '/v1/events']);
    await page.setViewport({width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true});
    await page.goto(collectedUrl);
    await started(page);
    // A batch is sealed after its first event is 10 s old; the resend follows within a second or two.
    const end = Date.now() + 40000;
    while (!posts.some((p) => p.status === 202) && Date.now() < end) await sleep(250);
    const ok = posts.find((p) => p.status === 202);
    if (!ok) fail('the page sent no batch the collector took: ' + JSON.stringify(posts.map((p) => p.status)));
    if (posts[0].status !== 503) fail('the first send was answered ' + posts[0].status + ', not 503 (bad body?)');
    if (posts[0].body.batch !== ok.body.batch || JSON.stringify(posts[0].body.events) !== JSON.stringify(ok.body.events))
      fail('the resend is not the same batch');
    const names = ok.body.events.map((e) => e.name || e.user_property);
    if (!names.includes('game_start')) fail('no game_start in the batch: ' + names);
    await page.close();
    console.log('web: events reached the collector (' + names.length + ' in batch ' + ok.body.batch.slice(0, 8) +
                '…, resent after a 503)');
  } finally {
    server.close();
  }
}

(async () => {
  const args = ['--headless=new', '--enable-unsafe-swiftshader', '--use-angle=swiftshader', '--mute-audio'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({executablePath: process.env.CHROMIUM || '/usr/bin/chromium', args});
  try {
    // 1. A phone, portrait, by touch, in storage of its own.
    const phone = await (await browser.createBrowserContext()).newPage();
    const events = [];
    watch(phone, events);
    await phone.setViewport({width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true});
    await phone.goto(url);
    await started(phone);
    await waitEvent(events, 0, (e) => e.event === 'level_start' && e.stage === 1, 'level_start 1');
    await canvasIs(phone, 1170, 2532);
    const scrolled = await phone.evaluate(() => [document.scrollingElement.scrollHeight, innerHeight]);
    if (scrolled[0] > scrolled[1]) fail('the page scrolls: ' + scrolled);
    await phone.screenshot({path: path.join(outDir, 'web-portrait-start.png')});
    // The finger ends 1.1 below the stop: only the finger offset puts the corner on it.
    const road = await at(phone, 0, 0), finger = await at(phone, -2.55, -1.1), start = await at(phone, 0, -6.5);
    await playLevel(phone, events, 1, () => touchDrag(phone, road, finger), () => phone.touchscreen.tap(start[0], start[1]));
    await sleep(800);
    await phone.screenshot({path: path.join(outDir, 'web-portrait-finished.png')});
    let from = events.length;
    const replay = await objectAt(phone, 'Canvas/FinishPanel/Replay');
    await phone.touchscreen.tap(replay[0], replay[1]);
    await waitEvent(events, from, (e) => e.event === 'level_start' && e.stage === 1, 'level_start 1 (replay)');
    // Turned to landscape: the canvas follows.
    await phone.setViewport({width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true});
    await sleep(400);
    await canvasIs(phone, 2532, 1170);
    await phone.screenshot({path: path.join(outDir, 'web-phone-landscape.png')});
    await phone.close();
    console.log('web: level 1 played by touch; the canvas followed the turn to landscape');

    // 2. A desktop window, landscape, by mouse, in fresh storage.
    const page = await (await browser.createBrowserContext()).newPage();
    events.length = 0;
    watch(page, events);
    await page.setViewport({width: 1000, height: 700, deviceScaleFactor: 1});
    await page.goto(url);
    await started(page);
    await waitEvent(events, 0, (e) => e.event === 'level_start' && e.stage === 1, 'level_start 1 (desktop)');
    await page.setViewport({width: 1280, height: 800, deviceScaleFactor: 1});
    await sleep(400);
    await canvasIs(page, 1280, 800);
    await page.screenshot({path: path.join(outDir, 'web-landscape-start.png')});
    // The pointer ends on the stop: no offset for a mouse.
    const road2 = await at(page, 0, 0), stop = await at(page, -2.5, 0), start2 = await at(page, 0, -6.5);
    await playLevel(page, events, 1, () => mouseDrag(page, road2, stop), () => mouseClick(page, start2));
    await sleep(800);  // the panel's buttons grow in
    await page.screenshot({path: path.join(outDir, 'web-landscape-finished.png')});
    from = events.length;
    await mouseClick(page, await objectAt(page, 'Canvas/FinishPanel/Next'));
    await waitEvent(events, from, (e) => e.event === 'level_start' && e.stage === 2, 'level_start 2');
    console.log('web: level 1 played by mouse, on to level 2');

    // 3. Progress kept: a reload comes back at level 2.
    await sleep(500);  // the save's sync into IndexedDB
    events.length = 0;
    await page.reload();
    await started(page);
    const first = events.find((e) => e.event === 'level_start');
    if (!first || first.stage !== 2) fail('after a reload the game is at ' + JSON.stringify(first) + ', not level 2');
    console.log('web: reload came back at level 2');

    // 4. The network off: the game plays on (its connectivity check just fails).
    await page.setOfflineMode(true);
    // The start is clicked below its middle, away from the road that now leaves it sideways.
    const a = await at(page, 0, -1.3), b = await at(page, 2.4, -1.7), s = await at(page, 0, -7.0);
    await playLevel(page, events, 2, () => mouseDrag(page, a, b), () => mouseClick(page, s));
    await page.screenshot({path: path.join(outDir, 'web-offline-finished.png')});
    await page.setOfflineMode(false);
    console.log('web: level 2 played with the network off');

    if (collectedUrl) await collected(browser);

    // 5. A browser storage that refuses: the game plays on and says so.
    {
      const refused = await (await browser.createBrowserContext()).newPage();
      const ev = [], said = [];
      watch(refused, ev);
      refused.on('console', (m) => said.push(m.text()));
      await refused.setViewport({width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true});
      await refused.goto(url + '?storage=broken');
      await started(refused);
      const r0 = await at(refused, 0, 0), r1 = await at(refused, -2.55, -1.1), rs = await at(refused, 0, -6.5);
      await playLevel(refused, ev, 1, () => touchDrag(refused, r0, r1), () => refused.touchscreen.tap(rs[0], rs[1]));
      await sleep(500);
      if (!said.some((t) => /cannot write into the data directory: browser storage/.test(t)))
        fail('a refused save was not reported');
      await refused.screenshot({path: path.join(outDir, 'web-storage-refused.png')});
      await refused.close();
      // Its own error lines are expected here, not problems.
      for (let i = problems.length - 1; i >= 0; i--)
        if (/browser storage|Progress/.test(problems[i])) problems.splice(i, 1);
      console.log('web: a refused save is reported and play goes on');
    }

    const needed = ['level_start', 'ready', 'train_run', 'train_arrived', 'level_finished'];
    const seen = new Set(events.map((e) => e.event));
    for (const n of needed)
      if (!seen.has(n)) problems.push('no ' + n + ' event after the reload');
    for (const e of events)
      if (typeof e.frame !== 'number' || typeof e.t !== 'number') problems.push('event without frame/t: ' + JSON.stringify(e));
  } finally {
    await browser.close();
  }
  if (problems.length) fail(problems.join('\n'));
  console.log('web: all browser checks passed');
})().catch((e) => {
  console.error('web: FAILED: ' + e.message);
  process.exit(1);
});
