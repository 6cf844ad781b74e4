// The full-size picture viewer over the chat, with Save and Close.

import { useEffect } from "react";
import { Icon } from "../icons";
import { pictureSaveName } from "./saveName";

export interface LightboxProps {
  url: string;
  name: string;
  onClose: () => void;
}

export function Lightbox({ url, name, onClose }: LightboxProps) {
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      e.preventDefault();
      e.stopPropagation();
      onClose();
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [onClose]);

  return (
    <div className="ks-lightbox" role="dialog" aria-label={name} onClick={onClose}>
      <img src={url} alt={name} onClick={(e) => e.stopPropagation()} />
      <div className="ks-lightbox-bar" onClick={(e) => e.stopPropagation()}>
        <a href={url} download={pictureSaveName(name)}>
          <Icon name="download" size={15} /> Save
        </a>
        <button type="button" autoFocus onClick={onClose}>
          Close
        </button>
      </div>
    </div>
  );
}
