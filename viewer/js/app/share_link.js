// Copy link: the link of the view shown goes to the clipboard; where the page may not write it
// (no clipboard, or the browser refuses), the link is shown selected in a field, to copy by hand.
import { viewLink } from './view_state.js';
import * as panel from './panel.js';

const button = document.getElementById('copy-link');
const field = document.getElementById('share-link');
let said = 0;

// Resolves with {link, copied}, or null with nothing shown.
export async function copyLink() {
  const link = viewLink();
  if (!link) {
    // The browser hashes a file only in a secure page (https, or this machine's own address).
    if (!globalThis.crypto || !crypto.subtle) {
      panel.setStatusNote('a link needs the page opened over https or from localhost, where the browser can hash the file');
    }
    return null;
  }
  try {
    await navigator.clipboard.writeText(link);
    field.hidden = true;
    // Said on the button for a moment: the note under the status is for what went wrong.
    button.textContent = 'Link copied';
    clearTimeout(said);
    said = setTimeout(() => { button.textContent = 'Copy link'; }, 1500);
    return { link, copied: true };
  } catch {
    field.value = link;
    field.hidden = false;
    field.focus();
    field.select();
    panel.setStatusNote('the page may not use the clipboard here: the link is selected below, copy it');
    return { link, copied: false };
  }
}

export function connectShareLink() {
  button.addEventListener('click', () => { copyLink(); });
}
