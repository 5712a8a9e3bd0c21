// The briefing before the sitting: asks the shell which open applications the lockdown will close,
// lists them, and begins the sitting on Continue. Idle when the page is not inside the shell.
(function () {
  'use strict';

  const REFRESH_MS = 2000;
  const bridge = window.__FRAMEWORK_BRIDGE__;
  if (!bridge || typeof bridge.invoke !== 'function') {
    return;
  }

  const root = document.documentElement;
  const list = document.getElementById('applications');
  const start = document.getElementById('start');
  let started = false;
  let shown = '';
  let refreshing = true;
  let timer = 0;

  function call(command) {
    try {
      return Promise.resolve(bridge.invoke(command));
    } catch (error) {
      return Promise.reject(error);
    }
  }

  // Attributes are only touched when they change, so a repeated answer changes nothing at all.
  function mark(name, on) {
    if (on && !root.hasAttribute(name)) {
      root.setAttribute(name, '');
    } else if (!on && root.hasAttribute(name)) {
      root.removeAttribute(name);
    }
  }

  function show(answer) {
    mark('data-briefing', true);
    const names = Array.isArray(answer.applications) ? answer.applications : [];
    mark('data-applications', names.length > 0);
    const text = JSON.stringify(names);
    if (text === shown) {
      // An unchanged list keeps its items, its scroll position and the live region quiet.
      return;
    }
    shown = text;
    const items = names.map(function (name) {
      const item = document.createElement('li');
      item.textContent = String(name);
      return item;
    });
    list.replaceChildren.apply(list, items);
  }

  function stop() {
    refreshing = false;
    clearTimeout(timer);
  }

  function refresh() {
    if (started) {
      return;
    }
    call('briefing').then(function (answer) {
      if (started) {
        return;
      }
      if (answer === null) {
        root.removeAttribute('data-briefing');
        stop();
      } else if (typeof answer === 'object') {
        show(answer);
      }
    }, function () {
      // The next refresh asks again.
    });
  }

  // Refreshes are timed from the page's start, not from the previous answer, so a slow shell
  // gets overlapping calls rather than a drifting schedule.
  let due = (Math.floor(performance.now() / REFRESH_MS) + 1) * REFRESH_MS;

  function schedule() {
    timer = setTimeout(function () {
      if (!refreshing) {
        return;
      }
      refresh();
      due += REFRESH_MS;
      // A page that was held up past several ticks asks once, then keeps to the schedule.
      const now = performance.now();
      if (due <= now) {
        due = (Math.floor(now / REFRESH_MS) + 1) * REFRESH_MS;
      }
      schedule();
    }, Math.max(0, due - performance.now()));
  }

  start.addEventListener('click', function () {
    if (started) {
      return;
    }
    started = true;
    stop();
    root.removeAttribute('data-briefing');
    call('start_sitting').catch(function () {});
  });

  refresh();
  schedule();
})();
