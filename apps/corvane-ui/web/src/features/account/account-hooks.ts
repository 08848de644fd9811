// What other parts of the page do when the account changes: the device-family store hears of
// every sign-in, the statistics cache is emptied whenever the status leaves "signed-in". Each
// registers here as it joins the build.
type Hook = () => void;

const afterSignIn = new Set<Hook>();
const afterSignedOut = new Set<Hook>();

export function onAccountSignIn(hook: Hook): () => void {
  afterSignIn.add(hook);
  return () => afterSignIn.delete(hook);
}

export function onAccountLeftSignedIn(hook: Hook): () => void {
  afterSignedOut.add(hook);
  return () => afterSignedOut.delete(hook);
}

function run(hooks: Set<Hook>): void {
  for (const hook of [...hooks]) {
    try {
      hook();
    } catch (error) {
      console.warn('[account] a sign-in listener failed:', error);
    }
  }
}

export const accountHooks = {
  signedIn: () => run(afterSignIn),
  leftSignedIn: () => run(afterSignedOut),
};
