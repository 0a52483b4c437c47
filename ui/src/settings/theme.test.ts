import { describe, expect, it } from "vitest";
import { applyTheme, normalizeTheme } from "./theme";

describe("normalizeTheme", () => {
  it.each([
    ["dark", "dark"],
    ["light", "light"],
    ["system", "system"],
    [undefined, "system"],
    [null, "system"],
    ["Dark", "system"],
    [{ theme: "dark" }, "system"],
    [1, "system"],
  ])("reads %o as %s", (stored, expected) => {
    expect(normalizeTheme(stored)).toBe(expected);
  });
});

describe("applyTheme", () => {
  it("sets data-theme for a fixed choice and removes it to follow the system", () => {
    const attributes = new Map<string, string>();
    const root = {
      setAttribute: (name: string, value: string) => void attributes.set(name, value),
      removeAttribute: (name: string) => void attributes.delete(name),
    };
    applyTheme(root, "dark");
    expect(attributes.get("data-theme")).toBe("dark");
    applyTheme(root, "light");
    expect(attributes.get("data-theme")).toBe("light");
    applyTheme(root, "system");
    expect(attributes.has("data-theme")).toBe(false);
  });
});
