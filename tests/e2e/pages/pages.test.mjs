// The local pages in headless Chromium. A loopback server serves the stored pages as the program
// reads them back, with the security policy the local origin sends; the shell's page script runs
// at document start; a stand-in bridge answers `briefing`, `start_sitting` and `try_again` as each
// test says. The page's timers run on a paused fake clock, so refreshes happen only when a test
// moves time on.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { existsSync, mkdirSync, readFileSync } from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { chromium } from 'playwright-core';

const storedDir = process.env.ORLU_STORED_PAGES;
const templatePath = process.env.ORLU_PAGE_SCRIPT_TEMPLATE;
const downloadHost = process.env.ORLU_DOWNLOAD_HOST || 'www.kestrova.example';
const screenshotDir = process.env.ORLU_SCREENSHOT_DIR || path.resolve('screenshots');
const chromiumPath = process.env.ORLU_CHROMIUM || '/usr/bin/chromium';
assert.ok(storedDir && existsSync(path.join(storedDir, 'index.html')), 'ORLU_STORED_PAGES holds the pages');
assert.ok(templatePath, 'ORLU_PAGE_SCRIPT_TEMPLATE names the page script template');

const STYLE_NONCE_MARKER = '__FRAMEWORK_STYLE_NONCE__';
// The local origin's header for the local page, drawn with a known nonce.
const [POLICY_AS_SERVED, KNOWN_NONCE] = readFileSync(path.join(storedDir, 'index-policy.txt'), 'utf8').split('\n');
const scriptHashes = /script-src 'self' ([^;]+)/.exec(POLICY_AS_SERVED)[1].split(' ');
const bridgeName = /window\.(__[A-Za-z_]+__)/.exec(readFileSync(path.join(storedDir, 'briefing.js'), 'utf8'))[1];
const template = readFileSync(templatePath, 'utf8');
const SETTINGS_MARKER = '__ORLU_SETTINGS__';

const CONNECTING = 'Connecting to Kestrova\u2026';
const TEXTS = {
  product: 'Kestrova Lockway',
  'briefing-title': 'Before you start',
  'not-loading-message': "Kestrova isn't loading. Check that this computer is connected to the internet, then try again.",
  'try-again': 'Try again',
  start: 'Continue',
  'virtual-machine': "This computer is a virtual machine, so the exam can't be locked down on it. Close this window and open the Kestrova Lockway on the computer itself.",
  'remote-session': "This computer is being used through Remote Desktop, so the exam can't be locked down on it. Close this window and open the Kestrova Lockway at the computer itself.",
  outdated: `This version of the Kestrova Lockway is out of date, so exams can't be taken in it. Close this window and install the latest version from ${downloadHost}/certifications/lockway, or ask your IT team to.`,
};
const EFFECTS = [
  "It fills the screen, and you can't switch to other apps.",
  "Apps that aren't allowed during the exam are closed, and closed again if they're opened.",
  "Anything you've copied is cleared, and screenshots and screen sharing are blocked.",
];
const SAVE_NOTE = "Save your work in your other apps first. You can't get back to them until you leave, and anything unsaved in the apps above may be lost.";

const CONTENT_TYPES = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.woff2': 'font/woff2' };

// The local origin's answer: the stored file, or the local page for anything not stored; an HTML
// page gets a fresh nonce in its style element and in the policy header.
const served = [];
function localOrigin(request, response) {
  const url = new URL(request.url, 'http://127.0.0.1');
  let file = url.pathname.replace(/\/$/, '') || '/index.html';
  if (file.includes('..') || !existsSync(path.join(storedDir, file)) || file === '/index-policy.txt') {
    file = '/index.html';
  }
  let body = readFileSync(path.join(storedDir, file));
  const headers = { 'content-type': CONTENT_TYPES[path.extname(file)] || 'application/octet-stream' };
  if (file.endsWith('.html')) {
    const nonce = randomBytes(8).readBigUInt64LE().toString();
    body = Buffer.from(body.toString('utf8').split(STYLE_NONCE_MARKER).join(nonce));
    headers['content-security-policy'] = POLICY_AS_SERVED.split(`'nonce-${KNOWN_NONCE}'`).join(`'nonce-${nonce}'`);
    served.push({ nonce, policy: headers['content-security-policy'] });
  }
  response.writeHead(200, headers);
  response.end(body);
}

let browser;
let server;
let L;

function settingsFor(overrides) {
  return {
    version: '1.0.2',
    platform: 'windows',
    startUrl: 'http://127.0.0.1:9/certifications/start',
    frontendOrigins: ['http://127.0.0.1:9'],
    examPaths: ['/certifications'],
    leaveShortcutInPage: true,
    leaveButtonOrigins: ['http://127.0.0.1:9', 'orlu://localhost', L],
    bundledOrigins: ['orlu://localhost', L],
    developmentBanner: null,
    refusal: null,
    ...overrides,
  };
}

// Opens the local page with the query. `answer(command, n)` gives the bridge's answer to the n-th
// call of that command (a value, a promise, or a throw for a failed call).
async function openPage({ query = '', settings = {}, bridge = true, answer = () => null } = {}) {
  const context = await browser.newContext({ viewport: { width: 720, height: 700 } });
  const calls = [];
  const counts = {};
  const shell = { answer };
  // Calls that reached this side, and those of them whose answer is given (a value or a throw).
  const bridgeCalls = { received: 0, answered: 0 };
  await context.exposeFunction('__pagesTestCall', async (command) => {
    counts[command] = (counts[command] || 0) + 1;
    calls.push(command);
    bridgeCalls.received += 1;
    try {
      return await shell.answer(command, counts[command]);
    } finally {
      bridgeCalls.answered += 1;
    }
  });
  await context.addInitScript(() => {
    window.__violations = [];
    document.addEventListener('securitypolicyviolation', (e) => {
      window.__violations.push(`${e.violatedDirective} ${e.blockedURI}`);
    });
  });
  if (bridge) {
    await context.addInitScript((name) => {
      if (window.top !== window) return;
      // The page counts its calls and the answers that reached it, for settle().
      window.__bridgeCalls = { made: 0, answered: 0 };
      const counted = () => {
        window.__bridgeCalls.answered += 1;
      };
      window[name] = {
        invoke: (command) => {
          window.__bridgeCalls.made += 1;
          const answer = window.__pagesTestCall(command);
          answer.then(counted, counted);
          return answer;
        },
      };
    }, bridgeName);
  }
  const rendered = template.replace(SETTINGS_MARKER, JSON.stringify(settingsFor(settings)));
  await context.addInitScript(`if (window.top === window) {\n${rendered}\n}`);
  await context.clock.install({ time: 0 });
  const page = await context.newPage();
  await page.clock.pauseAt(1000);
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  await page.goto(`${L}/index.html${query}`);
  await page.waitForLoadState('load');
  bridges.set(page, bridgeCalls);
  await settle(page);
  return { context, page, calls, shell, errors, count: (c) => calls.filter((x) => x === c).length };
}

// Each open page's count of bridge calls on this side.
const bridges = new WeakMap();

// Waits until every call the page made has reached this side, and every answer given here has
// reached the page and its handlers have run (a handler that calls again is waited for too). An
// answer the test holds back is not waited for. The page's own timers are paused, so nothing else
// moves meanwhile.
async function settle(page) {
  const here = bridges.get(page);
  const deadline = Date.now() + 15000;
  let quiet = 0;
  while (quiet < 2) {
    // Each round trip lets the page run its handlers and this side receive its calls.
    const there = await page.evaluate(() => window.__bridgeCalls || { made: 0, answered: 0 });
    const waiting = here.received - here.answered;
    quiet = there.made === here.received && there.answered + waiting === there.made ? quiet + 1 : 0;
    if (quiet < 2 && Date.now() > deadline) {
      throw new Error(`bridge calls did not settle: page ${JSON.stringify(there)}, here ${JSON.stringify(here)}`);
    }
  }
}

async function tick(page, ms = 2000) {
  await page.clock.runFor(ms);
  await settle(page);
}

async function rootAttributes(page) {
  return page.evaluate(() =>
    ['data-refusal', 'data-briefing', 'data-applications', 'data-not-loading']
      .filter((a) => document.documentElement.hasAttribute(a))
      .map((a) => (a === 'data-refusal' ? `${a}=${document.documentElement.getAttribute(a)}` : a))
  );
}

// Which parts are shown, by id, in document order.
async function shown(page) {
  return page.evaluate(() => {
    const ids = ['brand', 'connecting', 'briefing', 'closing', 'not-loading', 'virtual-machine', 'remote-session', 'outdated'];
    return ids.filter((id) => {
      const element = document.getElementById(id);
      return element && element.getClientRects().length > 0 && getComputedStyle(element).visibility !== 'hidden';
    });
  });
}

async function names(page) {
  return page.$$eval('#applications li', (items) => items.map((i) => i.textContent));
}

function deferred() {
  let resolve;
  let reject;
  const promise = new Promise((a, b) => {
    resolve = a;
    reject = b;
  });
  return { promise, resolve, reject };
}

before(async () => {
  server = http.createServer(localOrigin);
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  L = `http://127.0.0.1:${server.address().port}`;
  const args = [
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
  ];
  if (process.getuid && process.getuid() === 0) {
    args.push('--no-sandbox');
  }
  browser = await chromium.launch({ executablePath: chromiumPath, headless: true, args });
  mkdirSync(screenshotDir, { recursive: true });
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
});

describe('the local page', () => {
  test('shows only the large name block and the connecting line with no attribute set', async () => {
    const { context, page, errors } = await openPage({ bridge: false });
    try {
      assert.deepEqual(await rootAttributes(page), []);
      assert.deepEqual(await shown(page), ['brand', 'connecting']);
      assert.equal(await page.textContent('#connecting'), CONNECTING);
      assert.equal(await page.getAttribute('#connecting', 'role'), 'status');
      assert.equal((await page.$eval('.mark', (m) => m.getBoundingClientRect().width)), 56);
      await page.screenshot({ path: path.join(screenshotDir, 'connecting.png') });
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  test('is served with the policy that allows its scripts, its nonce-carrying style and its fonts', async () => {
    const before = served.length;
    const { context, page, errors } = await openPage({ answer: () => ({ applications: ['Slack'] }) });
    try {
      const { nonce, policy } = served[before];
      assert.match(policy, new RegExp(`style-src 'self' 'unsafe-inline' 'nonce-${nonce}'(;|$)`));
      assert.match(policy, new RegExp(`script-src 'self' ${scriptHashes.map((h) => h.replace(/[+/=]/g, '\\$&')).join(' ')}(;|$)`));
      assert.equal(scriptHashes.length, 2);
      assert.equal(await page.$eval('style', (s) => s.nonce), nonce);
      assert.equal(await page.$$eval('style', (s) => s.length), 1);
      // The style sheet applied and both scripts ran.
      assert.equal(await page.evaluate(() => getComputedStyle(document.body).backgroundColor), 'rgb(4, 4, 4)');
      assert.ok((await rootAttributes(page)).includes('data-briefing'));
      await page.evaluate(() => document.fonts.ready);
      assert.ok(await page.evaluate(() => document.fonts.check('700 16px "Plus Jakarta Sans"') && document.fonts.check('16px Inter')));
      const loaded = await page.evaluate(async () => {
        await Promise.all([...document.fonts].map((f) => f.load().catch(() => null)));
        return [...document.fonts].map((f) => `${f.family} ${f.weight} ${f.status}`);
      });
      assert.deepEqual(loaded.sort(), ['Inter 100 900 loaded', 'Plus Jakarta Sans 700 loaded']);
      assert.deepEqual(await page.evaluate(() => window.__violations), []);
      // A second load draws a fresh nonce.
      await page.reload();
      assert.notEqual(served[served.length - 1].nonce, nonce);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  test('holds its texts exactly', async () => {
    const { context, page } = await openPage({ bridge: false });
    try {
      const texts = await page.evaluate(() => ({
        product: document.getElementById('product').textContent,
        'briefing-title': document.getElementById('briefing-title').textContent,
        'not-loading-message': document.querySelector('#not-loading [role="alert"]').textContent,
        'try-again': document.getElementById('try-again').textContent,
        start: document.getElementById('start').textContent,
        'virtual-machine': document.getElementById('virtual-machine').textContent,
        'remote-session': document.getElementById('remote-session').textContent,
        outdated: document.getElementById('outdated').textContent,
      }));
      assert.deepEqual(texts, TEXTS);
      assert.equal(await page.title(), 'Kestrova Lockway');
      assert.equal(await page.getAttribute('html', 'lang'), 'en');
      assert.deepEqual(await page.$$eval('#effects li', (l) => l.map((i) => i.textContent)), EFFECTS);
      assert.equal(await page.$eval('#save p', (p) => p.textContent), SAVE_NOTE);
      assert.equal(await page.$eval('#save strong', (p) => p.textContent), 'Save your work in your other apps first.');
      assert.equal(await page.$eval('#closing h2', (h) => h.textContent), 'Apps that will be closed');
      assert.equal(
        await page.$eval('#briefing > p', (p) => p.textContent),
        'When you continue, the Kestrova Lockway takes over this computer until you leave:'
      );
      const roles = await page.evaluate(() => ({
        refusals: [...document.querySelectorAll('.refusal')].map((r) => `${r.id} ${r.getAttribute('role')}`),
        save: document.getElementById('save').getAttribute('role'),
        live: document.getElementById('applications').getAttribute('aria-live'),
        labelledBy: document.getElementById('briefing').getAttribute('aria-labelledby'),
        markHidden: document.querySelector('.mark').getAttribute('aria-hidden'),
        markBox: document.querySelector('.mark').getAttribute('viewBox'),
        iconHidden: document.querySelector('#save svg').getAttribute('aria-hidden'),
        scripts: [...document.scripts].map((s) => `${s.getAttribute('src')} ${s.defer}`),
      }));
      assert.deepEqual(roles, {
        refusals: ['virtual-machine alert', 'remote-session alert', 'outdated alert'],
        save: 'note',
        live: 'polite',
        labelledBy: 'briefing-title',
        markHidden: 'true',
        markBox: '0 0 120 120',
        iconHidden: 'true',
        scripts: ['briefing.js true', 'not-loading.js true'],
      });
    } finally {
      await context.close();
    }
  });

  test('stays idle without the bridge, also with the not-loading query', async () => {
    const { context, page, errors } = await openPage({ bridge: false, query: '?not-loading' });
    try {
      assert.deepEqual(await rootAttributes(page), []);
      assert.deepEqual(await shown(page), ['brand', 'connecting']);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });
});

describe('the look', () => {
  test('draws the dark theme with its sizes and button styles', async () => {
    const { context, page } = await openPage({ answer: () => ({ applications: ['Slack'] }) });
    try {
      const look = await page.evaluate(() => {
        const style = (selector, pseudo) => getComputedStyle(document.querySelector(selector), pseudo);
        const button = style('#start');
        return {
          background: style('body').backgroundColor,
          fontSize: style('body').fontSize,
          paragraph: style('#briefing > p').lineHeight,
          muted: style('#briefing > p').color,
          column: style('main').maxWidth,
          padding: style('main').padding,
          heading: `${style('#briefing-title').fontFamily} ${style('#briefing-title').fontWeight} ${style('#briefing-title').fontSize}`,
          subheading: `${style('#closing h2').fontWeight} ${style('#closing h2').fontSize}`,
          bullet: `${style('#effects li', '::before').width} ${style('#effects li', '::before').backgroundColor}`,
          list: `${style('#apps').maxHeight} ${style('#apps').overflowY} ${style('#apps').borderRadius} ${style('#apps').backgroundColor} ${style('#apps').borderTopColor}`,
          item: `${style('#applications li').padding} ${style('#applications li').fontWeight}`,
          save: `${style('#save').borderRadius} ${style('#save').padding} ${style('#save').borderTopColor} ${style('#save').backgroundColor}`,
          icon: style('#save svg').width,
          button: `${button.backgroundColor} ${button.color} ${button.borderRadius} ${button.padding} ${button.fontWeight} ${button.fontSize}/${button.lineHeight} ${button.letterSpacing} ${button.marginTop}`,
          buttonFont: button.fontFamily,
          limits: [style('#connecting').maxWidth, style('#not-loading').maxWidth, style('#outdated').maxWidth],
          scheme: style(':root').colorScheme,
        };
      });
      assert.deepEqual(look, {
        background: 'rgb(4, 4, 4)',
        fontSize: '15px',
        paragraph: `${15 * 1.55}px`,
        muted: 'rgba(255, 255, 255, 0.6)',
        column: '576px',
        padding: '24px 32px 56px',
        heading: '"Plus Jakarta Sans", system-ui, -apple-system, "Segoe UI", sans-serif 700 28px',
        subheading: '700 16px',
        bullet: '6px rgb(254, 110, 46)',
        list: '116px auto 8px rgb(21, 21, 21) rgba(255, 255, 255, 0.08)',
        item: '7px 14px 500',
        save: '8px 10px 14px rgba(254, 110, 46, 0.35) rgba(254, 110, 46, 0.1)',
        icon: '18px',
        button: 'rgb(249, 115, 22) rgb(10, 10, 10) 4px 8px 20px 500 14px/21px 0.77px 16px',
        buttonFont: 'Inter, system-ui, -apple-system, "Segoe UI", sans-serif',
        limits: ['512px', '512px', '512px'],
        scheme: 'dark',
      });
      await page.hover('#start');
      assert.equal(await page.$eval('#start', (b) => getComputedStyle(b).backgroundColor), 'rgb(251, 146, 60)');
      // A click draws no ring; keyboard focus does.
      await page.click('#start');
      await page.evaluate(() => document.documentElement.setAttribute('data-briefing', ''));
      assert.equal(await page.$eval('#start', (b) => getComputedStyle(b).outlineStyle), 'none');
      await page.evaluate(() => document.activeElement.blur());
      for (let i = 0; i < 6 && !(await page.evaluate(() => document.activeElement.id === 'start')); i += 1) {
        await page.keyboard.press('Tab');
      }
      const ring = await page.evaluate(() => {
        const b = document.getElementById('start');
        const s = getComputedStyle(b);
        return document.activeElement === b ? `${s.outlineWidth} ${s.outlineStyle} ${s.outlineColor} ${s.outlineOffset}` : document.activeElement.tagName;
      });
      assert.equal(ring, '2px solid rgb(59, 130, 246) 2px');
    } finally {
      await context.close();
    }
  });
});

describe('the briefing', () => {
  test('asks at once and then every 2 seconds, with overlapping calls when the shell is slow', async () => {
    const { context, page, count } = await openPage({ answer: () => new Promise(() => {}) });
    try {
      assert.equal(count('briefing'), 1);
      await tick(page);
      assert.equal(count('briefing'), 2);
      await tick(page);
      await tick(page);
      assert.equal(count('briefing'), 4);
      assert.deepEqual(await shown(page), ['brand', 'connecting']);
    } finally {
      await context.close();
    }
  });

  test('shows without the closing block for an empty list, with it once a name arrives, and hides it again', async () => {
    let list = [];
    const { context, page } = await openPage({ answer: () => ({ applications: list }) });
    try {
      assert.deepEqual(await rootAttributes(page), ['data-briefing']);
      assert.deepEqual(await shown(page), ['brand', 'briefing']);
      assert.equal(await page.$eval('.mark', (m) => m.getBoundingClientRect().width), 24);
      list = ['Slack', 'Discord', 'Zoom Workplace'];
      await tick(page);
      assert.deepEqual(await rootAttributes(page), ['data-briefing', 'data-applications']);
      assert.deepEqual(await shown(page), ['brand', 'briefing', 'closing']);
      assert.deepEqual(await names(page), ['Slack', 'Discord', 'Zoom Workplace']);
      await page.screenshot({ path: path.join(screenshotDir, 'briefing-with-applications.png') });
      list = [];
      await tick(page);
      assert.deepEqual(await rootAttributes(page), ['data-briefing']);
      assert.deepEqual(await shown(page), ['brand', 'briefing']);
      assert.deepEqual(await names(page), []);
    } finally {
      await context.close();
    }
  });

  test('shows names with markup characters as text', async () => {
    const name = '<img src=x onerror="window.__hit=1"><b>Notes</b> & "more"';
    const { context, page, errors } = await openPage({ answer: () => ({ applications: [name] }) });
    try {
      assert.deepEqual(await names(page), [name]);
      assert.equal(await page.$$eval('#applications img, #applications b', (e) => e.length), 0);
      assert.equal(await page.evaluate(() => window.__hit), undefined);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  test('leaves the page untouched for the same list and rebuilds it when the order changes', async () => {
    let list = ['Slack', 'Discord'];
    const { context, page } = await openPage({ answer: () => ({ applications: list }) });
    try {
      await page.evaluate(() => {
        window.__mutations = 0;
        new MutationObserver((m) => (window.__mutations += m.length)).observe(document.documentElement, {
          subtree: true, childList: true, attributes: true, characterData: true,
        });
        document.querySelector('#applications li').__mark = 'first';
      });
      await tick(page);
      assert.equal(await page.evaluate(() => window.__mutations), 0);
      assert.equal(await page.$eval('#applications li', (li) => li.__mark), 'first');
      list = ['Discord', 'Slack'];
      await tick(page);
      assert.deepEqual(await names(page), ['Discord', 'Slack']);
      assert.equal(await page.$eval('#applications li', (li) => li.__mark), undefined);
    } finally {
      await context.close();
    }
  });

  test('hides for good when the shell answers null', async () => {
    let answer = { applications: ['Slack'] };
    const { context, page, count } = await openPage({ answer: () => answer });
    try {
      assert.deepEqual(await shown(page), ['brand', 'briefing', 'closing']);
      answer = null;
      await tick(page);
      assert.deepEqual(await shown(page), ['brand', 'connecting']);
      const asked = count('briefing');
      answer = { applications: ['Slack'] };
      await tick(page);
      await tick(page);
      assert.equal(count('briefing'), asked);
    } finally {
      await context.close();
    }
  });

  test('changes nothing when a call fails, and asks again at the next refresh', async () => {
    const { context, page, count } = await openPage({
      answer: (command, n) => {
        if (n === 1) throw new Error('Command briefing not allowed by ACL');
        return { applications: ['Slack'] };
      },
    });
    try {
      assert.deepEqual(await rootAttributes(page), []);
      await tick(page);
      assert.equal(count('briefing'), 2);
      assert.deepEqual(await shown(page), ['brand', 'briefing', 'closing']);
    } finally {
      await context.close();
    }
  });

  test('Continue begins the sitting once, shows the connecting line, and late answers change nothing', async () => {
    const late = deferred();
    const { context, page, count } = await openPage({
      answer: (command, n) => {
        if (command !== 'briefing') return null;
        return n === 1 ? { applications: ['Slack'] } : late.promise;
      },
    });
    try {
      await tick(page); // a second call, still unanswered
      assert.equal(count('briefing'), 2);
      await page.click('#start');
      await settle(page);
      assert.equal(count('start_sitting'), 1);
      assert.deepEqual(await shown(page), ['brand', 'connecting']);
      late.resolve({ applications: ['Discord'] });
      await settle(page);
      await tick(page);
      await tick(page);
      assert.equal(count('briefing'), 2);
      assert.deepEqual(await shown(page), ['brand', 'connecting']);
      assert.deepEqual(await names(page), ['Slack']);
      await page.evaluate(() => document.getElementById('start').click());
      await settle(page);
      assert.equal(count('start_sitting'), 1);
    } finally {
      await context.close();
    }
  });

  test('keeps the connecting line when beginning the sitting fails, and asks no more', async () => {
    const { context, page, count } = await openPage({
      answer: (command) => {
        if (command === 'start_sitting') throw new Error('could not start');
        return { applications: [] };
      },
    });
    try {
      await page.click('#start');
      await settle(page);
      await tick(page);
      assert.deepEqual(await shown(page), ['brand', 'connecting']);
      assert.equal(count('briefing'), 1);
      await page.evaluate(() => document.getElementById('start').click());
      assert.equal(count('start_sitting'), 1);
    } finally {
      await context.close();
    }
  });
});

describe('the refusals', () => {
  test('a refused machine shows its message and no connecting line, and the briefing never shows', async () => {
    for (const refusal of ['virtual-machine', 'remote-session']) {
      const { context, page } = await openPage({ settings: { refusal }, answer: () => null });
      try {
        assert.deepEqual(await rootAttributes(page), [`data-refusal=${refusal}`]);
        assert.deepEqual(await shown(page), ['brand', refusal]);
      } finally {
        await context.close();
      }
    }
  });

  test('the outdated refusal arrives in the query and names the download page', async () => {
    const { context, page } = await openPage({ query: '?refusal=outdated', answer: () => null });
    try {
      assert.deepEqual(await shown(page), ['brand', 'outdated']);
      assert.equal(await page.textContent('#outdated'), TEXTS.outdated);
      await page.screenshot({ path: path.join(screenshotDir, 'outdated.png') });
    } finally {
      await context.close();
    }
  });

  test('a refusal value that is no name hides the connecting line and shows no message; an empty one is ignored', async () => {
    for (const [query, expected] of [['?refusal=elsewhere', ['brand']], ['?refusal=', ['brand', 'connecting']]]) {
      const { context, page } = await openPage({ query, answer: () => null });
      try {
        assert.deepEqual(await shown(page), expected, query);
      } finally {
        await context.close();
      }
    }
  });

  test("the settings' refusal wins over the query's", async () => {
    const { context, page } = await openPage({
      query: '?refusal=outdated',
      settings: { refusal: 'virtual-machine' },
      answer: () => null,
    });
    try {
      assert.deepEqual(await rootAttributes(page), ['data-refusal=virtual-machine']);
      assert.deepEqual(await shown(page), ['brand', 'virtual-machine']);
    } finally {
      await context.close();
    }
  });
});

describe('the not-loading state', () => {
  test('shows with the key and any value or none, focuses Try again, and every click tries again', async () => {
    for (const query of ['?not-loading', '?not-loading=1', '?a=b&not-loading=']) {
      const { context, page, count } = await openPage({ query, answer: () => null });
      try {
        assert.deepEqual(await rootAttributes(page), ['data-not-loading'], query);
        assert.deepEqual(await shown(page), ['brand', 'not-loading'], query);
        assert.equal(await page.evaluate(() => document.activeElement.id), 'try-again', query);
        if (query === '?not-loading') {
          await page.screenshot({ path: path.join(screenshotDir, 'not-loading.png') });
        }
        await page.click('#try-again');
        await page.click('#try-again');
        await settle(page);
        assert.equal(count('try_again'), 2, query);
        assert.deepEqual(await shown(page), ['brand', 'not-loading'], query);
      } finally {
        await context.close();
      }
    }
  });

  test('a failed Try again leaves the button to be pressed again', async () => {
    const { context, page, count } = await openPage({
      query: '?not-loading',
      answer: (command) => {
        if (command === 'try_again') throw new Error('refused');
        return null;
      },
    });
    try {
      await page.click('#try-again');
      await page.click('#try-again');
      await settle(page);
      assert.equal(count('try_again'), 2);
      assert.deepEqual(await shown(page), ['brand', 'not-loading']);
    } finally {
      await context.close();
    }
  });

  test('with a pending briefing both sections show', async () => {
    const { context, page } = await openPage({ query: '?not-loading', answer: (c) => (c === 'briefing' ? { applications: ['Slack'] } : null) });
    try {
      assert.deepEqual(await rootAttributes(page), ['data-briefing', 'data-applications', 'data-not-loading']);
      assert.deepEqual(await shown(page), ['brand', 'briefing', 'closing', 'not-loading']);
    } finally {
      await context.close();
    }
  });
});
