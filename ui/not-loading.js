// The page the shell shows when the exam pages did not finish loading: offers Try again.
(function () {
  'use strict';

  if (!new URLSearchParams(window.location.search).has('not-loading')) {
    return;
  }
  const bridge = window.__FRAMEWORK_BRIDGE__;
  if (!bridge || typeof bridge.invoke !== 'function') {
    return;
  }

  document.documentElement.setAttribute('data-not-loading', '');
  const button = document.getElementById('try-again');
  button.addEventListener('click', function () {
    try {
      Promise.resolve(bridge.invoke('try_again')).catch(function () {});
    } catch (_) {
      // The button stays; the candidate may press it again.
    }
  });
  button.focus();
})();
