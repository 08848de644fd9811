// The colour words of the pairing instructions, in bold and in the colour the drums flash.
import { LED_BLUE, LED_GREEN } from '../devices/led-colors';

function Coloured({ colour, children }: { colour: string; children: string }) {
  return (
    <b className="cx-colour-word" style={{ color: colour }}>
      {children}
    </b>
  );
}

export const Blue = () => <Coloured colour={LED_BLUE}>blue</Coloured>;
export const Green = () => <Coloured colour={LED_GREEN}>green</Coloured>;
