import { describe, expect, it } from "vitest";
import { formatAge } from "./age";

describe("formatAge", () => {
  const now = Date.parse("2026-12-16T12:00:00Z");
  it.each<[string, string]>([
    ["2026-12-16T12:00:00Z", "just now"],
    ["2026-12-16T11:59:30Z", "just now"],
    ["2026-12-16T12:05:00Z", "just now"],
    ["2026-12-16T11:59:00Z", "1 minute ago"],
    ["2026-12-16T11:15:00Z", "45 minutes ago"],
    ["2026-12-16T10:00:00Z", "2 hours ago"],
    ["2026-12-15T11:00:00Z", "yesterday"],
    ["2026-12-13T12:00:00Z", "3 days ago"],
    ["2026-12-02T12:00:00Z", "2 weeks ago"],
    ["2026-10-01T12:00:00Z", "2 months ago"],
    ["2024-12-01T12:00:00Z", "2 years ago"],
    ["not a time", "at an unknown time"],
  ])("%s is %s", (then, said) => {
    expect(formatAge(then, now)).toBe(said);
  });
});
