import { describe, expect, it } from "vitest";
import {
  addPoint,
  arrowHead,
  drawShape,
  exportSize,
  fitTo,
  flatten,
  markupName,
  rectFrom,
  sendsAsIs,
  worthKeeping,
  type DrawContext,
  type FlattenCanvas,
  type Shape,
} from "./markup";

/** A 2D context that writes down every path call, and the style it was made with. */
function recordingContext() {
  const calls: string[] = [];
  const style: Record<string, unknown> = {};
  const record =
    (name: string) =>
    (...args: number[]) =>
      calls.push(`${name}(${args.map((n) => Math.round(n * 100) / 100).join(",")})`);
  const ctx = new Proxy(style, {
    get: (target, key: string) =>
      key in target
        ? target[key]
        : [
              "save",
              "restore",
              "beginPath",
              "closePath",
              "moveTo",
              "lineTo",
              "quadraticCurveTo",
              "arcTo",
              "arc",
              "stroke",
              "fill",
              "drawImage",
            ].includes(key)
          ? record(key)
          : undefined,
    set: (target, key: string, value) => {
      target[key] = value;
      calls.push(`${key}=${value}`);
      return true;
    },
  }) as unknown as DrawContext;
  return { ctx, calls, style };
}

const pen = (...points: [number, number][]): Shape => ({
  tool: "pen",
  color: "#FF453A",
  width: 4,
  points: points.map(([x, y]) => ({ x, y })),
});

describe("shape geometry", () => {
  it.each([
    ["the first point", [], { x: 1, y: 1 }, 1],
    ["a point far enough", [{ x: 0, y: 0 }], { x: 0.8, y: 0 }, 2],
    ["a point too close", [{ x: 0, y: 0 }], { x: 0.5, y: 0.5 }, 1],
  ])("addPoint keeps %s", (_name, points, point, length) => {
    expect(addPoint(points, point, 0.8)).toHaveLength(length);
  });

  it("rectFrom gives the same box whichever way it was dragged", () => {
    const box = { x: 10, y: 20, w: 30, h: 40 };
    expect(rectFrom({ x: 10, y: 20 }, { x: 40, y: 60 })).toEqual(box);
    expect(rectFrom({ x: 40, y: 60 }, { x: 10, y: 20 })).toEqual(box);
  });

  it.each([
    // width 2: 3.6 w = 7.2 is raised to 10; a short arrow caps the head at 0.6 of its length.
    ["a long thin arrow", 100, 2, 10],
    ["a long thick arrow", 100, 5, 18],
    ["a short arrow", 10, 5, 6],
    ["a zero-length arrow", 0, 5, 18],
  ])("arrowHead of %s", (_name, length, width, size) => {
    const head = arrowHead({ x: 0, y: 0 }, { x: length, y: 0 }, width);
    // The back corners lie at head size from the tip, π/7 either side of the shaft.
    for (const corner of [head.left, head.right]) {
      expect(Math.hypot(corner.x - length, corner.y)).toBeCloseTo(size);
    }
    expect(head.left.y).toBeCloseTo(-head.right.y);
    expect(Math.abs(head.left.y)).toBeCloseTo(size * Math.sin(Math.PI / 7));
    expect(length - head.neck.x).toBeCloseTo(size * Math.cos(Math.PI / 7) * 0.7);
  });

  it.each<[string, Shape, boolean]>([
    ["a pen click (one dot)", pen([5, 5]), true],
    ["a pen with no points", pen(), false],
    [
      "an arrow click",
      {
        tool: "arrow",
        color: "red",
        width: 2,
        points: [
          { x: 5, y: 5 },
          { x: 5, y: 5 },
        ],
      },
      false,
    ],
    [
      "a box dragged 3 px",
      {
        tool: "rect",
        color: "red",
        width: 2,
        points: [
          { x: 0, y: 0 },
          { x: 3, y: 0 },
        ],
      },
      false,
    ],
    [
      "a box dragged 4 px",
      {
        tool: "rect",
        color: "red",
        width: 2,
        points: [
          { x: 0, y: 0 },
          { x: 4, y: 0 },
        ],
      },
      true,
    ],
    [
      "an arrow shorter than its width",
      {
        tool: "arrow",
        color: "red",
        width: 9,
        points: [
          { x: 0, y: 0 },
          { x: 8, y: 0 },
        ],
      },
      false,
    ],
    [
      "an arrow as long as its width",
      {
        tool: "arrow",
        color: "red",
        width: 9,
        points: [
          { x: 0, y: 0 },
          { x: 0, y: 9 },
        ],
      },
      true,
    ],
  ])("worthKeeping: %s", (_name, shape, kept) => {
    expect(worthKeeping(shape)).toBe(kept);
  });
});

describe("sizes and names", () => {
  it.each([
    ["a wide screenshot", [6000, 3000], { w: 4096, h: 2048 }],
    ["a tall picture", [1000, 9000], { w: 455, h: 4096 }],
    ["a picture within the limit", [1000, 800], { w: 1000, h: 800 }],
    ["a sliver never goes below 1 px", [100000, 10], { w: 4096, h: 1 }],
  ])("exportSize of %s", (_name, [w, h], size) => {
    expect(exportSize(w, h, 4096)).toEqual(size);
  });

  it.each([
    ["a small picture is enlarged at most twice", [100, 50, 600, 400], { w: 200, h: 100, scale: 2 }],
    ["a big picture shrinks to the stage", [2000, 1000, 600, 400], { w: 600, h: 300, scale: 0.3 }],
    ["the height can be the limit", [1000, 1000, 600, 400], { w: 400, h: 400, scale: 0.4 }],
    ["sizes round down", [999, 333, 500, 500], { w: 500, h: 166, scale: 500 / 999 }],
  ])("fitTo: %s", (_name, [pw, ph, sw, sh], fitted) => {
    expect(fitTo(pw, ph, sw, sh)).toEqual(fitted);
  });

  it.each([
    ["photo.JPG", "image/png", "photo.png"],
    ["photo.JPG", "image/jpeg", "photo.jpg"],
    ["Screenshot 2026-11-23 at 17.49.48", "image/png", "Screenshot 2026-11-23 at 17.49.48.png"],
    ["", "image/png", "image.png"],
    [".png", "image/jpeg", "image.jpg"],
    ["scan.TIFF", "image/png", "scan.png"],
    ["notes.txt", "image/png", "notes.txt.png"],
    ["holiday.heic", "image/jpeg", "holiday.jpg"],
  ])("markupName(%j, %s) is %j", (original, type, name) => {
    expect(markupName(original, type)).toBe(name);
  });
});

describe("drawShape", () => {
  it("scales points and width, with round ends and a shadow that grows with the line", () => {
    const { ctx, calls, style } = recordingContext();
    drawShape(ctx, pen([10, 10], [20, 10]), 2);
    expect(style).toMatchObject({
      strokeStyle: "#FF453A",
      fillStyle: "#FF453A",
      lineWidth: 8,
      lineCap: "round",
      lineJoin: "round",
      shadowColor: "rgba(0, 0, 0, 0.35)",
      shadowOffsetY: 0.96,
    });
    expect(style.shadowBlur).toBeCloseTo(4.8);
    expect(calls.filter((c) => !c.includes("="))).toEqual([
      "save()",
      "beginPath()",
      "moveTo(20,20)",
      "lineTo(40,20)",
      "stroke()",
      "restore()",
    ]);
  });

  it.each<[string, Shape, string[]]>([
    ["a pen with no points draws nothing", pen(), []],
    ["one pen point is a dot", pen([3, 4]), ["arc(3,4,2,0,6.28)", "fill()"]],
    ["two pen points closer than 0.5 are a dot", pen([3, 4], [3.2, 4]), ["arc(3,4,2,0,6.28)", "fill()"]],
    [
      "three pen points curve through the middle one's midpoint",
      pen([0, 0], [10, 0], [10, 10]),
      ["moveTo(0,0)", "quadraticCurveTo(10,0,10,5)", "lineTo(10,10)", "stroke()"],
    ],
    [
      "a box's corners are rounded at 1.6 × width",
      {
        tool: "rect",
        color: "red",
        width: 4,
        points: [
          { x: 100, y: 100 },
          { x: 0, y: 0 },
        ],
      },
      [
        "moveTo(6.4,0)",
        "arcTo(100,0,100,100,6.4)",
        "arcTo(100,100,0,100,6.4)",
        "arcTo(0,100,0,0,6.4)",
        "arcTo(0,0,100,0,6.4)",
        "closePath()",
        "stroke()",
      ],
    ],
    [
      "a flat box's radius is at most half its height",
      {
        tool: "rect",
        color: "red",
        width: 4,
        points: [
          { x: 0, y: 0 },
          { x: 100, y: 2 },
        ],
      },
      [
        "moveTo(1,0)",
        "arcTo(100,0,100,2,1)",
        "arcTo(100,2,0,2,1)",
        "arcTo(0,2,0,0,1)",
        "arcTo(0,0,100,0,1)",
        "closePath()",
        "stroke()",
      ],
    ],
  ])("%s", (_name, shape, path) => {
    const { ctx, calls } = recordingContext();
    drawShape(ctx, shape, 1);
    expect(calls.filter((c) => !c.includes("=") && !["save()", "restore()", "beginPath()"].includes(c))).toEqual(path);
  });

  it("an arrow's shaft stops at the neck and its head is filled with a thinner outline", () => {
    const { ctx, calls } = recordingContext();
    drawShape(
      ctx,
      {
        tool: "arrow",
        color: "red",
        width: 5,
        points: [
          { x: 0, y: 0 },
          { x: 100, y: 0 },
        ],
      },
      1,
    );
    const neck = Math.round((100 - 18 * Math.cos(Math.PI / 7) * 0.7) * 100) / 100;
    const back = Math.round((100 - 18 * Math.cos(Math.PI / 7)) * 100) / 100;
    const side = Math.round(18 * Math.sin(Math.PI / 7) * 100) / 100;
    const path = calls.filter((c) => !["save()", "restore()", "beginPath()"].includes(c) && !c.startsWith("shadow"));
    expect(path.slice(-10)).toEqual([
      "moveTo(0,0)",
      `lineTo(${neck},0)`,
      "stroke()",
      "moveTo(100,0)",
      `lineTo(${back},${side})`,
      `lineTo(${back},-${side})`,
      "closePath()",
      "lineWidth=2.5",
      "fill()",
      "stroke()",
    ]);
  });
});

/** A canvas whose encoder gives blobs of the sizes listed per type and quality ("image/png", "image/jpeg@0.92"). */
function fakeCanvas(sizes: Record<string, number | null>, drawn: string[], hasContext = true) {
  const made: { w: number; h: number }[] = [];
  const make = (w: number, h: number): FlattenCanvas => {
    made.push({ w, h });
    const { ctx } = recordingContext();
    return {
      getContext: () => {
        if (!hasContext) return null;
        return new Proxy(ctx, {
          get: (target, key: string) => {
            const value = (target as unknown as Record<string, unknown>)[key];
            if (key === "drawImage") return (...args: unknown[]) => drawn.push(`drawImage(${args.slice(1).join(",")})`);
            if (key === "restore") return () => drawn.push("shape");
            return value;
          },
        }) as ReturnType<FlattenCanvas["getContext"]>;
      },
      toBlob: (done, type, quality) => {
        const key = quality === undefined ? type : `${type}@${quality}`;
        const size = sizes[key];
        drawn.push(`encode ${key}`);
        queueMicrotask(() => done(size === null || size === undefined ? null : new Blob([new Uint8Array(size)], { type })));
      },
    };
  };
  return { make, made };
}

describe("flatten", () => {
  const picture = { image: {} as CanvasImageSource, width: 6000, height: 3000 };
  const shapes = [pen([10, 10]), pen([20, 20], [30, 30])];

  it("draws the picture at the export size, then every shape, and sends a PNG that fits", async () => {
    const drawn: string[] = [];
    const canvas = fakeCanvas({ "image/png": 900 }, drawn);
    const file = await flatten(picture, shapes, "Screenshot 2026-11-23 at 17.49.48", 1000, canvas.make);
    expect(canvas.made).toEqual([{ w: 4096, h: 2048 }]);
    expect(drawn).toEqual(["drawImage(0,0,4096,2048)", "shape", "shape", "encode image/png"]);
    expect([file.name, file.type, file.size]).toEqual(["Screenshot 2026-11-23 at 17.49.48.png", "image/png", 900]);
  });

  it.each([
    ["the PNG is too big: JPEG at 0.92", { "image/png": 1001, "image/jpeg@0.92": 1000 }, ["image/png", "image/jpeg@0.92"]],
    [
      "0.92 is too big too: 0.82",
      { "image/png": 1001, "image/jpeg@0.92": 1001, "image/jpeg@0.82": 10 },
      ["image/png", "image/jpeg@0.92", "image/jpeg@0.82"],
    ],
    ["no PNG at all: JPEG", { "image/png": null, "image/jpeg@0.92": 5 }, ["image/png", "image/jpeg@0.92"]],
    [
      "down to 0.70",
      { "image/png": 2000, "image/jpeg@0.92": 1900, "image/jpeg@0.82": 1500, "image/jpeg@0.7": 999 },
      ["image/png", "image/jpeg@0.92", "image/jpeg@0.82", "image/jpeg@0.7"],
    ],
  ])("%s", async (_name, sizes, tried) => {
    const drawn: string[] = [];
    const file = await flatten(picture, [], "photo.png", 1000, fakeCanvas(sizes, drawn).make);
    expect(drawn.filter((d) => d.startsWith("encode")).map((d) => d.slice(7))).toEqual(tried);
    expect([file.name, file.type]).toEqual(["photo.jpg", "image/jpeg"]);
  });

  it.each([
    [
      "even 0.70 is over the limit",
      { "image/png": 2000, "image/jpeg@0.92": 2000, "image/jpeg@0.82": 2000, "image/jpeg@0.7": 1001 },
      true,
      "Images can be up to 10 MB.",
    ],
    ["nothing encodes", {}, true, "Couldn't save the picture"],
    ["no 2D canvas", {}, false, "Couldn't draw the picture"],
  ])("fails when %s", async (_name, sizes, hasContext, message) => {
    await expect(flatten(picture, [], "photo.png", 1000, fakeCanvas(sizes, [], hasContext).make)).rejects.toThrow(message);
  });

  it("keeps a picture within the limit at its own size", async () => {
    const canvas = fakeCanvas({ "image/png": 1 }, []);
    await flatten({ ...picture, width: 1000, height: 800 }, [], "x", 1000, canvas.make);
    expect(canvas.made).toEqual([{ w: 1000, h: 800 }]);
  });
});

describe("sendsAsIs", () => {
  const jpeg = new File([new Uint8Array(2_000_000)], "photo.jpg", { type: "image/jpeg" });
  it.each([
    ["a JPEG file with no shapes", jpeg, [], true],
    ["the same file with a shape", jpeg, [pen([1, 1])], false],
    ["a screenshot (a PNG blob, not a file)", new Blob([new Uint8Array(10)], { type: "image/png" }), [], false],
    ["a file of a type that can't be sent", new File([new Uint8Array(10)], "scan.bmp", { type: "image/bmp" }), [], false],
    ["a file over 10 MiB", new File([new Uint8Array(10_485_761)], "big.png", { type: "image/png" }), [], false],
  ])("%s: %s", (_name, source, shapes, asIs) => {
    expect(sendsAsIs(source, shapes)).toBe(asIs);
  });
});
