import { describe, expect, it } from "vitest";
import { emptyTableText } from "./emptyTableText";

describe("emptyTableText", () => {
  it.each([
    ["idle", false, null, "No scan loaded"],
    ["complete", true, null, "This folder is empty"],
    ["complete", false, null, "Loading…"],
    ["cancelled", true, null, "Nothing was walked in this folder before the scan was cancelled"],
  ] as const)("%s with the root's entries loaded: %s", (status, loaded, unreadable, text) => {
    expect(emptyTableText(status, loaded, unreadable)).toBe(text);
  });

  it("names an unreadable root whatever else holds", () => {
    expect(emptyTableText("complete", true, "Permission denied")).toContain("Permission denied");
  });
});
