// Numbers as the page writes them: digits grouped by commas, whatever the browser's locale.
export function fmt(n) {
  return n.toLocaleString('en-US');
}
