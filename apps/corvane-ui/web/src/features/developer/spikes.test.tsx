import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, test } from 'vitest';
import { ConnectionsSpike } from './connections-spike';
import { KeycapSpike, fitLegend } from './keycap-spike';
import { NO_WEBGL } from './scene/use-keycap-stage';

afterEach(cleanup);

describe('single keycap', () => {
  test.each([
    ['ABCDE', 'ABCD'],
    ['Fn', 'Fn'],
    ['😀😀😀😀😀', '😀😀😀😀'],
    ['', ''],
  ])('legend %j becomes %j', (text, legend) => expect(fitLegend(text)).toBe(legend));

  test('the controls toggle their words and the quick legends fill the field; without WebGL a note stands in', async () => {
    render(<KeycapSpike />);
    await screen.findByText(NO_WEBGL);
    fireEvent.click(screen.getByRole('button', { name: 'Press' }));
    fireEvent.click(screen.getByRole('button', { name: 'Active' }));
    expect([screen.getByRole('button', { name: 'Release' }), screen.getByRole('button', { name: 'Inactive' })]).toHaveLength(2);
    fireEvent.click(screen.getByRole('button', { name: '`' }));
    expect(screen.getByLabelText('Legend')).toHaveProperty('value', '`');
    fireEvent.change(screen.getByLabelText('Legend'), { target: { value: 'Shift' } });
    expect(screen.getByLabelText('Legend')).toHaveProperty('value', 'Shif');
  });
});

describe('connections', () => {
  test('a card selects its slot for editing; an edit stays on the sample card', async () => {
    render(<ConnectionsSpike />);
    await screen.findByText(NO_WEBGL);
    const card = (slot: string) => screen.getByRole('button', { name: new RegExp(`^${slot} `) });
    for (const state of ['Active', 'Connected', 'Paired · idle', 'Empty slot']) screen.getByText(state);
    expect(card('USB').getAttribute('aria-pressed')).toBe('true');
    fireEvent.click(card('BLE 3'));
    expect([card('USB').getAttribute('aria-pressed'), card('BLE 3').getAttribute('aria-pressed')]).toEqual(['false', 'true']);
    fireEvent.change(screen.getByLabelText('BLE 3 host name'), { target: { value: 'Kitchen tablet' } });
    expect(card('BLE 3').textContent).toContain('Kitchen tablet');
  });
});
