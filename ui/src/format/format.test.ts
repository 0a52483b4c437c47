import { describe, expect, it } from "vitest";
import { baseName, countOf, errorText, formatBytes, formatCount, groupedCountFormat } from "./format";

describe("formatBytes", () => {
  it.each([
    [null, "n/a"],
    [undefined, "n/a"],
    [0, "0 B"],
    [1, "1 B"],
    [1023, "1023 B"],
    [1024, "1.0 KB"],
    [1280, "1.3 KB"],
    [10239, "10.0 KB"],
    [10240, "10 KB"],
    [1048575, "1024 KB"],
    [1048576, "1.0 MB"],
    [1024 ** 3, "1.0 GB"],
    [5_000_000_000_000, "4.5 TB"],
    [1024 ** 6, "1024 PB"],
  ])("%s reads %s", (value, text) => {
    expect(formatBytes(value)).toBe(text);
  });
});

describe("formatCount", () => {
  it("groups digits", () => {
    expect(formatCount(50421)).toBe((50421).toLocaleString());
    expect(formatCount(7)).toBe("7");
  });

  it.each([
    ["en-US-u-va-posix", "1,234,567"], // what the C locale gives the web view: no grouping of its own
    ["de-DE", "1.234.567"],
  ])("under %s still groups: %s", (locale, text) => {
    expect(groupedCountFormat(locale).format(1234567)).toBe(text);
  });
});

describe("baseName", () => {
  it.each([
    ["/Users/me/file.txt", "file.txt"],
    ["C:\\Users\\me\\video.mov", "video.mov"],
    ["C:\\Users\\me\\", "me"],
    ["C:\\", "C:"],
    ["/", "/"],
    ["", ""],
    ["relative/dir//", "dir"],
  ])("%s gives %s", (path, name) => {
    expect(baseName(path)).toBe(name);
  });
});

describe("errorText", () => {
  it.each([
    ["an error object", new Error("disk gone"), "disk gone"],
    ["a string from the bridge", "missing argument scan_id", "missing argument scan_id"],
    ["a command error with a message", { kind: "invalidNode", message: { message: "node 42 does not exist in this scan" } }, "node 42 does not exist in this scan"],
    ["a scan that is not found", { kind: "scanNotFound", message: { scan_id: "abc" } }, "Scan not found: abc"],
    ["a scan that is not ready", { kind: "scanNotReady", message: { scan_id: "abc" } }, "Scan not ready: abc"],
    ["a plain record with a message", { message: "looks like an error" }, "Unexpected error"],
    ["a command error of unknown shape", { kind: "io", message: {} }, "Unexpected error"],
    ["nothing", undefined, "Unexpected error"],
    ["a number", 42, "Unexpected error"],
    ["an error object without text", new Error(""), "Unexpected error"],
    ["an empty string", "", "Unexpected error"],
    ["a blank string", "  ", "Unexpected error"],
    ["a command error with an empty message", { kind: "io", message: { message: "" } }, "Unexpected error"],
    ["a system error's code", { kind: "io", message: { message: "/data/x: Permission denied (os error 13)" } }, "/data/x: Permission denied"],
  ])("%s", (_label, failure, text) => {
    expect(errorText(failure)).toBe(text);
  });
});

describe("countOf", () => {
  it.each([
    [0, "0 volumes"],
    [1, "1 volume"],
    [2, "2 volumes"],
  ])("%i gives %s", (count, text) => {
    expect(countOf(count, "volume")).toBe(text);
  });
});
