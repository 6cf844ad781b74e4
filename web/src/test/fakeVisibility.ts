// A page whose visibility a test switches, with the document's "visibilitychange" event.

type Listener = () => void;

export class FakeVisibility {
  visibilityState: "visible" | "hidden" = "visible";
  private readonly attached = new Set<Listener>();

  addEventListener(type: "visibilitychange", listener: Listener): void {
    if (type === "visibilitychange") this.attached.add(listener);
  }

  removeEventListener(type: "visibilitychange", listener: Listener): void {
    if (type === "visibilitychange") this.attached.delete(listener);
  }

  /** How many listeners watch the visibility. */
  get listeners(): number {
    return this.attached.size;
  }

  hide(): void {
    this.set("hidden");
  }

  show(): void {
    this.set("visible");
  }

  private set(state: "visible" | "hidden"): void {
    this.visibilityState = state;
    for (const listener of [...this.attached]) listener();
  }
}
