import { useNavigate } from '@tanstack/react-router';
import { Alert, Button } from '../../kit';

export const PASSWORD_NOTICE_TEXT =
  'This page needs a sign-in with your email and password. A browser sign-in covers stats, sync and device features.';

export function PasswordSignInNotice({ text = PASSWORD_NOTICE_TEXT }: { text?: string }) {
  const navigate = useNavigate();
  return (
    <Alert
      status="info"
      action={
        <Button variant="outlined" onClick={() => void navigate({ to: '/signin', search: { mode: 'password' } })}>
          Sign in with email and password
        </Button>
      }
    >
      {text}
    </Alert>
  );
}
