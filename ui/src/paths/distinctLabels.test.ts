import { describe, expect, it } from "vitest";
import { distinctLabels } from "./distinctLabels";

describe("distinctLabels", () => {
  it.each<[string, string[], string[]]>([
    ["names that differ stay bare", ["/usr/lib", "/usr/share"], ["lib", "share"]],
    ["a repeated name gets its parent folder", ["/usr/lib", "/usr/local/lib", "/usr/share"], ["/usr/lib", "…/local/lib", "share"]],
    ["as many folders as tell them apart", ["/a/x/lib", "/b/x/lib"], ["/a/x/lib", "/b/x/lib"]],
    ["deeper paths show only what differs", ["/r/one/x/lib", "/r/two/x/lib"], ["…/one/x/lib", "…/two/x/lib"]],
    ["Windows paths", ["C:\\a\\lib", "C:\\b\\lib"], ["…/a/lib", "…/b/lib"]],
    ["the same path twice stays as it is", ["/a/lib", "/a/lib"], ["/a/lib", "/a/lib"]],
  ])("%s", (_label, paths, labels) => {
    expect(distinctLabels(paths)).toEqual(labels);
  });
});
