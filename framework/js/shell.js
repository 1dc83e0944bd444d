// The "shell" part of the global page API: hands a target to the system's default handler.
(function () {
  'use strict';

  {{HOSTKIT_PART_PREAMBLE}}

  function open(path, openWith) {
    const args = { path: String(path) };
    if (openWith !== undefined) {
      args.with = openWith;
    }
    return invoke('plugin:shell|open', args);
  }

  api.shell = { open: open };
})();
