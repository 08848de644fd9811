// Waits in page tests (findBy…, waitFor) poll for a state the page reaches on its own; a busy
// machine can delay a render past the library's one second, so they wait as long as a test may.
import { configure } from '@testing-library/react';

configure({ asyncUtilTimeout: 10_000 });
