// Debian's chromium, headless, driven by puppeteer-core (which downloads no
// browser of its own): shared by the browser tests and the measurements.
import puppeteer from 'puppeteer-core';

// A fresh browser with its own profile folder.
export function openBrowser(executable, profileDir) {
  const args = ['--headless=new', '--disable-gpu', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    `--user-data-dir=${profileDir}`];
  // Run as root, chromium starts only without its sandbox.
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  // Its crash reports and caches go to the profile folder too, not home.
  const env = { ...process.env, HOME: profileDir, XDG_CONFIG_HOME: profileDir,
    XDG_CACHE_HOME: profileDir };
  return puppeteer.launch({ executablePath: executable, headless: true, args, env,
    defaultViewport: { width: 1400, height: 1100 } });
}

// Opens a page. On virtual time (the default) its clock runs as fast as the
// page can go and stands still only while files are being fetched, as with
// chromium's --virtual-time-budget; on real time it runs as a player sees it.
// With `touch` the page is on a touch screen; `viewport` ({ width, height })
// makes it a phone's (mobile, touch) or a browser window's; `before` is
// given the page before it is loaded. An error in the page's script
// goes to `onError` (by default it is printed).
export async function openPage(browser, url,
  { virtualTime = true, touch = false, viewport = null, before = null,
    onError = (e) => console.log(`page error: ${e.message}`) } = {}) {
  const page = await browser.newPage();
  page.on('pageerror', onError);
  if (viewport && !touch) await page.setViewport(viewport);
  if (touch) {
    await page.setViewport({ ...(viewport || { width: 1400, height: 1100 }), hasTouch: true,
      isMobile: viewport !== null });
    const client = await page.createCDPSession();
    await client.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
  }
  if (virtualTime) {
    // Virtual time stands still while a fetch is pending, and the service
    // worker's fetches of the page's files for offline play may wait on
    // timers of their own: on a loaded machine the two have held each
    // other up for minutes. The page keeps itself offline only on real
    // time (the offline case), so on virtual time it has no service worker.
    await page.evaluateOnNewDocument(() => { delete Navigator.prototype.serviceWorker; });
    const client = await page.createCDPSession();
    // Virtual time moves on only when the page has no task waiting; a page
    // that plays a sound is handed tasks by the browser's audio thread on
    // real time, and on a loaded machine they can come as fast as it takes
    // them: after a hundred tasks in a row the clock is moved on anyway,
    // or the page's clock stands still for good (the game stops at a
    // frame, a tap is never taken).
    await client.send('Emulation.setVirtualTimePolicy',
      { policy: 'pauseIfNetworkFetchesPending', budget: 1e9, maxVirtualTimeTaskStarvationCount: 100 });
  }
  if (before) await before(page);
  await page.goto(url, { waitUntil: 'domcontentloaded' });
  return page;
}
