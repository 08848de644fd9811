import { forwardRef } from 'react';
import type { ButtonHTMLAttributes, MouseEventHandler, ReactNode } from 'react';
import { Close } from './icons';
import { Tooltip } from './primitives';
import { withClassName } from './class-names';

export type ButtonVariant = 'filled' | 'outlined' | 'text';
export type ButtonWidth = 'auto' | 'sm' | 'md' | 'lg' | 'xl' | '2xl' | 'full';

export interface ButtonProps extends Omit<ButtonHTMLAttributes<HTMLButtonElement>, 'color'> {
  variant?: ButtonVariant;
  colour?: string;
  fontSize?: string;
  width?: ButtonWidth;
  subtle?: boolean;
  startIcon?: ReactNode;
  endIcon?: ReactNode;
  loading?: boolean;
}

export const Button = forwardRef<HTMLButtonElement, ButtonProps>(function Button(
  {
    variant = 'filled',
    colour = 'primary',
    fontSize = 'base',
    width = 'sm',
    subtle = false,
    startIcon,
    endIcon,
    loading = false,
    disabled = false,
    type = 'button',
    className,
    children,
    ...rest
  },
  ref,
) {
  return (
    <button
      ref={ref}
      type={type}
      className={withClassName('sendrel-button qm-press', className)}
      data-variant={variant}
      data-color={colour}
      data-font-size={fontSize}
      data-width={width}
      data-subtle={subtle ? 'true' : 'false'}
      data-has-icon={startIcon || endIcon ? 'true' : 'false'}
      disabled={disabled || loading}
      aria-busy={loading || undefined}
      {...rest}
    >
      {startIcon && <span className="sendrel-button-icon-slot" aria-hidden="true">{startIcon}</span>}
      <span className="sendrel-button-label">{children}</span>
      {endIcon && <span className="sendrel-button-icon-slot" aria-hidden="true">{endIcon}</span>}
    </button>
  );
});

export interface ButtonIconProps extends Omit<ButtonHTMLAttributes<HTMLButtonElement>, 'color'> {
  colour?: string;
  padding?: string;
  paddingMode?: 'all' | 'none';
  loading?: boolean;
  /** Icon buttons have no visible text, so they need a name. */
  'aria-label': string;
}

export const ButtonIcon = forwardRef<HTMLButtonElement, ButtonIconProps>(function ButtonIcon(
  { colour = 'secondary', padding, paddingMode = 'all', loading = false, disabled = false, type = 'button', className, children, ...rest },
  ref,
) {
  return (
    <button
      ref={ref}
      type={type}
      className={withClassName('sendrel-button-icon qm-press', className)}
      data-color={colour}
      data-padding-mode={paddingMode}
      style={padding ? { padding } : undefined}
      disabled={disabled || loading}
      aria-busy={loading || undefined}
      {...rest}
    >
      {children}
    </button>
  );
});

export type LinkVariant = 'inline' | 'subtle' | 'button';

export interface LinkProps {
  variant?: LinkVariant;
  href?: string;
  disabled?: boolean;
  asButton?: boolean;
  onClick?: MouseEventHandler<HTMLElement>;
  className?: string;
  target?: string;
  rel?: string;
  children?: ReactNode;
}

export function Link({ variant = 'inline', href, disabled = false, asButton = false, onClick, className, children, ...rest }: LinkProps) {
  const cls = withClassName('sendrel-link', className);
  if (asButton) {
    return (
      <button type="button" className={cls} data-variant={variant} data-disabled={disabled ? 'true' : 'false'} disabled={disabled} onClick={onClick}>
        {children}
      </button>
    );
  }
  return (
    <a
      className={cls}
      data-variant={variant}
      data-disabled={disabled ? 'true' : 'false'}
      aria-disabled={disabled || undefined}
      href={disabled ? undefined : href}
      onClick={onClick}
      {...rest}
    >
      {children}
    </a>
  );
}

export function CloseButton({ label, onClick }: { label: string; onClick?: MouseEventHandler<HTMLButtonElement> }) {
  return (
    <Tooltip content={label}>
      <button type="button" className="qm-close-button qm-press" aria-label={label} onClick={onClick}>
        <Close size={16} />
      </button>
    </Tooltip>
  );
}
