// Line icons on a 20-unit grid, drawn in the current colour.
import type { ReactNode, SVGProps } from 'react';

export type IconProps = Omit<SVGProps<SVGSVGElement>, 'children'> & { size?: number; title?: string };

/** The frame every line icon is drawn in; a title makes it an image, without one it is decoration. */
export function LineIcon({ size = 20, title, children, ...rest }: IconProps & { children?: ReactNode }) {
  return (
    <svg
      width={size}
      height={size}
      viewBox="0 0 20 20"
      fill="none"
      stroke="currentColor"
      strokeWidth={1.5}
      strokeLinecap="round"
      strokeLinejoin="round"
      role={title ? 'img' : undefined}
      aria-hidden={title ? undefined : true}
      aria-label={title}
      {...rest}
    >
      {children}
    </svg>
  );
}

function icon(paths: ReactNode) {
  return function Icon(props: IconProps) {
    return <LineIcon {...props}>{paths}</LineIcon>;
  };
}

export const Warning = icon(
  <>
    <path d="M10 3l8 14H2z" />
    <path d="M10 8v4M10 14.5v.5" />
  </>,
);
export const Help = icon(
  <>
    <circle cx="10" cy="10" r="7.5" />
    <path d="M7.8 7.8a2.2 2.2 0 114 1.3c-.7.6-1.8 1-1.8 2.2M10 14v.3" />
  </>,
);
export const Lock = icon(
  <>
    <rect x="4" y="9" width="12" height="8" rx="1.5" />
    <path d="M7 9V6.5a3 3 0 016 0V9" />
  </>,
);
export const Pencil = icon(<path d="M13.5 3.5l3 3L7 16H4v-3z" />);
export const Search = icon(
  <>
    <circle cx="8.5" cy="8.5" r="5" />
    <path d="M12.3 12.3L17 17" />
  </>,
);
export const Flash = icon(<path d="M11 2L4 11h5l-1 7 7-9h-5z" />);
export const Check = icon(<path d="M4 10.5l4 4 8-9" />);
export const Handle = icon(
  <>
    <path d="M7 5h.01M13 5h.01M7 10h.01M13 10h.01M7 15h.01M13 15h.01" strokeWidth={2.5} />
  </>,
);
export const Plus = icon(<path d="M10 4v12M4 10h12" />);
export const Close = icon(<path d="M5 5l10 10M15 5L5 15" />);
