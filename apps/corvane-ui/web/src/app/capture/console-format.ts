// Turning console arguments into one line of text for the host's UI log. Objects are serialised
// under a budget so a huge structure costs a bounded amount of work on the page's only thread.
export const CONSOLE_VALUE_LIMIT = 1000;

class OverBudget extends Error {}

function typeTag(value: unknown): string {
  return Object.prototype.toString.call(value);
}

export function isErrorObject(value: unknown): value is Error {
  return value instanceof Error || typeTag(value) === '[object Error]';
}

function formatError(error: Error): string {
  const head = `${error.name}: ${error.message}`;
  const lines = typeof error.stack === 'string' ? error.stack.split('\n') : [];
  if (lines.length < 2) return head;
  const frames = lines
    .slice(1, 4)
    .map((line) => line.trim())
    .join(' | ');
  return `${head} (${frames})`;
}

function formatObject(value: object): string {
  let budget = CONSOLE_VALUE_LIMIT;
  try {
    const text = JSON.stringify(value, (key: string, member: unknown) => {
      budget -= key.length;
      budget -= typeof member === 'string' ? member.length : 8;
      if (budget < 0) throw new OverBudget();
      return member;
    });
    return text ?? typeTag(value);
  } catch (failure) {
    return failure instanceof OverBudget ? `${typeTag(value)} (too large to log)` : typeTag(value);
  }
}

export function formatConsoleValue(value: unknown): string {
  if (typeof value === 'string') return value;
  if (isErrorObject(value)) return formatError(value);
  if (value === undefined) return 'undefined';
  if (value === null || typeof value !== 'object') return String(value);
  return formatObject(value);
}

export function consoleLine(args: readonly unknown[]): string {
  return args
    .map((arg) => {
      const text = formatConsoleValue(arg);
      return text.length > CONSOLE_VALUE_LIMIT ? `${text.slice(0, CONSOLE_VALUE_LIMIT)}…` : text;
    })
    .join(' ');
}
