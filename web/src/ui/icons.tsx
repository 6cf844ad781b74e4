// The icon set (shapes of the Lucide icons by name), the presence glyphs and the logo mark.

import type { Activity } from "@ambrel/protocol";
import {
  ArrowRight,
  Ban,
  BellOff,
  Check,
  ChevronDown,
  ChevronLeft,
  ChevronUp,
  Copy,
  Crown,
  Download,
  Ellipsis,
  Eye,
  EyeOff,
  Flag,
  Flame,
  Image,
  Key,
  Link,
  Lock,
  MessageCircle,
  Mic,
  Moon,
  MousePointer2,
  Pencil,
  Plus,
  RefreshCw,
  Reply,
  Send,
  Settings,
  SmilePlus,
  Trash,
  Trophy,
  UserMinus,
  UserPlus,
  Users,
  Volume2,
  VolumeX,
  X,
  Zap,
  type IconNode,
} from "lucide";

/** Two filled shapes of our own, beside the stroked ones. */
const PLAY: IconNode = [["path", { d: "M6 4.5v15a1 1 0 0 0 1.5.87l12.5-7.5a1 1 0 0 0 0-1.74L7.5 3.63A1 1 0 0 0 6 4.5z" }]];
const PAUSE: IconNode = [
  ["rect", { x: "6", y: "4", width: "4", height: "16", rx: "1" }],
  ["rect", { x: "14", y: "4", width: "4", height: "16", rx: "1" }],
];

const SHAPES = {
  flame: Flame,
  chat: MessageCircle,
  moon: Moon,
  crown: Crown,
  zap: Zap,
  x: X,
  send: Send,
  up: ChevronUp,
  left: ChevronLeft,
  down: ChevronDown,
  userPlus: UserPlus,
  userMinus: UserMinus,
  link: Link,
  arrow: ArrowRight,
  check: Check,
  bellOff: BellOff,
  eye: Eye,
  eyeOff: EyeOff,
  pointer: MousePointer2,
  soundOn: Volume2,
  soundOff: VolumeX,
  gear: Settings,
  more: Ellipsis,
  flag: Flag,
  ban: Ban,
  image: Image,
  smilePlus: SmilePlus,
  plus: Plus,
  reply: Reply,
  copy: Copy,
  pencil: Pencil,
  trash: Trash,
  download: Download,
  people: Users,
  lock: Lock,
  key: Key,
  trophy: Trophy,
  refresh: RefreshCw,
  mic: Mic,
  play: PLAY,
  pause: PAUSE,
} satisfies Record<string, IconNode>;

export type IconName = keyof typeof SHAPES;

export const ICON_NAMES = Object.keys(SHAPES) as IconName[];

const FILLED: ReadonlySet<IconName> = new Set(["play", "pause"]);

export interface IconProps {
  name: IconName;
  size?: number;
  color?: string;
  /** The stroke width on the 24-unit grid. */
  width?: number;
}

export function Icon({ name, size = 15, color = "currentColor", width = 2 }: IconProps) {
  const filled = FILLED.has(name);
  return (
    <svg
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill={filled ? color : "none"}
      stroke={filled ? "none" : color}
      strokeWidth={width}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      focusable="false"
      data-icon={name}
    >
      {SHAPES[name].map(([tag, attrs], i) => {
        const Tag = tag as "path";
        return <Tag key={i} {...(attrs as object)} />;
      })}
    </svg>
  );
}

const DOT_COLORS: Readonly<Record<Exclude<Activity, "burning" | "vibing">, string>> = {
  online: "var(--ks-green)",
  idle: "var(--ks-away)",
  offline: "var(--ks-grey)",
};

export interface StatusIconProps {
  state: Activity;
  size?: number;
  /** The flame's colour; the other states keep their own. */
  color?: string;
}

/** A presence state told apart by shape: a flame, a chat bubble, or a filled or hollow dot. */
export function StatusIcon({ state, size = 12, color }: StatusIconProps) {
  if (state === "burning") return <Icon name="flame" size={size} color={color ?? "var(--ks-hot)"} width={2.4} />;
  if (state === "vibing") return <Icon name="chat" size={size} color="var(--ks-green)" width={2.4} />;
  const dot = Math.round(size * 0.7);
  const hue = DOT_COLORS[state];
  const hollow = state === "offline";
  return (
    <span
      aria-hidden="true"
      data-status={state}
      style={{ display: "inline-flex", alignItems: "center", justifyContent: "center", width: size, height: size, flex: "none" }}
    >
      <span
        className={hollow ? "ks-hollow" : undefined}
        style={{
          width: dot,
          height: dot,
          boxSizing: "border-box",
          borderRadius: "50%",
          background: hollow ? "transparent" : hue,
          border: hollow ? `1.5px solid ${hue}` : undefined,
        }}
      />
    </span>
  );
}

/** The logo: a violet disc with three white dots. */
export function Mark({ size = 16 }: { size?: number }) {
  return (
    <svg className="ks-mark" width={size} height={size} viewBox="0 0 64 64" aria-hidden="true" focusable="false">
      <circle cx="32" cy="32" r="30" fill="#5B3FD9" />
      <circle cx="18.5" cy="32" r="5.6" fill="#fff" />
      <circle cx="32" cy="32" r="5.6" fill="#fff" />
      <circle cx="45.5" cy="32" r="5.6" fill="#fff" />
    </svg>
  );
}
