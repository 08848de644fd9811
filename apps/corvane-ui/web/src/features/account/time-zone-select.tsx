// The time-zone combobox of the account form: a button with the chosen zone, and a popover with
// a search box over the options.
import { useId, useMemo, useRef, useState } from 'react';
import { Input, Popover } from '../../kit';
import { filterZoneOptions, type ZoneOption } from './time-zones';

export interface TimeZoneSelectProps {
  label: string;
  value: string;
  options: readonly ZoneOption[];
  onChange(zone: string): void;
  placeholder: string;
}

export function TimeZoneSelect({ label, value, options, onChange, placeholder }: TimeZoneSelectProps) {
  const id = useId();
  const button = useRef<HTMLButtonElement>(null);
  const [open, setOpen] = useState(false);
  const [query, setQuery] = useState('');
  const [active, setActive] = useState(0);
  const shown = useMemo(() => filterZoneOptions(options, query), [options, query]);
  const chosen = options.find((o) => o.value === value);

  const close = () => {
    setOpen(false);
    setQuery('');
    button.current?.focus();
  };
  const pick = (option: ZoneOption | undefined) => {
    if (!option) return;
    onChange(option.value);
    close();
  };

  return (
    <div className="qm-zone-select">
      <span className="qm-zone-select__label" id={`${id}-label`}>
        {label}
      </span>
      <button
        ref={button}
        type="button"
        className="qm-zone-select__button qm-focus"
        aria-haspopup="listbox"
        aria-expanded={open}
        aria-labelledby={`${id}-label ${id}-value`}
        onClick={() => {
          setActive(0);
          setOpen((o) => !o);
        }}
      >
        <span id={`${id}-value`}>{chosen?.label ?? value}</span>
      </button>
      <Popover anchor={button.current} open={open} onClose={close} width={360} label={label}>
        <div className="qm-zone-select__popover">
          <Input
            autoFocus
            role="combobox"
            aria-label={placeholder}
            aria-expanded="true"
            aria-controls={`${id}-list`}
            aria-activedescendant={shown[active] ? `${id}-o${active}` : undefined}
            placeholder={placeholder}
            value={query}
            onChange={(e) => {
              setQuery(e.target.value);
              setActive(0);
            }}
            onKeyDown={(e) => {
              if (e.key === 'ArrowDown') setActive((a) => Math.min(a + 1, shown.length - 1));
              else if (e.key === 'ArrowUp') setActive((a) => Math.max(a - 1, 0));
              else if (e.key === 'Enter') pick(shown[active]);
              else return;
              e.preventDefault();
            }}
          />
          <ul className="qm-zone-select__list" role="listbox" id={`${id}-list`} aria-label={label}>
            {shown.map((option, i) => (
              <li
                key={option.value}
                id={`${id}-o${i}`}
                role="option"
                aria-selected={option.value === value}
                data-active={i === active ? 'true' : undefined}
                onMouseEnter={() => setActive(i)}
                onClick={() => pick(option)}
              >
                {option.label}
              </li>
            ))}
          </ul>
        </div>
      </Popover>
    </div>
  );
}
