import { describe, expect, it } from "vitest";
import { formatChange } from "./changeText";

describe("formatChange", () => {
  it.each<[number, string]>([
    [0, "0 B"],
    [512, "+512 B"],
    [-300 * 1024 * 1024, "\u2212300 MB"],
    [1.2 * 1024 ** 3, "+1.2 GB"],
  ])("%d is %s", (bytes, text) => expect(formatChange(bytes)).toBe(text));
});
