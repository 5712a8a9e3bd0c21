// Runs at document start in the main frame of every page the exam window shows, before the
// page's own scripts. The shell renders it once at start-up: the last line's argument is replaced
// by the settings as a JSON object literal.
(function (settings) {
  'use strict';

  const BRIDGE = '__FRAMEWORK_BRIDGE__';
  const FONT = "500 13px/1.4 system-ui, -apple-system, 'Segoe UI', sans-serif";
  const TOP = '2147483647';

  // The page may replace these later; the script keeps the originals it started with.
  const win = window;
  const doc = document;
  const origin = win.location.origin;
  const defineProperty = Object.defineProperty;

  // The bridge is looked up at each call: the framework may install it after this script.
  function invoke(command, args) {
    const bridge = win[BRIDGE];
    if (!bridge || typeof bridge.invoke !== 'function') {
      return;
    }
    try {
      const answer = bridge.invoke(command, args);
      if (answer && typeof answer.catch === 'function') {
        answer.catch(function () {});
      }
    } catch (_) {
      // A refused or failed command changes nothing on the page.
    }
  }

  function report(action) {
    invoke('report_blocked', { action: action });
  }

  function block(event, action) {
    event.preventDefault();
    event.stopImmediatePropagation();
    report(action);
  }

  function onCapture(type, listener) {
    win.addEventListener(type, listener, true);
  }

  function afterParsed(run) {
    if (doc.readyState === 'loading') {
      doc.addEventListener('DOMContentLoaded', run, { once: true });
    } else {
      run();
    }
  }

  function setStyles(element, styles) {
    // Important inline declarations win over any rule of the page's style sheets.
    for (const name of Object.keys(styles)) {
      element.style.setProperty(name, styles[name], 'important');
    }
  }

  // 1. The page interface.
  let launchId = null;
  const shell = Object.freeze({
    version: settings.version,
    platform: settings.platform,
    get launchId() {
      return launchId;
    },
  });
  defineProperty(win, 'KestrovaLockway', {
    value: shell,
    writable: false,
    enumerable: false,
    configurable: false,
  });
  defineProperty(win, '__orluLaunched', {
    value: function (id) {
      if (launchId !== null || typeof id !== 'string') {
        return;
      }
      launchId = id;
      win.dispatchEvent(
        new CustomEvent('kestrovalockwaylaunch', { detail: { launchId: id } })
      );
    },
    writable: false,
    enumerable: false,
    configurable: false,
  });

  // 2. Keeping to the exam.
  const onFrontend = settings.frontendOrigins.indexOf(origin) !== -1;

  function insideExam(path) {
    return settings.examPaths.some(function (examPath) {
      return path === examPath || path.startsWith(examPath + '/');
    });
  }

  function keepToExam() {
    if (onFrontend && !insideExam(win.location.pathname)) {
      // A replace, so the page that was left is not kept in the history.
      win.location.replace(settings.startUrl);
    }
  }

  keepToExam();
  // Wrapped on the prototype so that a page cannot reach the unchecked method through it.
  for (const name of ['pushState', 'replaceState']) {
    const original = History.prototype[name];
    defineProperty(History.prototype, name, {
      value: function () {
        const result = original.apply(this, arguments);
        keepToExam();
        return result;
      },
      writable: true,
      enumerable: true,
      configurable: true,
    });
  }
  win.addEventListener('popstate', keepToExam);

  // 3. Context menu, printing, closing, shortcuts.
  onCapture('contextmenu', function (event) {
    event.preventDefault();
  });
  win.print = function () {
    report('print');
  };
  win.close = function () {};
  const shortcutActions = { p: 'print', s: 'save', o: 'open' };
  onCapture('keydown', function (event) {
    const key = String(event.key || '').toLowerCase();
    if ((event.ctrlKey || event.metaKey) && Object.hasOwn(shortcutActions, key)) {
      block(event, shortcutActions[key]);
      return;
    }
    if (
      settings.leaveShortcutInPage === true &&
      event.ctrlKey &&
      !event.metaKey &&
      !event.altKey &&
      key === 'q'
    ) {
      event.preventDefault();
      invoke('request_exit');
    }
  });

  // 4. The exam clipboard: what is copied inside the exam can be pasted inside it, and nothing
  // crosses to or from the system clipboard.
  let examClipboard = '';

  function normalize(text) {
    return String(text).replace(/\r\n?/g, '\n');
  }

  function selectedText() {
    const focused = doc.activeElement;
    if (
      focused &&
      typeof focused.selectionStart === 'number' &&
      typeof focused.value === 'string'
    ) {
      return focused.value.slice(focused.selectionStart, focused.selectionEnd);
    }
    const selection = win.getSelection();
    return selection ? selection.toString() : '';
  }

  function copyInside(event) {
    examClipboard = normalize(selectedText());
    event.preventDefault();
    event.stopImmediatePropagation();
  }

  onCapture('copy', copyInside);
  onCapture('cut', function (event) {
    copyInside(event);
    doc.execCommand('delete');
  });
  onCapture('paste', function (event) {
    event.preventDefault();
    event.stopImmediatePropagation();
    const data = event.clipboardData;
    if (data && (data.files.length > 0 || data.getData('text/plain') !== '')) {
      report('paste');
    }
    if (examClipboard !== '') {
      doc.execCommand('insertText', false, examClipboard);
    }
  });

  const clipboard = win.navigator.clipboard;
  if (clipboard) {
    const unavailable = function () {
      return Promise.reject(
        new DOMException("The clipboard isn't available.", 'NotAllowedError')
      );
    };
    const replacements = {
      writeText: function (text) {
        examClipboard = normalize(text);
        return Promise.resolve();
      },
      readText: function () {
        return Promise.resolve(examClipboard);
      },
      write: unavailable,
      read: unavailable,
    };
    for (const name of Object.keys(replacements)) {
      defineProperty(clipboard, name, {
        value: replacements[name],
        writable: false,
        enumerable: false,
        configurable: false,
      });
    }
  }

  // 5. Drag and drop: only what was dragged inside the page may be dropped, and never a file.
  let dragInside = false;

  function holdsFile(data) {
    if (!data) {
      return false;
    }
    return data.files.length > 0 || Array.prototype.indexOf.call(data.types, 'Files') !== -1;
  }

  onCapture('dragstart', function () {
    dragInside = true;
  });
  onCapture('dragend', function () {
    dragInside = false;
  });
  onCapture('drop', function (event) {
    if (!dragInside || holdsFile(event.dataTransfer)) {
      block(event, 'drop');
    }
    dragInside = false;
  });

  // 6. File pickers.
  function isFileInput(element) {
    return element instanceof HTMLInputElement && element.type === 'file';
  }

  onCapture('click', function (event) {
    const target = event.target;
    if (target instanceof Element && isFileInput(target.closest('input'))) {
      block(event, 'file_picker');
    }
  });
  const showPicker = HTMLInputElement.prototype.showPicker;
  if (typeof showPicker === 'function') {
    defineProperty(HTMLInputElement.prototype, 'showPicker', {
      value: function () {
        if (isFileInput(this)) {
          report('file_picker');
          return undefined;
        }
        return showPicker.apply(this, arguments);
      },
      writable: true,
      enumerable: true,
      configurable: true,
    });
  }
  for (const name of ['showOpenFilePicker', 'showSaveFilePicker', 'showDirectoryPicker']) {
    if (name in win) {
      win[name] = function () {
        report('file_picker');
        return Promise.reject(
          new DOMException("Files aren't available in the exam.", 'NotAllowedError')
        );
      };
    }
  }

  // 7. Quiet text fields: the attributes on the root are inherited by every field that does not
  // set its own.
  function quietFields() {
    const root = doc.documentElement;
    if (!root) {
      return;
    }
    root.setAttribute('spellcheck', 'false');
    root.setAttribute('writingsuggestions', 'false');
    root.setAttribute('autocorrect', 'off');
  }

  if (doc.documentElement) {
    quietFields();
  } else {
    doc.addEventListener('readystatechange', quietFields, { once: true });
  }

  // 8. The Leave button, drawn by the shell in a closed shadow root so that the page can neither
  // reach it nor style it.
  if (settings.leaveButtonOrigins.indexOf(origin) !== -1) {
    afterParsed(function () {
      const host = doc.createElement('orlu-leave');
      setStyles(host, {
        all: 'initial',
        position: 'fixed',
        left: '12px',
        bottom: '12px',
        'z-index': TOP,
      });
      const root = host.attachShadow({ mode: 'closed' });
      const button = doc.createElement('button');
      button.type = 'button';
      button.textContent = 'Leave';
      button.setAttribute('aria-label', 'Leave the Kestrova Lockway');
      const resting = 'rgba(17, 19, 22, 0.78)';
      button.style.cssText = [
        'all: initial',
        'box-sizing: border-box',
        'min-height: 32px',
        'padding: 6px 14px',
        'border-radius: 16px',
        'border: 1px solid rgba(255, 255, 255, 0.24)',
        'background: ' + resting,
        'color: #ffffff',
        'font: ' + FONT,
        'cursor: pointer',
        'box-shadow: 0 2px 8px rgba(0, 0, 0, 0.3)',
      ].join('; ');
      button.addEventListener('mouseenter', function () {
        button.style.background = 'rgba(17, 19, 22, 0.95)';
      });
      button.addEventListener('mouseleave', function () {
        button.style.background = resting;
      });
      button.addEventListener('focus', function () {
        button.style.outline = '2px solid #4c9ffe';
      });
      button.addEventListener('blur', function () {
        button.style.removeProperty('outline');
      });
      button.addEventListener('click', function (event) {
        event.stopPropagation();
        invoke('request_exit');
      });
      root.appendChild(button);
      doc.documentElement.appendChild(host);
    });
  }

  // 9. The refusal, which the local page shows. A refusal in the address counts only on the
  // local pages, so an exam page cannot fake one.
  let refusal = settings.refusal;
  if (refusal === null && settings.bundledOrigins.indexOf(origin) !== -1) {
    const fromQuery = new URLSearchParams(win.location.search).get('refusal');
    if (fromQuery) {
      refusal = fromQuery;
    }
  }
  if (refusal) {
    afterParsed(function () {
      doc.documentElement.setAttribute('data-refusal', refusal);
    });
  }

  // 10. The development banner.
  const banner = settings.developmentBanner;
  if (banner !== null && typeof banner === 'object') {
    afterParsed(function () {
      const base = {
        all: 'initial',
        position: 'absolute',
        'pointer-events': 'none',
        font: FONT,
      };
      const host = doc.createElement('orlu-banner');
      setStyles(host, {
        all: 'initial',
        position: 'fixed',
        inset: '0',
        'z-index': TOP,
        'pointer-events': 'none',
      });
      host.setAttribute('aria-hidden', 'true');
      const root = host.attachShadow({ mode: 'closed' });
      const parts = [];
      if (banner.notProduction === true) {
        const frame = doc.createElement('div');
        setStyles(frame, Object.assign({}, base, {
          inset: '0',
          border: '6px solid #f5b400',
          'border-image':
            'repeating-linear-gradient(-45deg, #f5b400 0 14px, #141414 14px 28px) 6',
        }));
        const tab = doc.createElement('div');
        setStyles(tab, Object.assign({}, base, {
          top: '0',
          left: '50%',
          transform: 'translateX(-50%)',
          padding: '5px 16px 7px',
          'border-radius': '0 0 8px 8px',
          background: '#f5b400',
          color: '#141414',
          'font-weight': '600',
          'font-size': '13px',
          'line-height': '1.4',
          'white-space': 'nowrap',
          'box-shadow': '0 2px 8px rgba(0, 0, 0, 0.4)',
        }));
        tab.textContent = String(banner.text);
        parts.push(frame, tab);
      } else {
        const label = doc.createElement('div');
        setStyles(label, Object.assign({}, base, {
          right: '8px',
          bottom: '8px',
          padding: '4px 8px',
          'border-radius': '4px',
          background: 'rgba(190, 30, 30, 0.9)',
          color: '#fff',
          'font-size': '12px',
          'line-height': '1.4',
        }));
        label.textContent = String(banner.text);
        parts.push(label);
      }
      for (const part of parts) {
        root.appendChild(part);
      }
      doc.documentElement.appendChild(host);
    });
  }
})(__ORLU_SETTINGS__);
