// The two typed-confirmation rules. ConfirmDialog asks for the word exactly as shown;
// ConfirmAction is forgiving about case and surrounding blanks but keeps the entry to the
// word's length and shows it upper-cased.

export function confirmDialogAccepts(typed: string, word: string): boolean {
  return typed === word;
}

export function confirmActionAccepts(typed: string, word: string): boolean {
  return typed.trim().toLowerCase() === word.trim().toLowerCase();
}

/** What the ConfirmAction field holds after the user typed `raw`. */
export function confirmActionEntry(raw: string, word: string): string {
  return raw.slice(0, word.length).toUpperCase();
}

export function confirmActionPlaceholder(word: string): string {
  return '_'.repeat(word.length);
}
