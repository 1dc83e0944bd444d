// The "windowState" part of the global page API: saving and restoring window states and the
// name of the state file.
(function () {
  'use strict';

  {{HOSTKIT_PART_PREAMBLE}}

  // Which parts of a window's state are saved or restored; combine with "|".
  const StateFlags = Object.freeze({
    SIZE: 1,
    POSITION: 2,
    MAXIMIZED: 4,
    VISIBLE: 8,
    DECORATIONS: 16,
    FULLSCREEN: 32,
    ALL: 63,
  });

  function saveWindowState(flags) {
    return invoke('plugin:window-state|save_window_state',
      { flags: flags === undefined ? StateFlags.ALL : flags });
  }

  function restoreState(label, flags) {
    return invoke('plugin:window-state|restore_state',
      { label: String(label), flags: flags === undefined ? StateFlags.ALL : flags });
  }

  function filename() {
    return invoke('plugin:window-state|filename');
  }

  api.windowState = {
    StateFlags: StateFlags,
    saveWindowState: saveWindowState,
    restoreState: restoreState,
    filename: filename,
  };
})();
