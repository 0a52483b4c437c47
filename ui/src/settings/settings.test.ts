import { describe, expect, it } from "vitest";
import { normalizeRoots, normalizeSettings, pushRecentRoot, toggleFavoriteRoot } from "./settings";

const roots = (n: number) => Array.from({ length: n }, (_, i) => `/r${i}`);

describe("normalizeRoots", () => {
  it.each([
    ["walks from the end, trims, skips blanks and duplicates", [" A ", "B", "A", ""], 12, ["A", "B"]],
    ["reverses the order", ["A", "B", "C"], 12, ["C", "B", "A"]],
    ["stops at max, keeping the last entries", roots(15), 12, roots(15).slice(3).reverse()],
    ["compares exact strings", ["/a", "/A", "/a/"], 12, ["/a/", "/A", "/a"]],
  ])("%s", (_label, list, max, expected) => {
    expect(normalizeRoots(list, max)).toEqual(expected);
  });
});

describe("normalizeSettings", () => {
  it("flips recent roots on each pass and keeps favorites in order", () => {
    const stored = normalizeSettings({ recentRoots: ["C", "B", "A"], favoriteRoots: ["X", "Y", "X"], theme: "dark" });
    expect(stored).toEqual({ recentRoots: ["A", "B", "C"], favoriteRoots: ["Y", "X"] });
    expect(normalizeSettings(stored).recentRoots).toEqual(["C", "B", "A"]);
  });

  it("keeps the most recently starred 24 favorites", () => {
    expect(normalizeSettings({ favoriteRoots: roots(30) }).favoriteRoots).toEqual(roots(30).slice(6));
  });

  it.each([
    ["nothing stored", undefined],
    ["missing lists", {}],
    ["a number", 5],
    ["a text", "abc"],
    ["a list", ["/a", "/b"]],
    ["true", true],
    ["null", null],
  ])("gives empty lists for %s", (_label, value) => {
    expect(normalizeSettings(value)).toEqual({ recentRoots: [], favoriteRoots: [] });
  });

  it.each([
    ["a list that is not a list", { recentRoots: "/a" }],
    ["a list with a number", { favoriteRoots: ["/a", 3] }],
  ])("fails on %s", (_label, value) => {
    expect(() => normalizeSettings(value)).toThrow(/stored settings/);
  });
});

describe("pushRecentRoot", () => {
  it.each([
    ["moves a known root to the front", ["A", "B", "C"], "B", ["B", "A", "C"]],
    ["trims the root", ["A"], "  B ", ["B", "A"]],
    ["drops the oldest of a full list", roots(12), "/new", ["/new", ...roots(11)]],
    ["ignores an empty root", ["A"], "  ", ["A"]],
  ])("%s", (_label, list, root, expected) => {
    expect(pushRecentRoot(list, root)).toEqual(expected);
  });
});

describe("toggleFavoriteRoot", () => {
  it.each([
    ["appends a new root", ["A"], "B", ["A", "B"]],
    ["removes every copy of a favorite", ["A", "B", "A"], "A", ["B"]],
    ["leaves the list for a blank root", ["A"], "   ", ["A"]],
    ["does not cap the list", roots(24), "/25", [...roots(24), "/25"]],
  ])("%s", (_label, list, root, expected) => {
    expect(toggleFavoriteRoot(list, root)).toEqual(expected);
  });
});
