const UNITS = ["B", "KB", "MB", "GB", "TB", "PB"] as const;

export function formatBytes(value: number | null | undefined): string {
  if (value === null || value === undefined) return "n/a";
  if (value === 0) return "0 B";
  // The largest power of 1024 not above the value, counted exactly (a logarithm can land just
  // below a whole number, e.g. for 1024 ** 2).
  let index = 0;
  while (index < UNITS.length - 1 && value >= 1024 ** (index + 1)) index++;
  const scaled = value / 1024 ** index;
  const unit = UNITS[index] ?? "B";
  if (scaled >= 10 || unit === "B") return `${Math.round(scaled)} ${unit}`;
  // One decimal, halfway values rounded up (toFixed would round 1.25 by its binary value).
  return `${(Math.round(scaled * 10) / 10).toFixed(1)} ${unit}`;
}

// Counts in the user's locale, grouped. A locale that groups nothing (the C locale the program
// may run under gives the web view no language) falls back to English grouping: "3626811" reads
// worse than "3,626,811" in any language.
export function groupedCountFormat(locale?: string): Intl.NumberFormat {
  const local = new Intl.NumberFormat(locale, { maximumFractionDigits: 0 });
  return /\d\D+\d/.test(local.format(1234567)) ? local : new Intl.NumberFormat("en-US", { maximumFractionDigits: 0 });
}

const countFormat = groupedCountFormat();

export function formatCount(value: number): string {
  return countFormat.format(value);
}

export function baseName(path: string): string {
  const parts = path.replace(/\\/g, "/").split("/").filter((part) => part !== "");
  return parts.length > 0 ? (parts[parts.length - 1] as string) : path;
}

interface AppErrorRecord {
  kind: string;
  message: { message?: unknown; scan_id?: unknown };
}

function isAppError(value: unknown): value is AppErrorRecord {
  if (typeof value !== "object" || value === null) return false;
  const record = value as Record<string, unknown>;
  return typeof record.kind === "string" && typeof record.message === "object" && record.message !== null;
}

const UNEXPECTED_ERROR = "Unexpected error";

// One line for the error banner. A failed command rejects with its error record, whose text is
// shown rather than a generic line; the two kinds that carry a scan id get a sentence of their own.
// A failure without any text still gets a line: an empty banner would say nothing.
export function errorText(failure: unknown): string {
  const text = shownErrorText(failureText(failure));
  return text.trim() === "" ? UNEXPECTED_ERROR : text;
}

// A system error's text as the user reads it: without the " (os error 13)" the backend adds for
// the errors list, which keeps it.
export function shownErrorText(text: string): string {
  return text.replace(/ \(os error -?\d+\)/g, "");
}

// "1 volume", "2 volumes": a count with its noun in the right number.
export function countOf(count: number, singular: string, plural = `${singular}s`): string {
  return `${formatCount(count)} ${count === 1 ? singular : plural}`;
}

function failureText(failure: unknown): string {
  if (failure instanceof Error) return failure.message;
  if (typeof failure === "string") return failure;
  if (isAppError(failure)) {
    const { kind, message } = failure;
    if (kind === "scanNotFound" && typeof message.scan_id === "string") return `Scan not found: ${message.scan_id}`;
    if (kind === "scanNotReady" && typeof message.scan_id === "string") return `Scan not ready: ${message.scan_id}`;
    if (typeof message.message === "string") return message.message;
  }
  return UNEXPECTED_ERROR;
}
