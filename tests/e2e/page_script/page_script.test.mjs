// The page script in headless Chromium: three loopback servers stand in for the maker's web
// application, a sign-in service and the local pages; a stand-in bridge records every command.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, mkdirSync } from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { chromium } from 'playwright-core';

const templatePath = process.env.ORLU_PAGE_SCRIPT_TEMPLATE;
const screenshotDir = process.env.ORLU_SCREENSHOT_DIR || path.resolve('screenshots');
const chromiumPath = process.env.ORLU_CHROMIUM || '/usr/bin/chromium';
assert.ok(templatePath, 'ORLU_PAGE_SCRIPT_TEMPLATE names the page script template');
const template = readFileSync(templatePath, 'utf8');
const bridgeName = /const BRIDGE = '([^']+)'/.exec(template)[1];
const MARKER = '__ORLU_SETTINGS__';
const BARRIER = '__barrier__';
const SENTINEL = '__orlu_test_sentinel__';
assert.equal(template.split(MARKER).length, 2, 'the marker occurs exactly once');

const PLAIN_PAGE = `<!doctype html>
<html><head><title>Exam</title></head>
<body>
  <h1>Question 3 of 40</h1>
  <p id="text">Which of these is a prime number?</p>
  <pre id="code">let x = 1;</pre>
  <textarea id="answer" rows="4" cols="40"></textarea>
  <input id="name" type="text">
  <input id="file" type="file"><label id="label" for="file"><span id="inner">Attach</span></label>
  <div id="zone" style="width:200px;height:60px;border:1px dashed #888">drop here</div>
  <script>
    window.seen = { keydown: [], contextmenu: 0, contextmenuPrevented: false };
    addEventListener('keydown', (e) => window.seen.keydown.push(e.key));
    addEventListener('contextmenu', (e) => {
      window.seen.contextmenu += 1;
      window.seen.contextmenuPrevented = e.defaultPrevented;
    });
  </script>
</body></html>`;

// A page whose style sheets try hard to restyle or hide everything, and covers itself with a layer.
const HOSTILE_PAGE = `<!doctype html>
<html><head><title>Hostile</title><style>
  * { font-size: 40px !important; padding: 30px !important; opacity: 0.2 !important;
      position: static !important; color: red !important; }
  button { background: red !important; min-height: 200px !important; display: none !important; }
  html > * { transform: scale(3) !important; }
  #cover { position: fixed !important; inset: 0; z-index: 2147483646; background: #0a0 !important; }
</style></head>
<body><div id="cover">cover</div></body></html>`;

function startServer() {
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    const body = url.searchParams.get('fixture') === 'hostile' ? HOSTILE_PAGE : PLAIN_PAGE;
    response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
    response.end(body);
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => resolve(server));
  });
}

function originOf(server) {
  return `http://127.0.0.1:${server.address().port}`;
}

async function waitFor(check, what, timeoutMs = 30000) {
  const deadline = Date.now() + timeoutMs;
  for (let i = 0; i < timeoutMs / 10 && Date.now() < deadline; i += 1) {
    if (await check()) {
      return;
    }
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
  assert.fail(`timed out waiting for ${what}`);
}

let browser;
let servers = [];
let F; // the maker's web application
let S; // a sign-in service
let L; // the local pages

function defaultSettings() {
  return {
    version: '1.0.2',
    platform: 'windows',
    startUrl: `${F}/certifications/start`,
    frontendOrigins: [F],
    examPaths: ['/certifications'],
    leaveShortcutInPage: true,
    leaveButtonOrigins: [F, 'orlu://localhost', L],
    bundledOrigins: ['orlu://localhost', L],
    developmentBanner: null,
    refusal: null,
  };
}

// A context whose main frames run the rendered page script, as the exam window registers it.
async function openShell(overrides = {}, beforeScript = null) {
  const settings = { ...defaultSettings(), ...overrides };
  const rendered = template.replace(MARKER, JSON.stringify(settings));
  const context = await browser.newContext({ viewport: { width: 1000, height: 640 } });
  const calls = [];
  await context.exposeFunction('__orluTestRecord', (page, command, args) => {
    calls.push({ page, command, args: args === null ? null : JSON.parse(args) });
  });
  // The stand-in bridge refuses report_blocked from the local pages, as the permissions do.
  await context.addInitScript(
    ({ bridgeName: name, local }) => {
      if (window.top !== window) return;
      window[name] = {
        invoke(command, args) {
          window.__orluTestRecord(
            location.origin + location.pathname,
            command,
            args === undefined ? null : JSON.stringify(args)
          );
          if (command === 'report_blocked' && location.origin === local) {
            return Promise.reject('Command report_blocked not allowed by ACL');
          }
          return Promise.resolve(null);
        },
      };
    },
    { bridgeName, local: L }
  );
  if (beforeScript) {
    await context.addInitScript(beforeScript);
  }
  await context.addInitScript(`if (window.top === window) {\n${rendered}\n}`);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  // Binding calls from one page are recorded in the order the page made them: once this round
  // trip returns, every call the page made before it is in calls.
  const barrier = async () => {
    await page.evaluate((command) => window.__orluTestRecord('barrier', command, null), BARRIER);
    const at = calls.findIndex((c) => c.command === BARRIER);
    assert.notEqual(at, -1, 'the barrier was recorded');
    calls.splice(at, 1);
  };
  // A rejection nobody handles is reported a task later, after the ones raised before it: once
  // this one has arrived, every error the page raised before it is in errors.
  const errorsSoFar = async () => {
    await page.evaluate((text) => {
      Promise.reject(new Error(text));
    }, SENTINEL);
    await waitFor(() => errors.some((e) => e.includes(SENTINEL)), 'the sentinel page error');
    return errors.filter((e) => !e.includes(SENTINEL));
  };
  return { context, page, calls, errors, barrier, errorsSoFar };
}

function reports(calls) {
  return calls.filter((c) => c.command === 'report_blocked').map((c) => c.args.action);
}

function exits(calls) {
  return calls.filter((c) => c.command === 'request_exit').length;
}

before(async () => {
  servers = await Promise.all([startServer(), startServer(), startServer()]);
  [F, S, L] = servers.map(originOf);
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
});

after(async () => {
  if (browser) await browser.close();
  await Promise.all(servers.map((s) => new Promise((resolve) => s.close(resolve))));
});

describe('the page interface', () => {
  test('KestrovaLockway is fixed and answers the launch id the setter stored first', async () => {
    const { context, page } = await openShell();
    await page.goto(`${F}/certifications/q/3`);
    const result = await page.evaluate(() => {
      const events = [];
      addEventListener('kestrovalockwaylaunch', (e) => events.push(e.detail));
      const descriptor = Object.getOwnPropertyDescriptor(window, 'KestrovaLockway');
      const setter = Object.getOwnPropertyDescriptor(window, '__orluLaunched');
      const before = KestrovaLockway.launchId;
      window.__orluLaunched(42);
      const afterNumber = KestrovaLockway.launchId;
      window.__orluLaunched('launch-1');
      window.__orluLaunched('launch-2');
      window.KestrovaLockway = null;
      return {
        flags: [descriptor.writable, descriptor.enumerable, descriptor.configurable],
        setterFlags: [setter.writable, setter.enumerable, setter.configurable],
        frozen: Object.isFrozen(KestrovaLockway),
        version: KestrovaLockway.version,
        platform: KestrovaLockway.platform,
        before,
        afterNumber,
        launchId: KestrovaLockway.launchId,
        events,
        listed: Object.keys(window).includes('KestrovaLockway'),
      };
    });
    assert.deepEqual(result, {
      flags: [false, false, false],
      setterFlags: [false, false, false],
      frozen: true,
      version: '1.0.2',
      platform: 'windows',
      before: null,
      afterNumber: null,
      launchId: 'launch-1',
      events: [{ launchId: 'launch-1' }],
      listed: false,
    });
    await context.close();
  });
});

describe('keeping to the exam', () => {
  const cases = [
    { path: '/certifications', stays: true },
    { path: '/certifications/', stays: true },
    { path: '/certifications/aws/q/1', stays: true },
    { path: '/certificationsx', stays: false },
    { path: '/account', stays: false },
  ];
  for (const { path: examPath, stays } of cases) {
    test(`a frontend page at ${examPath} ${stays ? 'stays' : 'goes to the start page'}`, async () => {
      const { context, page } = await openShell();
      await page.goto(`${F}${examPath}?a=1`);
      const expected = stays ? `${F}${examPath}?a=1` : `${F}/certifications/start`;
      await waitFor(() => page.url() === expected, `the address ${expected}`);
      await context.close();
    });
  }

  test('a sign-in page outside the exam paths is left alone', async () => {
    // Every navigation the document starts, the page script's included, fires navigate at once;
    // the listener is in place before the page script runs.
    const { context, page, calls, barrier } = await openShell({}, () => {
      if (window.top !== window) return;
      navigation.addEventListener('navigate', (event) => {
        window.__orluTestRecord(location.href, 'navigate', JSON.stringify(event.destination.url));
      });
    });
    await page.goto(`${S}/oauth/authorize`);
    await page.waitForLoadState('load');
    await barrier();
    assert.deepEqual(calls, []);
    assert.equal(page.url(), `${S}/oauth/authorize`);
    // The listener is live: a navigation the page starts itself is seen.
    await page.evaluate(() => history.pushState({}, '', '/oauth/next'));
    await barrier();
    assert.deepEqual(calls, [{ page: `${S}/oauth/authorize`, command: 'navigate', args: `${S}/oauth/next` }]);
    await context.close();
  });

  test('a pushed state outside the exam is replaced, and Back returns to the exam page', async () => {
    const { context, page } = await openShell();
    await page.goto(`${F}/certifications/q/1`);
    const answer = await page.evaluate(() => history.pushState({ n: 1 }, '', '/certifications/q/2'));
    assert.equal(answer, undefined);
    assert.equal(page.url(), `${F}/certifications/q/2`);
    await page.evaluate(() => history.pushState({}, '', '/profile'));
    await waitFor(() => page.url() === `${F}/certifications/start`, 'the start page');
    await page.waitForLoadState('load');
    await page.goBack();
    assert.equal(page.url(), `${F}/certifications/q/2`);
    await context.close();
  });

  test('a replaced state outside the exam goes to the start page', async () => {
    const { context, page } = await openShell();
    await page.goto(`${F}/certifications/q/1`);
    await page.evaluate(() => history.replaceState({}, '', '/settings'));
    await waitFor(() => page.url() === `${F}/certifications/start`, 'the start page');
    await context.close();
  });

  test('going back to a state outside the exam goes to the start page', async () => {
    const { context, page } = await openShell();
    await page.goto(`${F}/certifications/q/1`);
    // A frame without the page script still has the unchecked method: it can leave an entry
    // outside the exam behind, which popstate must catch.
    await page.evaluate(() => {
      const frame = document.createElement('iframe');
      document.body.appendChild(frame);
      const raw = frame.contentWindow.History.prototype.pushState;
      raw.call(history, {}, '', '/outside');
      raw.call(history, {}, '', '/certifications/q/9');
    });
    assert.equal(page.url(), `${F}/certifications/q/9`);
    await page.evaluate(() => history.back());
    await waitFor(() => page.url() === `${F}/certifications/start`, 'the start page');
    await context.close();
  });
});

describe('blocked actions', () => {
  const keys = [
    { press: 'Control+Shift+S', report: 'save' },
    { press: 'Meta+P', report: 'print' },
    { press: 'Control+p', report: 'print' },
    { press: 'Control+o', report: 'open' },
    { press: 'Control+Alt+S', report: 'save' },
  ];
  for (const { press, report } of keys) {
    test(`${press} is blocked and reported as ${report}`, async () => {
      const { context, page, calls } = await openShell();
      await page.goto(`${F}/certifications/q/1`);
      await page.keyboard.press(press);
      await waitFor(() => calls.length === 1, 'one report');
      assert.deepEqual(reports(calls), [report]);
      assert.deepEqual(await page.evaluate(() => window.seen.keydown), ['Control', 'Shift', 'Alt', 'Meta'].filter((k) => press.includes(k)));
      await context.close();
    });
  }

  const leaveKeys = [
    { press: 'Control+q', exits: 1 },
    { press: 'Control+Shift+Q', exits: 1 },
    { press: 'Control+Alt+q', exits: 0 },
    { press: 'Meta+q', exits: 0 },
    { press: 'Control+Meta+q', exits: 0 },
    { press: 'q', exits: 0 },
  ];
  for (const { press, exits: expected } of leaveKeys) {
    test(`${press} ${expected ? 'asks to leave' : 'does not ask to leave'}`, async () => {
      const { context, page, calls, barrier } = await openShell();
      await page.goto(`${F}/certifications/q/1`);
      await page.keyboard.press(press);
      await waitFor(() => exits(calls) >= expected, `${expected} request_exit`);
      await barrier();
      assert.equal(exits(calls), expected);
      assert.deepEqual(reports(calls), []);
      if (expected) {
        // The page still sees the key: only its default is prevented.
        assert.ok((await page.evaluate(() => window.seen.keydown)).some((k) => k.toLowerCase() === 'q'));
      }
      await context.close();
    });
  }

  test('Ctrl+Q does nothing when the page is not to answer it', async () => {
    const { context, page, calls, barrier } = await openShell({ leaveShortcutInPage: false });
    await page.goto(`${F}/certifications/q/1`);
    await page.keyboard.press('Control+q');
    await barrier();
    assert.equal(exits(calls), 0);
    await context.close();
  });

  test('print reports, close does nothing and the context menu is prevented', async () => {
    const { context, page, calls } = await openShell();
    await page.goto(`${F}/certifications/q/1`);
    await page.evaluate(() => {
      window.print();
      window.close();
    });
    await page.click('#text', { button: 'right' });
    await waitFor(() => calls.length === 1, 'the print report');
    assert.deepEqual(reports(calls), ['print']);
    assert.equal(page.isClosed(), false);
    assert.deepEqual(
      await page.evaluate(() => [window.seen.contextmenu, window.seen.contextmenuPrevented]),
      [1, true]
    );
    await context.close();
  });

  test('without the bridge nothing is sent and the action stays blocked', async () => {
    const { context, page, calls, barrier, errorsSoFar } = await openShell({}, `delete window['${bridgeName}'];`);
    await page.goto(`${F}/certifications/q/1`);
    await page.keyboard.press('Control+s');
    await page.keyboard.press('Control+q');
    await barrier();
    assert.deepEqual(calls, []);
    assert.deepEqual(await errorsSoFar(), []);
    assert.deepEqual(await page.evaluate(() => window.seen.keydown), ['Control', 'Control', 'q']);
    await context.close();
  });

  test('a refused report from a local page changes nothing on the page', async () => {
    const { context, page, calls, barrier, errorsSoFar } = await openShell();
    await page.goto(`${L}/index.html`);
    await page.keyboard.press('Control+p');
    await waitFor(() => calls.length === 1, 'the attempted report');
    await barrier();
    assert.deepEqual(reports(calls), ['print']);
    // The refusal is a rejected promise: left unhandled, it would be reported a task later.
    assert.deepEqual(await errorsSoFar(), []);
    await context.close();
  });
});

describe('the exam clipboard', () => {
  test('copy and paste stay inside the exam with line ends as LF', async () => {
    const { context, page, calls, barrier } = await openShell();
    await page.goto(`${F}/certifications/q/1`);
    await page.evaluate(() => {
      const text = document.getElementById('code');
      text.textContent = 'one\r\ntwo\rthree';
      const range = document.createRange();
      range.selectNodeContents(text);
      getSelection().removeAllRanges();
      getSelection().addRange(range);
    });
    await page.keyboard.press('Control+c');
    await page.click('#answer');
    await page.keyboard.press('Control+v');
    assert.equal(await page.inputValue('#answer'), 'one\ntwo\nthree');
    await barrier();
    assert.deepEqual(reports(calls), []);
    await context.close();
  });

  test('cut takes the selected part of a field into the exam clipboard', async () => {
    const { context, page } = await openShell();
    await page.goto(`${F}/certifications/q/1`);
    await page.fill('#name', 'alpha beta');
    await page.evaluate(() => document.getElementById('name').setSelectionRange(6, 10));
    await page.keyboard.press('Control+x');
    assert.equal(await page.inputValue('#name'), 'alpha ');
    await page.click('#answer');
    await page.keyboard.press('Control+v');
    assert.equal(await page.inputValue('#answer'), 'beta');
    await context.close();
  });

  const pastes = [
    { exam: 'inside', system: 'from elsewhere', inserted: 'inside', reported: ['paste'] },
    { exam: 'inside', system: '', inserted: 'inside', reported: [] },
    { exam: '', system: 'from elsewhere', inserted: '', reported: ['paste'] },
    { exam: '', system: null, file: true, inserted: '', reported: ['paste'] },
  ];
  for (const c of pastes) {
    test(`a paste with exam clipboard "${c.exam}" and system clipboard ${JSON.stringify(c.system)}${c.file ? ' and a file' : ''}`, async () => {
      const { context, page, calls, barrier } = await openShell();
      await page.goto(`${F}/certifications/q/1`);
      await page.click('#answer');
      const prevented = await page.evaluate(async (c) => {
        if (c.exam) await navigator.clipboard.writeText(c.exam);
        const data = new DataTransfer();
        if (c.system) data.setData('text/plain', c.system);
        if (c.file) data.items.add(new File(['x'], 'notes.txt', { type: 'text/plain' }));
        const event = new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true });
        document.getElementById('answer').dispatchEvent(event);
        return event.defaultPrevented;
      }, c);
      assert.equal(prevented, true);
      assert.equal(await page.inputValue('#answer'), c.inserted);
      await waitFor(() => reports(calls).length >= c.reported.length, `${c.reported.length} reports`);
      await barrier();
      assert.deepEqual(reports(calls), c.reported);
      await context.close();
    });
  }

  test('the asynchronous clipboard keeps text inside and refuses clipboard items', async () => {
    const { context, page } = await openShell();
    await page.goto(`${F}/certifications/q/1`);
    const result = await page.evaluate(async () => {
      const outcome = async (promise) => {
        try {
          return { value: await promise };
        } catch (e) {
          return { name: e.name, message: e.message, isDomException: e instanceof DOMException };
        }
      };
      return {
        write: await outcome(navigator.clipboard.writeText('a\r\nb\rc')),
        read: await outcome(navigator.clipboard.readText()),
        writeItems: await outcome(navigator.clipboard.write([])),
        readItems: await outcome(navigator.clipboard.read()),
      };
    });
    const refusal = { name: 'NotAllowedError', message: "The clipboard isn't available.", isDomException: true };
    assert.deepEqual(result, {
      write: { value: undefined },
      read: { value: 'a\nb\nc' },
      writeItems: refusal,
      readItems: refusal,
    });
    await context.close();
  });
});

describe('drag and drop', () => {
  const drops = [
    { name: 'a file from the desktop', dragInside: false, file: true, blocked: true },
    { name: 'text from another application', dragInside: false, file: false, blocked: true },
    { name: 'a file dragged inside the page', dragInside: true, file: true, blocked: true },
    { name: 'text dragged inside the page', dragInside: true, file: false, blocked: false },
  ];
  for (const d of drops) {
    test(`a drop of ${d.name} is ${d.blocked ? 'blocked' : 'let through'}`, async () => {
      const { context, page, calls, barrier } = await openShell();
      await page.goto(`${F}/certifications/q/1`);
      const prevented = await page.evaluate((d) => {
        const zone = document.getElementById('zone');
        const data = new DataTransfer();
        data.setData('text/plain', 'dragged');
        if (d.file) data.items.add(new File(['x'], 'a.txt'));
        if (d.dragInside) {
          document.getElementById('text').dispatchEvent(new DragEvent('dragstart', { bubbles: true, dataTransfer: data }));
        }
        const drop = new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: data });
        zone.dispatchEvent(drop);
        // The mark is cleared by the drop: the next drop of text counts as coming from outside.
        const again = new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: new DataTransfer() });
        zone.dispatchEvent(again);
        return [drop.defaultPrevented, again.defaultPrevented];
      }, d);
      assert.deepEqual(prevented, [d.blocked, true]);
      const expected = d.blocked ? ['drop', 'drop'] : ['drop'];
      await waitFor(() => reports(calls).length >= expected.length, `${expected.length} reports`);
      await barrier();
      assert.deepEqual(reports(calls), expected);
      await context.close();
    });
  }
});

describe('file pickers', () => {
  test('clicking a file input or its label opens no picker and is reported', async () => {
    // The browser's own showPicker, kept before the page script replaces it, opens a picker the
    // page script cannot stop: it comes after any picker the clicks would have opened.
    const { context, page, calls, barrier } = await openShell({}, () => {
      window.rawShowPicker = HTMLInputElement.prototype.showPicker;
    });
    await page.goto(`${F}/certifications/q/1`);
    const choosers = [];
    page.on('filechooser', (chooser) => choosers.push(chooser));
    await page.click('#file');
    await page.click('#inner');
    await waitFor(() => reports(calls).length >= 2, 'two reports');
    await barrier();
    assert.deepEqual(reports(calls), ['file_picker', 'file_picker']);
    await page.evaluate(() => {
      const control = document.createElement('input');
      control.type = 'file';
      control.id = 'control';
      document.body.appendChild(control);
      window.rawShowPicker.call(control);
    });
    await waitFor(() => choosers.length > 0, 'the control picker');
    const opened = await Promise.all(choosers.map((c) => c.element().getAttribute('id')));
    assert.deepEqual(opened, ['control']);
    await context.close();
  });

  test('showPicker refuses a file input and passes any other input to the browser', async () => {
    // A spy in place of the browser's own picker, installed before the page script runs.
    const { context, page, calls, barrier } = await openShell({}, () => {
      HTMLInputElement.prototype.showPicker = function () {
        window.nativePicker = (window.nativePicker || 0) + 1;
        return 'native';
      };
    });
    await page.goto(`${F}/certifications/q/1`);
    const result = await page.evaluate(() => ({
      file: document.getElementById('file').showPicker(),
      text: document.getElementById('name').showPicker(),
      native: window.nativePicker,
    }));
    assert.deepEqual(result, { file: undefined, text: 'native', native: 1 });
    await waitFor(() => reports(calls).length >= 1, 'the report');
    await barrier();
    assert.deepEqual(reports(calls), ['file_picker']);
    await context.close();
  });

  test('the window pickers reject and are reported', async () => {
    const { context, page, calls, barrier } = await openShell();
    await page.goto(`${F}/certifications/q/1`);
    const result = await page.evaluate(async () => {
      const out = [];
      for (const name of ['showOpenFilePicker', 'showSaveFilePicker', 'showDirectoryPicker']) {
        if (!(name in window)) continue;
        try {
          await window[name]();
          out.push([name, 'resolved']);
        } catch (e) {
          out.push([name, e.name, e.message, e instanceof DOMException]);
        }
      }
      return out;
    });
    assert.ok(result.length > 0, 'the browser has window pickers');
    for (const [name, ...rest] of result) {
      assert.deepEqual(rest, ['NotAllowedError', "Files aren't available in the exam.", true], name);
    }
    await waitFor(() => reports(calls).length >= result.length, `${result.length} reports`);
    await barrier();
    assert.deepEqual(reports(calls), result.map(() => 'file_picker'));
    await context.close();
  });
});

describe('the Leave button', () => {
  async function leaveHost(page) {
    return page.evaluate(() => {
      const host = document.querySelector('orlu-leave');
      if (!host) return null;
      const rect = host.getBoundingClientRect();
      const x = rect.left + rect.width / 2;
      const y = rect.top + rect.height / 2;
      return {
        parentIsRoot: host.parentNode === document.documentElement,
        shadowHidden: host.shadowRoot === null,
        rect: [rect.left, innerHeight - rect.bottom, Math.round(rect.width), Math.round(rect.height)],
        onTop: document.elementFromPoint(x, y) === host,
        x,
        y,
      };
    });
  }

  const origins = [
    { name: 'an exam page', url: () => `${F}/certifications/q/1`, shown: true },
    { name: 'a local page', url: () => `${L}/index.html`, shown: true },
    { name: 'a sign-in page', url: () => `${S}/login`, shown: false },
  ];
  for (const o of origins) {
    test(`is ${o.shown ? 'shown' : 'not shown'} on ${o.name}`, async () => {
      const { context, page, calls } = await openShell();
      await page.goto(o.url());
      const host = await leaveHost(page);
      if (!o.shown) {
        assert.equal(host, null);
        await context.close();
        return;
      }
      assert.equal(host.parentIsRoot, true);
      assert.equal(host.shadowHidden, true);
      assert.equal(host.onTop, true);
      assert.deepEqual(host.rect.slice(0, 2), [12, 12]);
      await page.mouse.click(host.x, host.y);
      await waitFor(() => exits(calls) === 1, 'request_exit');
      await context.close();
    });
  }

  test('looks the same on a page whose styles try to change it', async () => {
    const { context, page } = await openShell();
    await page.goto(`${F}/certifications/q/1`);
    const plain = await leaveHost(page);
    await page.goto(`${F}/certifications/q/1?fixture=hostile`);
    const hostile = await leaveHost(page);
    assert.deepEqual(hostile.rect, plain.rect);
    assert.equal(hostile.onTop, true);
    assert.ok(plain.rect[3] >= 32, 'at least 32 pixels high');
    const styles = await page.evaluate(() => {
      const host = document.querySelector('orlu-leave');
      const s = getComputedStyle(host);
      return [s.position, s.opacity, s.zIndex, s.transform];
    });
    assert.deepEqual(styles, ['fixed', '1', '2147483647', 'none']);
    await context.close();
  });

  test('carries its accessible label and is captured for review', async () => {
    const { context, page } = await openShell();
    await page.goto(`${F}/certifications/q/1`);
    const cdp = await context.newCDPSession(page);
    const { nodes } = await cdp.send('Accessibility.getFullAXTree');
    const buttons = nodes
      .filter((n) => n.role && n.role.value === 'button')
      .map((n) => n.name && n.name.value);
    assert.ok(buttons.includes('Leave the Kestrova Lockway'), JSON.stringify(buttons));
    mkdirSync(screenshotDir, { recursive: true });
    await page.fill('#answer', 'Seven is prime.');
    await page.screenshot({ path: path.join(screenshotDir, 'exam-page-with-leave.png') });
    const host = await leaveHost(page);
    await page.mouse.move(host.x, host.y);
    await page.screenshot({
      path: path.join(screenshotDir, 'leave-hovered.png'),
      clip: { x: 0, y: 640 - 80, width: 200, height: 80 },
    });
    await context.close();
  });
});

describe('the refusal attribute', () => {
  const cases = [
    { name: 'a local page with the outdated query', url: () => `${L}/index.html?refusal=outdated`, refusal: null, expected: 'outdated' },
    { name: 'a local page with an empty refusal query', url: () => `${L}/index.html?refusal=`, refusal: null, expected: null },
    { name: 'a frontend page with the outdated query', url: () => `${F}/certifications/q?refusal=outdated`, refusal: null, expected: null },
    { name: 'a local page with a start-up refusal', url: () => `${L}/index.html?refusal=outdated`, refusal: 'virtual-machine', expected: 'virtual-machine' },
    { name: 'a frontend page with a start-up refusal', url: () => `${F}/certifications/q`, refusal: 'remote-session', expected: 'remote-session' },
    { name: 'a sign-in page with a start-up refusal', url: () => `${S}/login`, refusal: 'virtual-machine', expected: 'virtual-machine' },
  ];
  for (const c of cases) {
    test(`on ${c.name} is ${c.expected ?? 'absent'}`, async () => {
      const { context, page } = await openShell({ refusal: c.refusal });
      await page.goto(c.url());
      assert.equal(await page.evaluate(() => document.documentElement.getAttribute('data-refusal')), c.expected);
      await context.close();
    });
  }
});

describe('quiet text fields and the banner', () => {
  test('the root carries the attributes that switch the writing aids off', async () => {
    const { context, page } = await openShell();
    await page.goto(`${F}/certifications/q/1`);
    const attributes = await page.evaluate(() =>
      ['spellcheck', 'writingsuggestions', 'autocorrect'].map((a) => document.documentElement.getAttribute(a))
    );
    assert.deepEqual(attributes, ['false', 'false', 'off']);
    assert.equal(await page.evaluate(() => document.getElementById('answer').spellcheck), false);
    await context.close();
  });

  const banners = [
    { banner: null, hosts: 0 },
    { banner: { text: 'staging', notProduction: true }, hosts: 1 },
    { banner: { text: 'local build', notProduction: false }, hosts: 1 },
  ];
  for (const b of banners) {
    test(`the banner ${JSON.stringify(b.banner)}`, async () => {
      const { context, page } = await openShell({ developmentBanner: b.banner });
      await page.goto(`${F}/certifications/q/1`);
      const found = await page.evaluate(() =>
        [...document.querySelectorAll('orlu-banner')].map((h) => [
          getComputedStyle(h).pointerEvents,
          h.getAttribute('aria-hidden'),
          h.shadowRoot,
        ])
      );
      assert.equal(found.length, b.hosts);
      for (const host of found) assert.deepEqual(host, ['none', 'true', null]);
      if (b.banner) {
        // The banner takes no clicks: the page below it still gets them.
        await page.click('#answer');
        assert.equal(await page.evaluate(() => document.activeElement.id), 'answer');
      }
      await context.close();
    });
  }
});
