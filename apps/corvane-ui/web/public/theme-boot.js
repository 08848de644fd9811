// Runs before the body is parsed, so the first paint already has the stored theme. The entry
// module applies the same rule again (kit/theme/theme-values.ts); the kit's tests keep the two
// in agreement. It is a file, not inline, because the page's policy admits no inline script.
(function () {
  var theme = null;
  try {
    theme = window.localStorage.getItem('corvane:theme');
  } catch (e) {
    theme = null;
  }
  var root = document.documentElement;
  if (theme === 'light' || theme === 'dark') root.setAttribute('data-theme', theme);
  else root.removeAttribute('data-theme');
})();
