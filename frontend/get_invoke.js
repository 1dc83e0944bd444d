  // The framework's invoke function: from the global page API when the page has it, else
  // from the framework's internal page object; null when the page has neither.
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
