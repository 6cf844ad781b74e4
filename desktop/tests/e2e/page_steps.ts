// What the signed-in page test does inside the program's own page: a fixed set of steps in plain DOM, with the views'
// layout check, bundled into one script that the program runs before the page's own (KS_DESKTOP_SCRIPT, beside
// KS_DEBUG; the page's content policy allows no code from strings). The script asks the runner named at bundling
// (RUNNER) for one step at a time, carries it out and reports the outcome as the log line "[drive] <id> <JSON>".
import { nextStep } from "../../../web/e2e/harness/drive";
import { layoutFaults } from "../../../web/e2e/harness/layoutCheck";

declare const RUNNER: string;

/** An element to find: the first shown one that matches the selector and whose label or text holds `text`. */
export interface Target {
  selector: string;
  text?: string;
}

type Box = [number, number, number, number];

function find({ selector, text = "" }: Target): HTMLElement | null {
  const all = [...document.querySelectorAll<HTMLElement>(selector)];
  const label = (el: Element) => `${el.getAttribute("aria-label") ?? ""} ${el.textContent ?? ""}`;
  return all.find((el) => el.getClientRects().length > 0 && label(el).includes(text)) ?? null;
}

function box(el: Element | null): Box | null {
  const r = el?.getBoundingClientRect();
  return r ? [Math.round(r.left), Math.round(r.top), Math.round(r.width), Math.round(r.height)] : null;
}

const frame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));

export const STEPS = {
  shows: (target: Target) => find(target) !== null,
  click: (target: Target) => {
    const el = find(target);
    el?.click();
    return el !== null;
  },
  /** The `data-mode` of the first element matching the selector. */
  mode: (selector: string) => document.querySelector(selector)?.getAttribute("data-mode") ?? null,
  size: () => [innerWidth, innerHeight],
  escape: () => {
    document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }));
    return null;
  },
  setStyle: (style: string) => {
    (window as unknown as { ambrelDesktop: { setStyle(style: string): void } }).ambrelDesktop.setStyle(style);
    return null;
  },
  /** Two frames drawn, and the entrances and transitions that end have ended (a glow's pulse runs on). */
  atRest: async () => {
    await frame();
    await frame();
    const ending = document.getAnimations().filter((a) => a.effect?.getComputedTiming().endTime !== Infinity);
    await Promise.all(ending.map((a) => a.finished.catch(() => undefined)));
    await frame();
    return null;
  },
  layoutFaults: () => layoutFaults(document.body),
  /** The page's size, the boxes that must fill it, and the composer's foot when a chat shows one. */
  fill: () => ({
    inner: [innerWidth, innerHeight],
    boxes: {
      root: box(document.documentElement),
      body: box(document.body),
      container: box(document.getElementById("root")),
      messenger: box(document.querySelector(".ks-messenger")),
    },
    composerFoot: document.querySelector(".ks-compose")?.getBoundingClientRect().bottom ?? null,
  }),
};

export type Steps = typeof STEPS;

/** One step from the runner. */
interface Step {
  id: number;
  op: keyof Steps;
  arg?: unknown;
}

async function outcome(step: Step): Promise<{ ok: unknown } | { error: string }> {
  try {
    const run = STEPS[step.op] as (arg: unknown) => unknown;
    return { ok: (await run(step.arg)) ?? null };
  } catch (error) {
    return { error: error instanceof Error ? `${error.message}\n${error.stack}` : String(error) };
  }
}

async function drive(runner: string): Promise<void> {
  const host = (window as unknown as { __ambrelHost: { invoke(name: string, args: unknown): Promise<unknown> } }).__ambrelHost;
  const log = (msg: string) => host.invoke("log", { msg });
  await log("[drive] ready");
  for (;;) {
    const step = await nextStep<Step>(runner, log);
    await log(`[drive] ${step.id} ${JSON.stringify(await outcome(step))}`);
  }
}

if (typeof RUNNER === "string") void drive(RUNNER);
