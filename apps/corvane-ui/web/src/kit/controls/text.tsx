import type { CSSProperties, ElementType, ReactNode } from 'react';
import { withClassName } from './class-names';

export type TextVariant = 'h1' | 'h2' | 'h3' | 'h4' | 'h5' | 'h6' | 'body1' | 'body2' | 'caption';

const ELEMENT: Record<TextVariant, ElementType> = {
  h1: 'h1',
  h2: 'h2',
  h3: 'h3',
  h4: 'h4',
  h5: 'h5',
  h6: 'h6',
  body1: 'p',
  body2: 'p',
  caption: 'span',
};

export interface TextProps {
  as?: ElementType;
  align?: CSSProperties['textAlign'];
  variant?: TextVariant;
  /** A text-size token ("sm", "2xl"). */
  size?: string;
  /** "normal", "bold" or a number. */
  weight?: string | number;
  /** A colour token ("base-text-weak"). */
  colour?: string;
  noWrap?: boolean;
  className?: string;
  id?: string;
  children?: ReactNode;
}

export function Text({ as, align, variant = 'body1', size, weight, colour, noWrap, className, id, children }: TextProps) {
  const Element = as ?? ELEMENT[variant];
  const style: CSSProperties = {
    textAlign: align,
    fontSize: size ? `var(--qm-text-${size})` : undefined,
    fontWeight: weight,
    color: colour ? `var(--qm-${colour})` : undefined,
    whiteSpace: noWrap ? 'nowrap' : undefined,
  };
  return (
    <Element id={id} className={withClassName('qm-text', className)} data-variant={variant} style={style}>
      {children}
    </Element>
  );
}

export interface PageHeaderProps {
  title: ReactNode;
  subtitle?: ReactNode;
}

export function PageHeader({ title, subtitle }: PageHeaderProps) {
  return (
    <header className="qm-page-header">
      <h1 className="qm-page-header-title">{title}</h1>
      {subtitle && <p className="qm-page-header-subtitle">{subtitle}</p>}
    </header>
  );
}
