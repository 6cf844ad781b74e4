// The emoji picker: search, skin tones, Recent (or Popular) and the eight sections with their tabs.

import { useEffect, useMemo, useRef, useState, type KeyboardEvent, type PointerEvent } from "react";
import { CATEGORIES, POPULAR, TONES, searchEmoji, withTone, type Emoji, type EmojiTable } from "../../emoji";

export interface EmojiPickerProps {
  /** Null while the table loads. */
  table: EmojiTable | null;
  tone: number;
  onTone: (tone: number) => void;
  /** Recent as it stood when the picker opened. */
  recent: readonly string[];
  onPick: (emoji: string) => void;
  /** Enter in the search field picked the first result. */
  onPickAndClose?: (emoji: string) => void;
  /** Escape inside (`refocus` true) or a press outside (false). */
  onClose: (refocus: boolean) => void;
  onRemove?: () => void;
  hint?: string;
  roomy?: boolean;
  below?: boolean;
}

const DEFAULT_HINT = "Type : and a name in the box, like :fire";
const RESULTS_MAX = 120;
const RECENT_SHOWN = 20;
const WAVE: Emoji = { e: "👋", cat: 0, skin: true, name: "waving hand", codes: ["wave"], tags: [] };
/** Presses on these open or close a picker themselves. */
const OWN_BUTTONS = ".ks-emoji-btn, .ks-emoji-choice";

interface Cell {
  text: string;
  emoji: Emoji | null;
}

interface Section {
  name: string;
  icon: string;
  cells: Cell[];
}

/** The table's row for a text as inserted, tone and variation selectors aside. */
function plain(text: string): string {
  return text.replace(/[\u{1F3FB}-\u{1F3FF}\uFE0F]/gu, "");
}

function firstSection(table: EmojiTable | null, recent: readonly string[], byPlain: Map<string, Emoji>): Section {
  const items = [...recent, ...POPULAR.filter((e) => !recent.includes(e))].slice(0, Math.max(RECENT_SHOWN, recent.length));
  return {
    name: recent.length > 0 ? "Recent" : "Popular",
    icon: "🕘",
    cells: table ? items.map((text) => ({ text, emoji: byPlain.get(plain(text)) ?? null })) : [],
  };
}

export function EmojiPicker(props: EmojiPickerProps) {
  const { table, tone, recent } = props;
  const [frozen] = useState(recent);
  const [query, setQuery] = useState("");
  const [choosingTone, setChoosingTone] = useState(false);
  const [hover, setHover] = useState<Cell | null>(null);
  const [tab, setTab] = useState(0);
  const root = useRef<HTMLDivElement | null>(null);
  const grid = useRef<HTMLDivElement | null>(null);
  const onClose = useRef(props.onClose);
  onClose.current = props.onClose;

  const byPlain = useMemo(() => new Map((table?.list ?? []).map((e) => [plain(e.e), e])), [table]);
  const sections = useMemo<Section[]>(() => {
    if (!table) return [];
    return [
      firstSection(table, frozen, byPlain),
      ...CATEGORIES.map((category, i) => ({
        ...category,
        cells: table.list.filter((e) => e.cat === i).map((e) => ({ text: withTone(e, tone), emoji: e })),
      })),
    ];
  }, [table, frozen, byPlain, tone]);
  const searching = query.trim() !== "";
  const results = useMemo<Cell[]>(
    () =>
      table && searching ? searchEmoji(table.list, query, RESULTS_MAX).map((e) => ({ text: withTone(e, tone), emoji: e })) : [],
    [table, query, searching, tone],
  );
  const shown = searching ? [{ name: "", icon: "", cells: results }] : sections;

  // A press outside closes the picker, except on the buttons that toggle it.
  useEffect(() => {
    const onPress = (event: globalThis.PointerEvent) => {
      const target = event.target;
      if (!(target instanceof Element) || root.current?.contains(target) || target.closest(OWN_BUTTONS)) return;
      onClose.current(false);
    };
    document.addEventListener("pointerdown", onPress, true);
    return () => document.removeEventListener("pointerdown", onPress, true);
  }, []);

  const cellAt = (target: EventTarget): Cell | null => {
    const button = target instanceof Element ? target.closest<HTMLElement>("[data-cell]") : null;
    if (!button) return null;
    const [s, c] = button.dataset.cell!.split(":").map(Number);
    return shown[s!]?.cells[c!] ?? null;
  };

  const onSearch = (text: string) => {
    setQuery(text);
    setHover(null);
    if (grid.current) grid.current.scrollTop = 0;
  };

  const onSearchKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key !== "Enter" || event.nativeEvent.isComposing) return;
    event.preventDefault();
    const first = results[0];
    if (first) (props.onPickAndClose ?? props.onPick)(first.text);
  };

  const onKey = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key !== "Escape") return;
    event.preventDefault();
    event.stopPropagation();
    props.onClose(true);
  };

  const headings = () => Array.from(grid.current?.querySelectorAll<HTMLElement>(".ks-emoji-section") ?? []);
  const goTo = (i: number) => {
    const heading = headings()[i];
    if (grid.current && heading) grid.current.scrollTop = heading.offsetTop - grid.current.offsetTop;
    setTab(i);
  };
  const onScroll = () => {
    if (searching || !grid.current) return;
    const top = grid.current.getBoundingClientRect().top;
    let current = 0;
    headings().forEach((heading, i) => {
      if (heading.getBoundingClientRect().top - top <= 4) current = i;
    });
    setTab(current);
  };

  const foot = hover ?? (searching ? (results[0] ?? null) : null);
  const classes = ["ks-emoji-picker", props.roomy && "ks-roomy", props.below && "ks-below"].filter(Boolean).join(" ");
  return (
    <div ref={root} className={classes} role="dialog" aria-label="Emoji" onKeyDown={onKey}>
      <div className="ks-emoji-top">
        {choosingTone ? (
          <div className="ks-emoji-tones">
            {TONES.map((t, i) => (
              <button
                key={t.name}
                type="button"
                className={i === tone ? "ks-plain ks-emoji-tone ks-on" : "ks-plain ks-emoji-tone"}
                aria-label={`${t.name} skin tone`}
                aria-pressed={i === tone}
                onClick={() => {
                  props.onTone(i);
                  setChoosingTone(false);
                }}
              >
                {withTone(WAVE, i)}
              </button>
            ))}
          </div>
        ) : (
          <>
            <input
              className="ks-field ks-small ks-emoji-search"
              placeholder="Search emoji"
              aria-label="Search emoji"
              autoComplete="off"
              spellCheck={false}
              value={query}
              onChange={(event) => onSearch(event.target.value)}
              onKeyDown={onSearchKey}
            />
            <button type="button" className="ks-plain ks-emoji-tone" aria-label="Skin tone" onClick={() => setChoosingTone(true)}>
              {withTone(WAVE, tone)}
            </button>
          </>
        )}
      </div>
      {table && !searching && (
        <div className="ks-emoji-tabs" role="tablist" aria-label="Emoji sections">
          {sections.map((section, i) => (
            <button
              key={section.name}
              type="button"
              role="tab"
              aria-selected={i === tab}
              aria-label={section.name}
              className={i === tab ? "ks-emoji-tab ks-on" : "ks-emoji-tab"}
              onClick={() => goTo(i)}
            >
              {section.icon}
            </button>
          ))}
        </div>
      )}
      <div
        ref={grid}
        className="ks-emoji-grid ks-scroll"
        onScroll={onScroll}
        onClick={(event) => {
          const cell = cellAt(event.target);
          if (cell) props.onPick(cell.text);
        }}
        onPointerOver={(event: PointerEvent) => setHover(cellAt(event.target))}
        onPointerLeave={() => setHover(null)}
      >
        {!table ? (
          <div className="ks-emoji-empty">Loading…</div>
        ) : searching && results.length === 0 ? (
          <div className="ks-emoji-empty">{`No emoji for “${query.trim()}”`}</div>
        ) : (
          shown.map((section, s) => (
            <div key={section.name || "results"}>
              {section.name && <div className="ks-emoji-section">{section.name}</div>}
              <div className="ks-emoji-cells">
                {section.cells.map((cell, c) => (
                  <button
                    key={c}
                    type="button"
                    tabIndex={-1}
                    className="ks-emoji-cell"
                    data-cell={`${s}:${c}`}
                    aria-label={cell.emoji?.name ?? cell.text}
                  >
                    {cell.text}
                  </button>
                ))}
              </div>
            </div>
          ))
        )}
      </div>
      <div className="ks-emoji-foot">
        {foot ? (
          <>
            <span className="ks-emoji-glyph">{foot.text}</span>
            <span className="ks-emoji-name">{foot.emoji?.name ?? ""}</span>
            {foot.emoji?.codes[0] && <span className="ks-emoji-code">{`:${foot.emoji.codes[0]}:`}</span>}
          </>
        ) : (
          <span className="ks-emoji-name">{props.hint ?? DEFAULT_HINT}</span>
        )}
        {props.onRemove && (
          <button type="button" className="ks-pill ks-pill-quiet ks-emoji-remove" onClick={props.onRemove}>
            Remove
          </button>
        )}
      </div>
    </div>
  );
}
