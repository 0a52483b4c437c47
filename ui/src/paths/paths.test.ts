import { describe, expect, it } from "vitest";
import { commonFolder, isWithin, parentFolder } from "./paths";

describe("paths", () => {
  it.each([
    ["/r/a/b", "/r/a"],
    ["/r", "/"],
    ["/", "/"],
    ["C:\\data\\x", "C:\\data"],
  ])("the parent of %s is %s", (path, parent) => {
    expect(parentFolder(path)).toBe(parent);
  });

  it.each([
    ["/r/a", "/r/a", true],
    ["/r/a/b", "/r/a", true],
    ["/r/ab", "/r/a", false],
    ["/r", "/r/a", false],
    ["/x", "/", true],
  ])("%s within %s: %s", (path, folder, within) => {
    expect(isWithin(path, folder)).toBe(within);
  });

  it.each([
    ["/r/a/x", "/r/a/y", "/r/a"],
    ["/r/abc", "/r/abd", "/r"],
    ["/r/a", "/r/a/b/c", "/r/a"],
    ["/x", "/y", "/"],
    ["/r/a", "/r/a", "/r/a"],
  ])("the common folder of %s and %s is %s", (a, b, common) => {
    expect(commonFolder(a, b)).toBe(common);
    expect(commonFolder(b, a)).toBe(common);
  });
});
