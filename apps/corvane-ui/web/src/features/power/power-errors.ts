// Instrument back-end errors turned into what the bench user can act on; first match wins.

const NO_INSTRUMENT = 'No Joulescope connected. Connect one and select Refresh.';

function openReturnCode(text: string): number | null {
  const after = text.slice(text.indexOf('jsdrv open'));
  const m = /rc=(-?\d+)/.exec(after);
  return m ? Math.abs(Number(m[1])) : null;
}

export function powerErrorText(raw: string): string {
  if (raw.includes('jsdrv open')) {
    const rc = openReturnCode(raw);
    if (rc === 3 || rc === 17) {
      return 'The Joulescope is in use by another app. Quit the Joulescope desktop app, then Start monitor again.';
    }
    if (rc === 16) return 'The Joulescope is disconnected. Reconnect it and select Refresh.';
    return 'Couldn’t open the Joulescope. Quit the Joulescope desktop app or reconnect the device, then try again.';
  }
  if (raw.includes('jsdrv stream_start')) {
    return 'Couldn’t start streaming from the Joulescope. Reconnect it and try again.';
  }
  if (raw.includes('jsdrv initialize')) return 'The Joulescope driver couldn’t start. Reconnect the device and retry.';
  if (raw.includes('no instrument available')) return NO_INSTRUMENT;
  return raw.replace(/^power\.[A-Za-z0-9_.]*:\s*/, '').replace(/^backend:\s*/, '');
}

export const noInstrumentText = NO_INSTRUMENT;
