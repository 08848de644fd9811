import { readFileSync } from 'node:fs';
import { expect, it } from 'vitest';
import { keysymdefPath, modulePath, renderKeysymModule } from '../../../../../../tools/keysyms/gen-keysyms.mjs';

// The characters the editor shows and resolves come from the committed table; it must say what
// the installed X11 keysymdef.h says of every listed name.
it('the committed keysym table matches X11’s keysymdef.h', () => {
  expect(readFileSync(modulePath, 'utf8')).toBe(renderKeysymModule(readFileSync(keysymdefPath, 'utf8')));
});
