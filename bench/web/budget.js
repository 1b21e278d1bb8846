// The browser build's budget figures, measured in headless Chromium: page
// load to the first drawn frame, the bytes a player downloads (gzip), a
// level-60 frame at rest, and the program's memory after 60 levels.
// usage: node budget.js URL BUILD_DIR   (prints one "name value unit" line each)
'use strict';
const puppeteer = require('puppeteer-core');
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');

const [url, dir] = process.argv.slice(2);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

(async () => {
  let gz = 0, raw = 0;
  for (const f of ['index.html', 'trackdraw.js', 'trackdraw.wasm', 'trackdraw.data']) {
    const b = fs.readFileSync(path.join(dir, f));
    raw += b.length;
    gz += zlib.gzipSync(b, {level: 9}).length;
  }
  console.log(`transfer_gzip ${(gz / 1048576).toFixed(2)} MB (uncompressed ${(raw / 1048576).toFixed(2)} MB)`);

  const args = ['--headless=new', '--enable-unsafe-swiftshader', '--use-angle=swiftshader', '--mute-audio'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({executablePath: process.env.CHROMIUM || '/usr/bin/chromium', args});
  try {
    // First drawn frame, over five fresh loads (median), from navigation start.
    const loads = [];
    for (let i = 0; i < 5; i++) {
      const ctx = await browser.createBrowserContext();
      const page = await ctx.newPage();
      await page.setViewport({width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true});
      await page.goto(url);
      await page.waitForFunction(() => Module.tdFirstFrameMs !== undefined, {timeout: 30000});
      loads.push(await page.evaluate(() => Module.tdFirstFrameMs));
      await ctx.close();
    }
    loads.sort((a, b) => a - b);
    console.log(`first_frame ${loads[2].toFixed(0)} ms (median of 5; ${loads.map((v) => v.toFixed(0)).join(', ')})`);

    // Level 60 at rest: nothing moves, nothing is touched.
    {
      const ctx = await browser.createBrowserContext();
      const page = await ctx.newPage();
      await page.setViewport({width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true});
      await page.goto(url + '?arg=--stage&arg=60');
      await page.waitForFunction(() => Module.tdFirstFrameMs !== undefined, {timeout: 30000});
      await sleep(3000);
      const busy = await page.evaluate(() => (Module._td_frame_stats(), Module.tdFrames));
      console.log(`level60_frames_first_3s ${busy.meanMs.toFixed(2)} ms (mean of ${busy.count} frames while it ` +
                  `comes in, worst ${busy.worstMs.toFixed(2)})`);
      await sleep(3000);
      const f = await page.evaluate(() => (Module._td_frame_stats(), Module.tdFrames));
      console.log(`level60_frame_at_rest ${f.meanMs.toFixed(2)} ms (mean of ${f.count} frames, worst ${f.worstMs.toFixed(2)})`);
      console.log(`heap_level60 ${(f.heapBytes / 1048576).toFixed(1)} MB`);
      await ctx.close();
    }

    // Sixty levels played from their recorded solutions, then the heap.
    {
      const ctx = await browser.createBrowserContext();
      const page = await ctx.newPage();
      let done = false;
      page.on('console', (m) => {
        if (/^soak: end/.test(m.text())) done = true;
      });
      await page.goto(url + '?arg=--soak&arg=60', {timeout: 0});
      const t0 = Date.now();
      while (!done && Date.now() - t0 < 600000) await sleep(500);
      const heap = await page.evaluate(() => Module.HEAP8.length);
      console.log(`heap_after_60_levels ${(heap / 1048576).toFixed(1)} MB${done ? '' : ' (soak did not finish)'}`);
      await ctx.close();
    }
  } finally {
    await browser.close();
  }
})().catch((e) => {
  console.error('budget: ' + e.message);
  process.exit(1);
});
