// A lone press and release of Alt shows or hides the window's menu bar, as on desktop
// programs whose menu bar is hidden. Alt held into auto-repeat, or used with another key,
// does nothing.
(function () {
  'use strict';

  if (window.__KIVO_MENU_KEY_HANDLER__) {
    return;
  }
  window.__KIVO_MENU_KEY_HANDLER__ = true;

  {{KIVO_GET_INVOKE}}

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
