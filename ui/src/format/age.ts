// How long ago something happened, as a person says it: "just now", "5 minutes ago", "3 days ago".
const STEPS: readonly [unit: string, milliseconds: number][] = [
  ["year", 365 * 24 * 3600_000],
  ["month", 30 * 24 * 3600_000],
  ["week", 7 * 24 * 3600_000],
  ["day", 24 * 3600_000],
  ["hour", 3600_000],
  ["minute", 60_000],
];

export function formatAge(then: string | number, now: number = Date.now()): string {
  const time = typeof then === "number" ? then : Date.parse(then);
  if (Number.isNaN(time)) return "at an unknown time";
  const elapsed = now - time;
  // A clock set back shows a time ahead; it is still a moment ago.
  if (elapsed < 60_000) return "just now";
  for (const [unit, length] of STEPS) {
    const count = Math.floor(elapsed / length);
    if (count >= 1) return count === 1 ? (unit === "day" ? "yesterday" : `1 ${unit} ago`) : `${count} ${unit}s ago`;
  }
  return "just now";
}

// The moment itself, in the reader's own way of writing dates: "16 Dec 2026, 21:45".
export function formatMoment(then: string): string {
  const time = Date.parse(then);
  if (Number.isNaN(time)) return then;
  return new Date(time).toLocaleString(undefined, { dateStyle: "medium", timeStyle: "short" });
}
