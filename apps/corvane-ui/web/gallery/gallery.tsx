// The device-drawing gallery: every drawing in each of its states, one figure per screenshot.
// Built only for the browser tests (vite.gallery.config.ts); "?theme=dark" shows the dark theme.
import { StrictMode, Suspense, useState, type ReactNode } from 'react';
import { createRoot } from 'react-dom/client';
import '../src/kit/styles/index.css';
import { applyTheme } from '../src/kit/theme/theme-values';
import { AuxArt, AUX_CONTROLS, DRUM_DISPLAYS } from '../src/features/devices/aux-controls';
import { LazyMarrowinDevice, LazyNimboDevice, LazySmartHearthdeckDevice } from '../src/features/devices/device-drawings';
import { keycapOutlines } from '../src/features/devices/drawings/keycap-outlines';
import type { KnobDirection } from '../src/features/devices/knob-marks';
import { LED_BLUE, LED_GREEN, LED_RED, LED_WARM_WHITE } from '../src/features/devices/led-colors';
import { TallowmereDevice } from '../src/features/devices/tallowmere-device';
import { TallowmereKeyGlyph } from '../src/features/devices/tallowmere-key-glyph';
import { legendsFor } from '../src/features/devices/keycap-legends';
import './gallery.css';

const params = new URLSearchParams(window.location.search);
applyTheme(params.get('theme') === 'dark' ? 'dark' : 'light');

function Shot({ name, caption, children, wide = true }: { name: string; caption: string; children: ReactNode; wide?: boolean }) {
  return (
    <figure className={wide ? 'shot shot-wide' : 'shot'} data-shot={name}>
      {children}
      <figcaption>{caption}</figcaption>
    </figure>
  );
}

const macText = (word: string) => (
  <text x="50%" y="50%" textAnchor="middle" dominantBaseline="central" fontWeight="bold" fontSize={22.5} fill="currentColor">{word}</text>
);
const MAC = legendsFor('mac', null);
const CUSTOM_ON_MAC = legendsFor('custom', 'macos');
const KNOB_MARKS: KnobDirection[] = ['cw', 'ccw', 'press', 'tilt-up', 'tilt-down', 'tilt-left', 'tilt-right'];
const DRAFT = 'Dear reader,\nThe kettle sang on the hob while the rain drew lines down the window.\nWe wrote until the lamp burned low, and then a little longer, because the last paragraph would not let us go.\nEnd of chapter one';

function SelectableTallowmere() {
  const [selected, setSelected] = useState<string | null>('qwe-q');
  const [aux, setAux] = useState<string | null>(null);
  return (
    <>
      <TallowmereDevice selectedKeyId={selected} selectedAuxId={aux} onSelectKey={(k) => { setSelected(k.id); setAux(null); }} onSelectAux={(id) => { setAux(id); setSelected(null); }} />
      <output data-selected="">{selected ?? aux ?? ''}</output>
    </>
  );
}

function Gallery() {
  return (
    <main className="gallery">
      <h1>Device drawings</h1>
      <section aria-label="Tallowmere">
        <Shot name="tallowmere" caption="Tallowmere"><TallowmereDevice /></Shot>
        <Shot name="tallowmere-ghosted" caption="Ghosted"><TallowmereDevice ghosted /></Shot>
        <Shot name="tallowmere-bare" caption="No chassis, no logos"><TallowmereDevice hideChassis hideQuillmoorLogo hideTallowmereLogo /></Shot>
        <Shot name="tallowmere-select" caption="Selection and hover"><SelectableTallowmere /></Shot>
        <Shot name="tallowmere-held" caption="Held keys">
          <TallowmereDevice heldKeyIds={['qwe-q', 'home-f', 'bot-space', 'bot-altgr', 'zxcv-shift-l', 'fn-find', 'nav-up']} heldAuxIds={['timer-reset', 'knob']} heldKeyOpacity={0.3} />
        </Shot>
        <Shot name="tallowmere-overrides" caption="Overrides, customised keys and ghost legends">
          <TallowmereDevice
            glyphOverrides={{ 'qwe-q': null, 'fn-zap': macText('Zap!'), 'home-a': macText('Å') }}
            customizedKeyIds={['home-s', 'home-d', 'fn-zap']}
            legendStyle="ghost"
            selectedKeyId="home-d"
          />
        </Shot>
        <Shot name="tallowmere-mac" caption="Mac keycaps"><TallowmereDevice glyphOverrides={MAC.glyphOverrides} legendStyle={MAC.legendStyle} /></Shot>
        <Shot name="tallowmere-custom-caps" caption="Custom keycaps on a Mac host"><TallowmereDevice glyphOverrides={CUSTOM_ON_MAC.glyphOverrides} legendStyle={CUSTOM_ON_MAC.legendStyle} customizedKeyIds={['home-j']} /></Shot>
        <Shot name="tallowmere-drums-lit" caption="Lit drums">
          <TallowmereDevice hideChassis timerValue="7:05" wordometerValue={123456789} timerLitColor={LED_RED} wordometerLitColor={LED_WARM_WHITE} />
        </Shot>
        <Shot name="tallowmere-drums-lit-2" caption="Lit drums, other colours">
          <TallowmereDevice hideChassis timerValue="0:45" wordometerValue={86} timerLitColor={LED_BLUE} wordometerLitColor={LED_GREEN} pressedAuxId="timer-start-stop" />
        </Shot>
        {KNOB_MARKS.map((d) => (
          <Shot key={d} name={`tallowmere-knob-${d}`} caption={`Knob: ${d}`} wide={false}>
            <TallowmereDevice hideChassis knobActuation={d} width={640} />
          </Shot>
        ))}
        <Shot name="tallowmere-knob-coverage" caption="Knob coverage" wide={false}>
          <TallowmereDevice hideChassis knobCoverage={['cw', 'press', 'tilt-up', 'tilt-left']} knobActuation="ccw" width={640} />
        </Shot>
      </section>
      <section aria-label="Key glyphs and aux controls">
        <Shot name="key-glyphs" caption="Key glyphs">
          <div className="row">
            {['fn-escape', 'fn-find', 'fn-dnd', 'fn-pow', 'nav-up', 'nav-left', 'qwe-q', 'home-f', 'num-1', 'bot-space', 'bot-altgr', 'home-return'].map((id) => (
              <TallowmereKeyGlyph key={id} capId={id} size={56} />
            ))}
          </div>
        </Shot>
        <Shot name="aux-arts" caption="Aux controls and drums">
          <div className="row">
            {[...AUX_CONTROLS, ...DRUM_DISPLAYS].map((c) => <AuxArt key={c.id} aux={c} size={c.id.endsWith('display') ? 200 : 72} />)}
          </div>
        </Shot>
        <Shot name="keycap-outlines" caption="Keycap outlines">
          <div className="row">
            {Object.entries(keycapOutlines).map(([name, o]) => (
              <svg key={name} className="keycap-art" viewBox={o.viewBox} height={56} width={(56 * Number(o.viewBox.split(' ')[2])) / 100} role="img" aria-label={`Keycap ${name}`} dangerouslySetInnerHTML={{ __html: o.markup }} />
            ))}
          </div>
        </Shot>
      </section>
      <Suspense fallback={<p>Loading the writing devices…</p>}>
        <section aria-label="Nimbo">
          <Shot name="nimbo" caption="Nimbo with its readout"><LazyNimboDevice screen={{ wordCount: 1234, sessionSeconds: 3725 }} /></Shot>
          <Shot name="nimbo-ghosted" caption="Nimbo ghosted"><LazyNimboDevice ghosted screen={{ wordCount: 5 }} /></Shot>
          <Shot name="nimbo-legends" caption="Nimbo legends and highlights">
            <LazyNimboDevice legends={{ 'qwe-q': 'Ä', 'home-caps': 'compose', 'num-1': '¡' }} highlightKeys={new Set(['qwe-q', 'home-j'])} onKeyClick={() => {}} />
          </Shot>
          {(['small', 'medium', 'large'] as const).map((size) => (
            <Shot key={size} name={`nimbo-mirror-${size}`} caption={`Nimbo mirror, ${size}`}><LazyNimboDevice writing={{ text: DRAFT, size }} /></Shot>
          ))}
        </section>
        <section aria-label="Marrowin">
          <Shot name="marrowin" caption="Marrowin with readout and panel">
            <LazyMarrowinDevice screen={{ wordCount: 40213, sessionSeconds: 95 }} panel={{ folder: 1, wifi: 0 }} />
          </Shot>
          <Shot name="marrowin-held" caption="Marrowin held keys and panel buttons">
            <LazyMarrowinDevice heldKeys={[24, 38, 65, 50, 268, 265]} panel={{ folder: 0, wifi: 1 }} screen={{ wordCount: 7 }} />
          </Shot>
          {(['small', 'medium', 'large'] as const).map((size) => (
            <Shot key={size} name={`marrowin-mirror-${size}`} caption={`Marrowin mirror, ${size}`}><LazyMarrowinDevice writing={{ text: DRAFT, size }} panel={{ folder: 2, wifi: 2 }} /></Shot>
          ))}
          <Shot name="marrowin-ghosted" caption="Marrowin ghosted"><LazyMarrowinDevice ghosted heldKeys={[24]} writing={{ text: DRAFT, size: 'small' }} /></Shot>
        </section>
        <section aria-label="Smart Hearthdeck">
          <Shot name="hearthdeck" caption="Hearthdeck with readout, levers A and off">
            <LazySmartHearthdeckDevice screen={{ wordCount: 918, sessionSeconds: 1800 }} panel={{ folder: 0, wifi: 0 }} />
          </Shot>
          <Shot name="hearthdeck-levers" caption="Hearthdeck levers C and new, keys held">
            <LazySmartHearthdeckDevice panel={{ folder: 2, wifi: 2 }} heldKeys={[25, 38, 39, 40, 22]} writing={{ text: 'A long wordwithoutanybreakopportunityatallthatrunsacrossthescreen and on', size: 'large' }} />
          </Shot>
          <Shot name="hearthdeck-mirror" caption="Hearthdeck mirror, medium"><LazySmartHearthdeckDevice writing={{ text: DRAFT, size: 'medium' }} /></Shot>
          <Shot name="hearthdeck-remap" caption="Hearthdeck remap targets"><LazySmartHearthdeckDevice onRemapKey={() => {}} /></Shot>
          <Shot name="hearthdeck-ghosted" caption="Hearthdeck ghosted"><LazySmartHearthdeckDevice ghosted panel={{ folder: 1 }} /></Shot>
        </section>
      </Suspense>
    </main>
  );
}

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <Gallery />
  </StrictMode>,
);
