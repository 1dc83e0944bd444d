// The "os" part of the global page API: queries about the system the program runs on.
(function () {
  'use strict';

  {{HOSTKIT_PART_PREAMBLE}}
  const query = (command) => () => invoke('plugin:os|' + command);

  api.os = {
    platform: query('platform'),
    version: query('version'),
    family: query('family'),
    type: query('os_type'),
    arch: query('arch'),
    exeExtension: query('exe_extension'),
    locale: query('locale'),
    hostname: query('hostname'),
    eol: () => (navigator.platform.startsWith('Win') ? '\r\n' : '\n'),
  };
})();
