// A lone press and release of Alt shows or hides the window's menu bar, as on desktop
// programs whose menu bar is hidden. Alt held into auto-repeat, or used with another key,
// does nothing.
(function () {
  'use strict';

  if (window.__KIVO_MENU_KEY_HANDLER__) {
    return;
  }
  window.__KIVO_MENU_KEY_HANDLER__ = true;

  function getInvoke() {
    const api = window.__HOSTKIT__;
    if (api && api.core && typeof api.core.invoke === 'function') {
      return api.core.invoke;
    }
    const internals = window.__HOSTKIT_INTERNALS__;
    if (internals && typeof internals.invoke === 'function') {
      return internals.invoke;
    }
    return null;
  }

  let altPressedAlone = false;

  document.addEventListener('keydown', (event) => {
    altPressedAlone = event.key === 'Alt' && !event.repeat;
  }, true);

  document.addEventListener('keyup', (event) => {
    if (event.key !== 'Alt' || !altPressedAlone) {
      return;
    }
    altPressedAlone = false;
    event.preventDefault();
    const invoke = getInvoke();
    if (!invoke) {
      return;
    }
    // Refused or failed, the page is not told.
    Promise.resolve()
      .then(() => invoke('toggle_menu_bar'))
      .catch(() => {});
  }, true);
})();
