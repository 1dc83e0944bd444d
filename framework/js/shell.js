// The "shell" part of the global page API: hands a target to the system's default handler.
(function () {
  'use strict';

  const api = window.__HOSTKIT__;
  if (!api || !api.core) {
    return;
  }
  const invoke = api.core.invoke;

  function open(path, openWith) {
    const args = { path: String(path) };
    if (openWith !== undefined) {
      args.with = openWith;
    }
    return invoke('plugin:shell|open', args);
  }

  api.shell = { open: open };
})();
