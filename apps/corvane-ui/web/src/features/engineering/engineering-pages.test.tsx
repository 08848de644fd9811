import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { buildGate } from '../../daemon/build-gates';
import { BenchPowerBuildNotice, BuildGated, FactoryBuildNotice } from './build-notices';

afterEach(cleanup);

describe('build notices', () => {
  it.each([
    [
      'factory',
      <FactoryBuildNotice />,
      'This is not a Factory build. Run the internal build (-DCORVANE_INTERNAL_BUILD=ON for the UI, -DCORVANE_FACTORY_MODE=ON for the daemon) to enable probe programming, burn, verify, and ship tools.',
    ],
    [
      'bench power',
      <BenchPowerBuildNotice />,
      'This is not a Bench Power build. Run the internal build (-DCORVANE_INTERNAL_BUILD=ON for the UI, -DCORVANE_INTERNAL_BUILD=ON for the daemon) to enable the Joulescope power lab — live charts, labeled captures, and per-condition battery-life.',
    ],
  ])('the %s notice names the build settings in code style', (_, notice, text) => {
    render(notice);
    const alert = screen.getByRole('status');
    expect(alert.textContent).toBe(text);
    expect([...alert.querySelectorAll('code')].map((c) => c.textContent)).toEqual(text.match(/-D[A-Z_]+=ON/g));
  });

  it.each([
    ['true', true, 'tools'],
    ['false', false, 'notice'],
    ['a failure', new Error('no such command'), 'notice'],
  ])('the gate answering %s shows the %s', async (_, answer, shown) => {
    const gate = buildGate(() => (answer instanceof Error ? Promise.reject(answer) : Promise.resolve(answer)), () => {});
    render(
      <BuildGated gate={gate} notice={<p>notice</p>}>
        <p>tools</p>
      </BuildGated>,
    );
    expect(await screen.findByText(shown)).toBeTruthy();
    expect(screen.queryByText(shown === 'tools' ? 'notice' : 'tools')).toBeNull();
  });
});
