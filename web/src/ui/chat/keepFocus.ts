// Handlers for a button beside a text box, so that pressing it leaves the focus (and a phone's keyboard) in place.

import type { SyntheticEvent } from "react";

const hold = (event: SyntheticEvent) => event.preventDefault();

export const keepFocus = { onPointerDown: hold, onMouseDown: hold } as const;
