// Stack text of the web view's script engines (V8's "at f (file:1:2)" and JavaScriptCore's
// "f@file:1:2") parsed into frames; lines of other engines are skipped.
export const UI_ERROR_MAX_FRAMES = 64;

export interface UiErrorFrame {
  function: string | null;
  file: string | null;
  line: number | null;
  column: number | null;
}

const V8_FRAME = /^at (?:(.+?) \()?(.+?):(\d+):(\d+)\)?$/;
const AT_SIGN_FRAME = /^(?:(.*?)@)?(.+?):(\d+):(\d+)$/;
const V8_NATIVE = /^at (.+?) \((?:native|<anonymous>)\)$/;
const V8_ANONYMOUS = /^at <anonymous>$/;
const JSC_NATIVE = /^(.*?)@\[native code\]$/;
const URL_SCHEME = /^[a-z]+:\/\//i;

function fileOf(location: string): string | null {
  const bare = location.split(/[?#]/, 1)[0] ?? '';
  const name = bare.slice(Math.max(bare.lastIndexOf('/'), bare.lastIndexOf('\\')) + 1);
  return name === '' ? null : name;
}

function number(text: string | undefined): number | null {
  const n = Number.parseInt(text ?? '', 10);
  return Number.isFinite(n) ? n : null;
}

function frame(fn: string | undefined, location: string, line: string | undefined, column: string | undefined): UiErrorFrame {
  return { function: fn ? fn : null, file: fileOf(location), line: number(line), column: number(column) };
}

function nativeFrame(fn: string | undefined): UiErrorFrame {
  return { function: fn ? fn : null, file: null, line: null, column: null };
}

export function parseStack(stack: string, name: string, message: string): UiErrorFrame[] {
  let rest = stack;
  let headerSeen = false;
  if (message === '' || stack.includes(message)) {
    const header = message === '' ? name : `${name}: ${message}`;
    if (rest.startsWith(header)) {
      rest = rest.slice(header.length);
      headerSeen = true;
    }
  }
  const frames: UiErrorFrame[] = [];
  for (const raw of rest.split('\n')) {
    if (frames.length >= UI_ERROR_MAX_FRAMES) break;
    const line = raw.trim();
    if (line === '') continue;
    const v8 = V8_FRAME.exec(line);
    if (v8) {
      frames.push(frame(v8[1], v8[2] ?? '', v8[3], v8[4]));
      headerSeen = true;
      continue;
    }
    const at = AT_SIGN_FRAME.exec(line);
    if (at && (at[1] || URL_SCHEME.test(at[2] ?? ''))) {
      frames.push(frame(at[1], at[2] ?? '', at[3], at[4]));
      headerSeen = true;
      continue;
    }
    if (!headerSeen) continue;
    const native = V8_NATIVE.exec(line) ?? JSC_NATIVE.exec(line);
    if (native) frames.push(nativeFrame(native[1]));
    else if (V8_ANONYMOUS.test(line)) frames.push(nativeFrame(undefined));
  }
  return frames;
}
