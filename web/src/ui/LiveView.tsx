// The live moment: one short piece of news across the two wings.

import type { LiveMoment } from "../store";
import { Icon, StatusIcon } from "./icons";
import { useApp } from "./hooks";
import { WingButtons, Wings } from "./Wings";

const ACCENT_COLORS: Readonly<Record<LiveMoment["accent"], string>> = {
  gold: "var(--ks-gold)",
  blue: "var(--ks-blue)",
  green: "var(--ks-green)",
  grey: "var(--ks-grey)",
  hot: "var(--ks-hot)",
};

function MomentIcon({ icon, color }: { icon: LiveMoment["icon"]; color: string }) {
  switch (icon) {
    case "flame":
      return (
        <span className="ks-flicker ks-ico">
          <Icon name="flame" size={14} color={color} />
        </span>
      );
    case "crown":
      return <Icon name="crown" size={14} color="var(--ks-gold)" />;
    case "zap":
      return <Icon name="zap" size={14} color="var(--ks-blue)" />;
    case "online":
      return <StatusIcon state="online" size={14} />;
    case "pointer":
      return <Icon name="pointer" size={13} color="var(--ks-secondary)" />;
  }
}

export function LiveView() {
  const [s] = useApp();
  const moment = s.liveMoment;
  if (!moment) return null;
  const color = ACCENT_COLORS[moment.accent] ?? ACCENT_COLORS.hot;
  const quiet = moment.accent === "grey";
  const left = (
    <>
      <MomentIcon icon={moment.icon} color={color} />
      <span
        style={{
          color: quiet ? "var(--ks-secondary)" : "var(--ks-text)",
          overflow: "hidden",
          textOverflow: "ellipsis",
          whiteSpace: "nowrap",
        }}
      >
        {moment.who}
      </span>
    </>
  );
  const right = moment.inviteeId ? (
    <>
      <span style={{ color: "var(--ks-text)" }}>{moment.what}</span>
      <Icon name="zap" size={13} color="var(--ks-text)" />
    </>
  ) : (
    <span style={{ color }}>{moment.what}</span>
  );
  return (
    <>
      <Wings moment left={left} right={right} />
      <WingButtons leftName={`${moment.who} ${moment.what}. Open Ambrel`} />
    </>
  );
}
