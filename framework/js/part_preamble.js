  // Every part after the core extends the global page API and calls through its invoke
  // function; without the core (a page that refused it) the part adds nothing.
  const api = window.__HOSTKIT__;
  if (!api || !api.core) {
    return;
  }
  const invoke = api.core.invoke;
