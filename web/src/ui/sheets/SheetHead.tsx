// The head both sheets share: back to the buddy list, the title, and outside a pane the collapse chevron.

import { Icon } from "../icons";

export function SheetHead({
  title,
  pane,
  onBack,
  onCollapse,
}: {
  title: string;
  pane: boolean;
  onBack: () => void;
  onCollapse: () => void;
}) {
  return (
    <div className="ks-onb-head">
      <button type="button" className="ks-icon-btn ks-sm" aria-label="Back to buddy list" onClick={onBack}>
        <Icon name="left" />
      </button>
      <span className="ks-brand">{title}</span>
      <span className="ks-split" />
      {!pane && (
        <button type="button" className="ks-icon-btn ks-sm" aria-label="Collapse Ambrel" onClick={onCollapse}>
          <Icon name="up" />
        </button>
      )}
    </div>
  );
}
